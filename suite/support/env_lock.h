#pragma once

#include <mutex>

namespace autopick {

// Guards the suite's own environment. Every case holds it from its first
// step to its last, so case bodies never overlap, whatever threads the
// runner uses. It is a global, initialised before main (at compile time
// wherever std::mutex allows), so it exists before any case starts; a case
// that fails releases it while unwinding.
extern std::mutex env_lock;

[[nodiscard]] std::unique_lock<std::mutex> acquire_env_lock();

}  // namespace autopick
