// Opening up a directory the hook left closed changes its mode. Changed by
// name, the mode goes to whatever the name leads to by then: a process the
// hook left can move the directory away and put a link in its place. Here
// that swap happens, deterministically, at the very moment removal first
// changes a mode by a name (the test program's own chmod and fchmodat
// stand in front of the C library's).

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <utility>

#include "suite/platform/filesystem.h"
#include "tests/helpers/child_process.h"
#include "tests/helpers/scratch.h"

namespace {

std::function<void()> before_mode_change;  // set in the child that removes

void at_mode_change() {
  if (auto swap = std::exchange(before_mode_change, nullptr)) swap();
}

template <typename Call>
Call real(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int chmod(const char* path, mode_t mode) noexcept {
  at_mode_change();
  static const auto call = real<int (*)(const char*, mode_t)>("chmod");
  return call(path, mode);
}

extern "C" int fchmodat(int dir, const char* path, mode_t mode, int flags) noexcept {
  at_mode_change();
  static const auto call = real<int (*)(int, const char*, mode_t, int)>("fchmodat");
  return call(dir, path, mode, flags);
}

namespace autopick {
namespace {

using namespace testing_support;

constexpr uid_t kNobody = 65534;

TEST(RemovalModeRace, AFolderSwappedForALinkAtTheModeChangeLeavesTheLinksTargetAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand the tree to another user";
  ScratchDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
  const std::string home = tmp / "home";
  const std::string outside = tmp / "outside";
  create_directories(home + "/locked");
  create_directories(outside);
  write_file(outside + "/keep", "kept");
  for (const std::string& path : {tmp.path(), home, home + "/locked", outside, outside + "/keep"})
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  ASSERT_EQ(::chmod((home + "/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(outside.c_str(), 0), 0);

  const DirectoryIdentity made = directory_identity(home);
  const ChildRun removal = run_in_child([&] {
    become_nobody();
    bool swapped = false;
    before_mode_change = [&] {
      // Within its folder: moving a closed directory elsewhere needs its
      // own write permission.
      swapped = ::rename((home + "/locked").c_str(), (home + "/moved").c_str()) == 0 &&
                ::symlink(outside.c_str(), (home + "/locked").c_str()) == 0;
    };
    const std::string left = remove_tree(home, made);
    return std::string(swapped ? "swapped" : "not swapped") + "; left: " + left;
  });
  EXPECT_EQ(removal.code, 0);
#if defined(AUTO_PICK_PORTABLE_BUILD)
  // Plain POSIX has no descriptor that proves a folder it cannot open, so
  // it changes no mode at all and leaves the folder.
  EXPECT_EQ(removal.text, "not swapped; left: " + home + "/locked: Permission denied");
#else
  EXPECT_EQ(removal.text, "swapped; left: ");
#endif
  struct stat st;
  ASSERT_EQ(::stat(outside.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u) << "the link's target was opened up";
  EXPECT_EQ(read_file(outside + "/keep"), "kept");
}

}  // namespace
}  // namespace autopick
