#pragma once

#include <mutex>

namespace autopick {

// Guards the suite's own environment. Every case holds it from its first
// step to its last, so case bodies never overlap, whatever threads the
// runner uses. std::mutex is constant-initialised, so the lock exists before
// any case starts, and a case that fails releases it while unwinding.
extern std::mutex env_lock;

[[nodiscard]] std::unique_lock<std::mutex> acquire_env_lock();

}  // namespace autopick
