/*
 * Defines the single mutex that every case locks, and the call that locks it.
 */
#include "suite/support/env_lock.h"

namespace autopick {

std::mutex env_lock;

std::unique_lock<std::mutex> acquire_env_lock() { return std::unique_lock<std::mutex>(env_lock); }

}  // namespace autopick
