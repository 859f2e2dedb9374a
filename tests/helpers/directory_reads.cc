/*
 * Puts its own readdir in front of the C library's, which it looks up once through
 * dlsym(RTLD_NEXT). It counts each entry returned on this thread; the null that ends a listing is
 * not counted.
 */
#include "tests/helpers/directory_reads.h"

#include <dirent.h>
#include <dlfcn.h>

namespace {
thread_local std::size_t entries_read = 0;
}  // namespace

extern "C" dirent* readdir(DIR* dir) {
  static const auto call = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
  dirent* entry = call(dir);
  if (entry != nullptr) ++entries_read;
  return entry;
}

namespace autopick::testing_support {

std::size_t entries_read_on_this_thread() { return entries_read; }

}  // namespace autopick::testing_support
