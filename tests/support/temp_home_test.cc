#include "suite/support/temp_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "suite/platform/environment.h"
#include "suite/platform/file_descriptor.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/system_error.h"
#include "suite/support/case_failure.h"
#include "tests/helpers/allocation_count.h"
#include "tests/helpers/child_process.h"
#include "tests/helpers/descriptor_limit.h"
#include "tests/helpers/directory_reads.h"
#include "tests/helpers/scoped_cwd.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::become_nobody;
using testing_support::bytes_allocated_on_this_thread;
using testing_support::ChildRun;
using testing_support::DescriptorLimit;
using testing_support::entries_read_on_this_thread;
using testing_support::keep_one_descriptor_free;
using testing_support::list_dir;
using testing_support::read_file;
using testing_support::run_in_child;
using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;

TEST(TempHome, IsAFreshPrivateDirectoryUnderTmpdir) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  TempHome first;
  TempHome second;
  EXPECT_NE(first.path(), second.path());
  for (const TempHome* home : {&first, &second}) {
    EXPECT_TRUE(home->path().starts_with(tmp.path() + "/")) << home->path();
    struct stat st;
    ASSERT_EQ(::stat(home->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(list_dir(home->path()).empty());
  }
}

TEST(TempHome, IsRemovedWithEverythingInItAfterAPass) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  {
    TempHome home;
    create_directories(home.path() + "/a/b/c");
    write_file(home.path() + "/a/b/c/file", "x");
    create_directories(home.path() + "/locked/inner");
    write_file(home.path() + "/locked/inner/file", "x");
    ASSERT_EQ(::chmod((home.path() + "/locked/inner").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((home.path() + "/locked").c_str(), 0), 0);
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST(TempHome, RemovesATreeDeeperThanTheDescriptorLimit) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  {
    DescriptorLimit limit(64);  // outlives the home, so it binds its removal
    TempHome home;
    // 300 levels, each with a file and a locked-down sibling directory.
    FileDescriptor dir(::open(home.path().c_str(), O_RDONLY | O_DIRECTORY));
    for (int depth = 0; depth < 300 && dir.valid(); ++depth) {
      ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0);
      ASSERT_EQ(::mkdirat(dir.get(), "side", 0), 0);
      FileDescriptor file(::openat(dir.get(), "f", O_WRONLY | O_CREAT, 0600));
      dir = FileDescriptor(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY));
    }
    ASSERT_TRUE(dir.valid());
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST(TempHome, IsRemovedWhenTheCaseFails) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  try {
    TempHome home;
    write_file(home.path() + "/file", "x");
    fail("the case failed");
  } catch (const CaseFailure&) {
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST(TempHome, RemovalNeverFollowsALinkOutOfTheHome) {
  ScratchDir tmp;
  ScratchDir outside;
  write_file(outside / "keep", "kept");
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  {
    TempHome home;
    ASSERT_EQ(::symlink(outside.path().c_str(), (home.path() + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "keep").c_str(), (home.path() + "/file-link").c_str()), 0);
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
  EXPECT_EQ(read_file(outside / "keep"), "kept");
}

// A process the hook left behind may move the home away and put something
// else in its place before the case ends.
TEST(TempHome, RemovalOfAHomeSwappedForALinkRemovesTheLinkAndNotItsTarget) {
  ScratchDir tmp;
  ScratchDir outside;
  ScratchDir moved;
  create_directories(outside / "sub");
  write_file(outside / "keep", "kept");
  write_file(outside / "sub/keep", "kept");
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  {
    TempHome home;
    ASSERT_EQ(::rename(home.path().c_str(), (moved / "home").c_str()), 0);
    ASSERT_EQ(::symlink(outside.path().c_str(), home.path().c_str()), 0);
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
  EXPECT_EQ(list_dir(outside.path()), (std::vector<std::string>{"keep", "sub"}));
  EXPECT_EQ(read_file(outside / "sub/keep"), "kept");
}

struct Replacement {
  const char* label;
  bool holds_a_file;
};

void PrintTo(const Replacement& row, std::ostream* os) { *os << row.label; }

class TempHomeReplaced : public ::testing::TestWithParam<Replacement> {};

// Another directory put in the home's place is not the home's to empty or
// remove, however empty it is; nor is the home, wherever it went. Both
// stay as they are, and removal says why.
TEST_P(TempHomeReplaced, LeavesTheDirectoryInItsPlaceAndTheHomeWhereItWent) {
  ScratchDir tmp;
  ScratchDir moved;
  const std::string home = tmp / "home";
  create_directories(home);
  write_file(home + "/file", "x");
  MadeDirectory made = hold_directory(home);  // as the suite holds a home it makes
  ASSERT_EQ(::rename(home.c_str(), (moved / "home").c_str()), 0);
  create_directories(home);
  if (GetParam().holds_a_file) write_file(home + "/keep", "kept");
  EXPECT_EQ(remove_tree(std::move(made)), home + ": another directory was put in its place");
  ASSERT_TRUE(entry_exists(home));
  EXPECT_EQ(list_dir(home), GetParam().holds_a_file ? std::vector<std::string>{"keep"}
                                                    : std::vector<std::string>{});
  EXPECT_EQ(list_dir(moved / "home"), std::vector<std::string>{"file"});
}

INSTANTIATE_TEST_SUITE_P(Table, TempHomeReplaced,
                         ::testing::Values(Replacement{"by_an_empty_directory", false},
                                           Replacement{"by_a_directory_holding_a_file", true}),
                         [](const auto& row) { return std::string(row.param.label); });

TEST(TempHome, IsAnAbsolutePathUnderARelativeTmpdir) {
  ScratchDir dir;
  create_directories(dir / "rel");
  ScopedCwd cwd(dir.path());
  ScopedEnv tmpdir("TMPDIR", "rel");
  TempHome home;
  EXPECT_TRUE(home.path().starts_with(dir / "rel/auto-pick-home-")) << home.path();
  EXPECT_EQ(list_dir(dir / "rel").size(), 1u);
}

constexpr uid_t kNobody = 65534;

// Hands `paths` to nobody, who removes the trees in the tests below: root
// ignores the permission bits that a normal user meets.
void give_to_nobody(const std::string& base, std::initializer_list<const char*> paths) {
  for (const char* name : paths)
    ASSERT_EQ(::chown((base + name).c_str(), kNobody, kNobody), 0) << name;
}

// remove_tree(home) in a child, after `setup` there: code 0 and no text
// when it removed everything; the text says what stayed. The home is held
// before `setup`, as the suite holds a home it makes. A removal that has
// not finished after a minute is taken to hang and is killed (-1).
ChildRun remove_in_child(const std::string& home, const std::function<void()>& setup = {}) {
  return run_in_child([&] {
    MadeDirectory made = hold_directory(home);
    if (setup) setup();
    return remove_tree(std::move(made));
  });
}

class UnprivilegedRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand the tree to another user";
    ASSERT_EQ(::chmod(tmp_.path().c_str(), 0711), 0);
    create_directories(tmp_ / "nobodys");  // where the home may be removed
    give_to_nobody(tmp_ / "nobodys", {""});
  }
  ScratchDir tmp_;
  const std::string home_ = tmp_ / "nobodys/home";
};

// What a removal did: the directory entries it read, and the bytes it
// asked the allocator for.
struct RemovalWork {
  std::size_t entries_read = 0;
  std::size_t bytes_allocated = 0;
};

// A home filled by the test, then removed in a child that counts its work.
class TempHomeRemoval : public ::testing::Test {
 protected:
  FileDescriptor open_home() {
    create_directories(home_);
    return FileDescriptor(::open(home_.c_str(), O_RDONLY | O_DIRECTORY));
  }

  // Expects everything to go.
  RemovalWork remove_home() {
    const DirectoryIdentity made = directory_identity(home_);
    const ChildRun run = run_in_child([&] {
      const std::size_t reads = entries_read_on_this_thread();
      const std::size_t bytes = bytes_allocated_on_this_thread();
      const std::string left = remove_tree(home_, made);
      if (!left.empty()) throw std::runtime_error(left);
      return std::to_string(entries_read_on_this_thread() - reads) + " " +
             std::to_string(bytes_allocated_on_this_thread() - bytes);
    });
    EXPECT_EQ(run.code, 0) << run.text;
    EXPECT_FALSE(entry_exists(home_));
    RemovalWork work;
    if (run.code == 0) {
      std::size_t space = 0;
      work.entries_read = std::stoul(run.text, &space);
      work.bytes_allocated = std::stoul(run.text.substr(space));
    }
    return work;
  }

  ScratchDir tmp_;
  const std::string home_ = tmp_ / "home";
};

// A hook may leave its home full of folders: removal that listed the home
// again after each one took minutes for 20,000. Each directory is listed
// once, and once more when its subdirectories are gone. (How fast removal
// goes is the benchmark's to measure.)
TEST_F(TempHomeRemoval, ListsAWideHomeAFixedNumberOfTimes) {
  constexpr std::size_t kFolders = 2000;
  const FileDescriptor home = open_home();
  ASSERT_TRUE(home.valid());
  for (std::size_t i = 0; i < kFolders; ++i)
    ASSERT_EQ(::mkdirat(home.get(), std::to_string(i).c_str(), 0700), 0) << i;
  // The home's folders and its "." and "..", then each folder's own two;
  // fewer than the folders would mean the count saw none of the reads.
  const RemovalWork work = remove_home();
  EXPECT_GE(work.entries_read, kFolders);
  EXPECT_LE(work.entries_read, 4 * kFolders);
}

// A hook may leave a deep tree, far past PATH_MAX: removal that walked
// down from the top again for each level, or built the whole path anew at
// each (55 s for 64,000 levels, against 3 s for rm -rf), was quadratic in
// the depth. Each level costs its own reads and its own name.
TEST_F(TempHomeRemoval, DoesAFixedAmountOfWorkForEachLevelOfADeepTree) {
  constexpr std::size_t kLevels = 5000;
  FileDescriptor dir = open_home();
  for (std::size_t depth = 0; depth < kLevels && dir.valid(); ++depth) {
    ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0) << depth;
    dir = FileDescriptor(::openat(dir.get(), "d", O_RDONLY | O_DIRECTORY));
  }
  ASSERT_TRUE(dir.valid());
  dir.reset();
  const RemovalWork work = remove_home();
  // Each level: ".", ".." and "d" on the way down, "." and ".." on the way up.
  EXPECT_GE(work.entries_read, kLevels);
  EXPECT_LE(work.entries_read, 6 * kLevels);
  // A level's record and its listing, and the path's own growth; the path
  // at the bottom alone holds 10,000 bytes, so building it anew at each
  // level costs tens of MB.
  EXPECT_GE(work.bytes_allocated, 2 * kLevels);
  EXPECT_LE(work.bytes_allocated, 1024 * kLevels);
}

struct MountedFolder {
  const char* label;
  bool on_its_own_file_system;  // a tmpfs, or a folder of the home's own
  // Its root closed (mode 0) and a normal user's, who removes the home: a
  // closed folder is opened up before it is entered, unless it is a mount.
  bool closed_to_its_owner;
};

void PrintTo(const MountedFolder& row, std::ostream* os) { *os << row.label; }

class TempHomeMounts : public ::testing::TestWithParam<MountedFolder> {};

// A hook, or a sandbox it ran in, may leave a folder mounted in its home
// (CI runs as root): what is mounted there is not the home's to delete or
// change, whatever file system it is on, and the removal says what stayed.
TEST_P(TempHomeMounts, LeaveWhatIsMountedInTheHome) {
  const MountedFolder& row = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
#if defined(AUTO_PICK_PORTABLE_BUILD)
  if (!row.on_its_own_file_system)
    GTEST_SKIP() << "plain POSIX tells mounts apart by their device alone";
#endif
  ScratchDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
  const std::string home = tmp / "home";
  const std::string outside = tmp / "outside";
  create_directories(home + "/m");
  create_directories(home + "/sub");
  write_file(home + "/sub/file", "x");
  create_directories(outside);
  if (row.closed_to_its_owner) give_to_nobody(home, {"", "/m", "/sub", "/sub/file"});
  // The mounts live in the child's own namespace and end with it.
  const ChildRun run = run_in_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return "no namespace: " + std::string(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      throw errno_error("making the mounts private");
    const char* options = row.closed_to_its_owner ? "mode=0,uid=65534,gid=65534" : nullptr;
    if (row.on_its_own_file_system && ::mount("tmpfs", outside.c_str(), "tmpfs", 0, options) != 0)
      throw errno_error("mount tmpfs");
    create_directories(outside + "/sub");
    write_file(outside + "/keep", "kept");
    write_file(outside + "/sub/keep", "kept");
    if (::mount(outside.c_str(), (home + "/m").c_str(), nullptr, MS_BIND, nullptr) != 0)
      throw errno_error("mount --bind");
    struct stat before;
    if (::stat((home + "/m").c_str(), &before) != 0) throw errno_error("stat " + home + "/m");
    MadeDirectory made = hold_directory(home);
    // Nobody for the removal only, so that root reads what stayed after it.
    if (row.closed_to_its_owner && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0))
      throw errno_error("becoming nobody for the removal");
    const std::string left = remove_tree(std::move(made));
    if (row.closed_to_its_owner && (::seteuid(0) != 0 || ::setegid(0) != 0))
      throw errno_error("becoming root again");
    struct stat after;
    if (::stat((home + "/m").c_str(), &after) != 0) throw errno_error("stat " + home + "/m");
    return left + "\n" + read_file(outside + "/keep") + "," + read_file(outside + "/sub/keep") +
           (before.st_mode == after.st_mode ? "" : "\nits mode was changed");
  });
  if (run.text.starts_with("no namespace")) GTEST_SKIP() << run.text;
  EXPECT_EQ(run.code, 0);
#if defined(AUTO_PICK_PORTABLE_BUILD)
  // Plain POSIX has no descriptor that proves a folder it cannot open, so
  // it opens no closed folder up, mount or not.
  const std::string why = row.closed_to_its_owner
                              ? "Permission denied"
                              : "it is on another mount, which removal never enters";
#else
  const std::string why = "it is on another mount, which removal never enters";
#endif
  EXPECT_EQ(run.text, home + "/m: " + why + "\nkept,kept");
  EXPECT_EQ(list_dir(home), std::vector<std::string>{"m"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, TempHomeMounts,
    ::testing::Values(MountedFolder{"tmpfs", true, false},
                      MountedFolder{"folder_of_the_same_file_system", false, false},
                      MountedFolder{"tmpfs_closed_to_its_owner_a_normal_user", true, true}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(UnprivilegedRemoval, GoesOnPastADirectoryItCannotOpen) {
  // A directory of another owner that the remover may not open: every
  // entry after that one must still be removed.
  for (const char* name : {"", "/a", "/b", "/c", "/d", "/e"}) {
    create_directories(home_ + name);
    write_file(home_ + name + "/file", "x");
  }
  give_to_nobody(home_, {"", "/b", "/c", "/d", "/e", "/b/file", "/c/file", "/d/file", "/e/file"});
  ASSERT_EQ(::chmod((home_ + "/a").c_str(), 0), 0);  // root's, and closed to others
  const ChildRun removal = remove_in_child(home_, become_nobody);
  EXPECT_EQ(removal.text, home_ + "/a: Permission denied");  // a/ had to stay
  EXPECT_EQ(list_dir(home_), std::vector<std::string>{"a"});
}

// A directory that stands where the home was, and is not the home, is not
// the removal's to open up: its mode and what it holds stay as they are.
TEST_F(UnprivilegedRemoval, LeavesTheModeOfAnotherDirectoryPutInTheHomesPlace) {
  create_directories(home_);
  give_to_nobody(home_, {""});
  const DirectoryIdentity made = directory_identity(home_);
  ASSERT_EQ(::rename(home_.c_str(), (tmp_ / "nobodys/moved").c_str()), 0);
  create_directories(home_ + "/inner");
  write_file(home_ + "/inner/keep", "kept");
  give_to_nobody(home_, {"", "/inner", "/inner/keep"});
  ASSERT_EQ(::chmod(home_.c_str(), 0), 0);
  const ChildRun removal = run_in_child([&] {
    become_nobody();
    return remove_tree(home_, made);
  });
  EXPECT_EQ(removal.text, home_ + ": another directory was put in its place");
  struct stat st;
  ASSERT_EQ(::stat(home_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  EXPECT_EQ(read_file(home_ + "/inner/keep"), "kept");  // root reads it all the same
}

// With a single descriptor to spare, a folder that cannot be entered is
// left, and everything else still goes, however deep.
TEST_F(UnprivilegedRemoval, WithOneDescriptorFreeGoesOnPastAFolderItCannotEnter) {
  create_directories(home_ + "/closed");
  give_to_nobody(home_, {""});
  for (int i = 0; i < 20; ++i) {
    const std::string sibling = home_ + "/s" + std::to_string(i);
    create_directories(sibling + "/a/b");
    write_file(sibling + "/file", "x");
    write_file(sibling + "/a/b/file", "x");
    for (const char* name : {"", "/file", "/a", "/a/b", "/a/b/file"})
      ASSERT_EQ(::chown((sibling + name).c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod((home_ + "/closed").c_str(), 0), 0);  // root's, and closed to others
  const ChildRun removal = remove_in_child(home_, [] {
    become_nobody();
    keep_one_descriptor_free();
  });
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.text, home_ + "/closed: Permission denied");
  EXPECT_EQ(list_dir(home_), std::vector<std::string>{"closed"});
}

TEST_F(UnprivilegedRemoval, RepairsADirectoryLeftReadOnly) {
  create_directories(home_ + "/locked/inner");
  write_file(home_ + "/locked/file", "x");
  write_file(home_ + "/locked/inner/file", "x");
  give_to_nobody(home_, {"", "/locked", "/locked/file", "/locked/inner", "/locked/inner/file"});
  ASSERT_EQ(::chmod((home_ + "/locked/inner").c_str(), 0500), 0);
  ASSERT_EQ(::chmod((home_ + "/locked").c_str(), 0500), 0);
  const ChildRun removal = remove_in_child(home_, become_nobody);
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.text, "");
  EXPECT_FALSE(entry_exists(home_));
}

// A hook may close its home to its owner (chmod 0 "$HOME"): the home's
// descriptor, held from its making, still lists it, but nothing in it can
// go until that descriptor opens the home up again.
TEST_F(UnprivilegedRemoval, RepairsTheHomeItselfLeftClosed) {
  create_directories(home_ + "/sub");
  write_file(home_ + "/file", "x");
  give_to_nobody(home_, {"", "/sub", "/file"});
  const ChildRun removal = remove_in_child(home_, [&] {
    become_nobody();
    if (::chmod(home_.c_str(), 0) != 0) throw errno_error("chmod 0 " + home_);
  });
  EXPECT_EQ(removal.code, 0);
  EXPECT_EQ(removal.text, "");
  EXPECT_FALSE(entry_exists(home_));
}

TEST_F(UnprivilegedRemoval, LeavesADirectoryItCanEmptyButNotRemoveAndStops) {
  // sub/ is the remover's to empty, but it stands in root's a/, which the
  // remover may search and not change: sub/ stays, empty, and nothing else
  // does. A rescan that took sub/ up again would never end.
  create_directories(home_ + "/a/sub");
  create_directories(home_ + "/b");
  for (const char* name : {"/a/sub/one", "/a/sub/two", "/b/file", "/file"})
    write_file(home_ + name, "x");
  give_to_nobody(home_, {"", "/a/sub", "/a/sub/one", "/a/sub/two", "/b", "/b/file", "/file"});
  ASSERT_EQ(::chmod((home_ + "/a").c_str(), 0755), 0);
  const ChildRun removal = remove_in_child(home_, become_nobody);
  EXPECT_EQ(removal.text, home_ + "/a/sub: Permission denied");
  EXPECT_EQ(list_dir(home_), std::vector<std::string>{"a"});
  EXPECT_EQ(list_dir(home_ + "/a"), std::vector<std::string>{"sub"});
  EXPECT_EQ(list_dir(home_ + "/a/sub"), std::vector<std::string>{});
}

TEST(TempHome, FailsTheCaseWhenItCannotBeCreated) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp / "missing");
  try {
    TempHome home;
    FAIL() << "created " << home.path();
  } catch (const CaseFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "failed to create temporary home: mkdtemp " +
                                               (tmp / "missing") +
                                               "/auto-pick-home-XXXXXX: No such file or directory");
  }
}

}  // namespace
}  // namespace autopick
