#include "suite/support/temp_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/platform/file_descriptor.h"
#include "suite/platform/filesystem.h"
#include "suite/support/case_failure.h"
#include "tests/helpers/descriptor_limit.h"
#include "tests/helpers/scoped_cwd.h"
#include "tests/helpers/scoped_env.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using testing_support::DescriptorLimit;
using testing_support::list_dir;
using testing_support::read_file;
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

TEST(TempHome, RemovalLeavesAnotherDirectoryPutInTheHomesPlace) {
  ScratchDir tmp;
  ScratchDir moved;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  std::string path;
  {
    TempHome home;
    path = home.path();
    ASSERT_EQ(::rename(home.path().c_str(), (moved / "home").c_str()), 0);
    create_directories(path + "/sub");
    write_file(path + "/sub/keep", "kept");
  }
  EXPECT_EQ(read_file(path + "/sub/keep"), "kept");
}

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

// remove_tree(home) in a child, as nobody when `as_nobody`: 0 when it
// removed everything, 1 when something stayed. A removal that has not
// finished after a minute is taken to hang and is killed: -1.
int remove_in_child(const std::string& home, bool as_nobody) {
  const pid_t child = ::fork();
  if (child < 0) return -2;
  if (child == 0) {
    if (as_nobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
    ::_exit(remove_tree(home, directory_identity(home)) ? 0 : 1);
  }
  int status = 0;
  for (int waited_ms = 0; ::waitpid(child, &status, WNOHANG) == 0; waited_ms += 10) {
    if (waited_ms >= 60'000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    ::usleep(10'000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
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

// A hook may leave its home full of folders; rescanning the home after
// each one made removal take minutes for 20,000 of them.
TEST(TempHomeRemoval, TakesTwentyThousandFoldersInOnePass) {
  ScratchDir tmp;
  const std::string home = tmp / "home";
  create_directories(home);
  FileDescriptor dir(::open(home.c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(dir.valid());
  for (int i = 0; i < 20000; ++i)
    ASSERT_EQ(::mkdirat(dir.get(), std::to_string(i).c_str(), 0700), 0) << i;
  EXPECT_EQ(remove_in_child(home, false), 0);
  EXPECT_FALSE(entry_exists(home));
}

TEST_F(UnprivilegedRemoval, GoesOnPastADirectoryItCannotOpen) {
  // A directory of another owner that the remover may not open: every
  // entry after that one must still be removed.
  for (const char* name : {"", "/a", "/b", "/c", "/d", "/e"}) {
    create_directories(home_ + name);
    write_file(home_ + name + "/file", "x");
  }
  give_to_nobody(home_, {"", "/b", "/c", "/d", "/e", "/b/file", "/c/file", "/d/file", "/e/file"});
  ASSERT_EQ(::chmod((home_ + "/a").c_str(), 0), 0);  // root's, and closed to others
  EXPECT_EQ(remove_in_child(home_, true), 1);        // a/ had to stay
  EXPECT_EQ(list_dir(home_), std::vector<std::string>{"a"});
}

TEST_F(UnprivilegedRemoval, RepairsADirectoryLeftReadOnly) {
  create_directories(home_ + "/locked/inner");
  write_file(home_ + "/locked/file", "x");
  write_file(home_ + "/locked/inner/file", "x");
  give_to_nobody(home_, {"", "/locked", "/locked/file", "/locked/inner", "/locked/inner/file"});
  ASSERT_EQ(::chmod((home_ + "/locked/inner").c_str(), 0500), 0);
  ASSERT_EQ(::chmod((home_ + "/locked").c_str(), 0500), 0);
  EXPECT_EQ(remove_in_child(home_, true), 0);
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
  EXPECT_EQ(remove_in_child(home_, true), 1);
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
