// A process the hook left can move what removal works on away and put a
// link in its place, at any step, or keep adding to the home. Here that
// happens, deterministically, at the very moment removal first changes a
// mode by a name, first deletes a file, or lists a folder (the test
// program's own chmod, fchmodat, unlinkat and rewinddir stand in front of
// the C library's).

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "suite/platform/filesystem.h"
#include "suite/platform/system_error.h"
#include "tests/helpers/child_process.h"
#include "tests/helpers/scratch.h"

namespace {

// Set in the child that removes; the first two run once.
std::function<void()> before_mode_change;
std::function<void()> before_unlink;
std::function<void()> before_each_listing;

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

extern "C" int unlinkat(int dir, const char* path, int flags) noexcept {
  if (auto swap = std::exchange(before_unlink, nullptr)) swap();
  static const auto call = real<int (*)(int, const char*, int)>("unlinkat");
  return call(dir, path, flags);
}

extern "C" void rewinddir(DIR* dir) noexcept {
  if (before_each_listing) before_each_listing();
  static const auto call = real<void (*)(DIR*)>("rewinddir");
  call(dir);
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

struct Remover {
  const char* label;
  bool as_nobody;  // in a sticky folder, like a normal user's TMPDIR
};

void PrintTo(const Remover& row, std::ostream* os) { *os << row.label; }

class RemovalSwapRace : public ::testing::TestWithParam<Remover> {};

// With a single descriptor to spare, removal goes on from the home's own
// descriptor. The home swapped for a link to another folder, as removal
// deletes its first file, must change nothing in that folder (which
// holds a folder of the same name as the one being emptied): the home is
// emptied where it went, and the link goes as itself.
TEST_P(RemovalSwapRace, AHomeSwappedForALinkWithOneDescriptorFreeLeavesTheLinksTargetAlone) {
  const bool as_nobody = GetParam().as_nobody;
  if (as_nobody && ::geteuid() != 0) GTEST_SKIP() << "needs root, to hand the tree to another user";
  ScratchDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
  const std::string home = tmp / "home";
  const std::string outside = tmp / "outside";
  const std::string moved = tmp / "moved";
  create_directories(home + "/big/sub");
  write_file(home + "/big/sub/file", "x");
  std::vector<std::string> owned{home, home + "/big", home + "/big/sub", home + "/big/sub/file"};
  for (int i = 0; i < 50; ++i) {
    owned.push_back(home + "/big/f" + std::to_string(i));
    write_file(owned.back(), "x");
  }
  create_directories(outside + "/big");
  write_file(outside + "/keep", "kept");
  if (as_nobody) {
    for (const std::string& path : {outside, outside + "/big", outside + "/keep"})
      owned.push_back(path);
    for (const std::string& path : owned)
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
  }

  const ChildRun removal = run_in_child([&] {
    MadeDirectory made = hold_directory(home);  // as the suite holds a home it makes
    if (as_nobody) become_nobody();
    keep_one_descriptor_free();
    bool swapped = false;
    before_unlink = [&] {
      swapped = ::rename(home.c_str(), moved.c_str()) == 0 &&
                ::symlink(outside.c_str(), home.c_str()) == 0;
    };
    const std::string left = remove_tree(std::move(made));
    return std::string(swapped ? "swapped" : "not swapped") + "; left: " + left;
  });
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.text, "swapped; left: " + home +
                              ": the home was moved away, and something else was put in its place");
  EXPECT_EQ(list_dir(outside), (std::vector<std::string>{"big", "keep"}));
  EXPECT_EQ(list_dir(outside + "/big"), std::vector<std::string>{});
  EXPECT_EQ(read_file(outside + "/keep"), "kept");
  EXPECT_EQ(list_dir(moved), std::vector<std::string>{})
      << "the home was not emptied where it went";
  EXPECT_FALSE(entry_exists(home)) << "the link stayed";
}

INSTANTIATE_TEST_SUITE_P(Table, RemovalSwapRace,
                         ::testing::Values(Remover{"root", false}, Remover{"nobody", true}),
                         [](const auto& row) { return std::string(row.param.label); });

struct ChangingFolder {
  const char* label;
  const char* below;  // where in the home folders keep appearing
};

void PrintTo(const ChangingFolder& row, std::ostream* os) { *os << row.label; }

class RemovalOfAHomeThatKeepsChanging : public ::testing::TestWithParam<ChangingFolder> {};

// A process the hook left may keep making folders in the home, or in a
// folder of it, as fast as removal takes them: here one appears each time
// removal lists a folder. Removal must end all the same, and say which
// folder stayed and why.
TEST_P(RemovalOfAHomeThatKeepsChanging, EndsAfterAFewListingsAndSaysWhy) {
  ScratchDir tmp;
  const std::string home = tmp / "home";
  const std::string changing = home + GetParam().below;
  create_directories(changing + "/first");
  const ChildRun removal = run_in_child([&] {
    MadeDirectory made = hold_directory(home);
    int added = 0;
    before_each_listing = [&] {
      create_directories(changing + "/added-" + std::to_string(++added));
    };
    const std::string left = remove_tree(std::move(made));
    before_each_listing = nullptr;
    return left;
  });
  EXPECT_EQ(removal.code, 0) << removal.text;
  EXPECT_EQ(removal.text, changing + ": it kept changing while it was removed");
  EXPECT_FALSE(list_dir(changing).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RemovalOfAHomeThatKeepsChanging,
                         ::testing::Values(ChangingFolder{"the_home", ""},
                                           ChangingFolder{"a_folder_below_it", "/sub"}),
                         [](const auto& row) { return std::string(row.param.label); });

// With one descriptor free, removal goes on from the home's own
// descriptor, folder by folder: a folder mounted in the home meanwhile
// (here as removal lists its second folder, before the walk runs out of
// descriptors) is not entered there either.
TEST(RemovalWithOneDescriptorFree, LeavesAFolderMountedInTheHomeMeanwhile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  ScratchDir tmp;
  const std::string home = tmp / "home";
  const std::string outside = tmp / "outside";
  create_directories(home + "/sub/deeper");
  write_file(home + "/sub/deeper/file", "x");
  create_directories(outside);
  // The mount lives in the child's own namespace and ends with it.
  const ChildRun removal = run_in_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return "no namespace: " + std::string(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      throw errno_error("making the mounts private");
    if (::mount("tmpfs", outside.c_str(), "tmpfs", 0, nullptr) != 0) throw errno_error("mount");
    create_directories(outside + "/inner");
    write_file(outside + "/keep", "kept");
    write_file(outside + "/inner/keep", "kept");
    MadeDirectory made = hold_directory(home);
    rlimit saved;
    if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) throw errno_error("getrlimit");
    keep_one_descriptor_free(false);
    int listings = 0;
    before_each_listing = [&] {
      if (++listings != 2) return;
      create_directories(home + "/m");
      if (::mount(outside.c_str(), (home + "/m").c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw errno_error("mount --bind");
    };
    const std::string left = remove_tree(std::move(made));
    before_each_listing = nullptr;
    // The limit raised again, for reading what stayed.
    if (::setrlimit(RLIMIT_NOFILE, &saved) != 0) throw errno_error("setrlimit");
    return left + "\n" + read_file(outside + "/keep") + "," + read_file(outside + "/inner/keep");
  });
  if (removal.text.starts_with("no namespace")) GTEST_SKIP() << removal.text;
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.text,
            home + "/m: it is on another mount, which removal never enters\nkept,kept");
  EXPECT_EQ(list_dir(home), std::vector<std::string>{"m"});
}

}  // namespace
}  // namespace autopick
