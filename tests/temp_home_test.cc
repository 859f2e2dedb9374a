/*
 * Checks that TempHome makes a new directory under TMPDIR that only its owner may use, and removes
 * it with everything inside when it goes out of scope, whether the case passes or throws
 * CaseFailure. Each case points TMPDIR at a ScratchDir, so an empty listing of that directory
 * afterwards shows that nothing was left behind. Further cases cover locked subdirectories, a tree
 * deeper than the descriptor limit, links that point outside, a relative TMPDIR, a failed
 * creation, and remove_tree run in a forked child as another user.
 */
#include "suite/support/temp_home.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "suite/support/case_failure.h"
#include "suite/support/file_descriptor.h"
#include "suite/support/filesystem.h"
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
    // The trailing slash stops a sibling directory whose name merely begins with the scratch path
    // from passing.
    EXPECT_TRUE(home->path().starts_with(tmp.path() + "/")) << home->path();
    struct stat st;
    ASSERT_EQ(::stat(home->path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission bits are compared; 0700 lets the owner alone list, enter or write the
    // home.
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
    // inner becomes read-and-enter only and locked gets no rights at all, so removal must restore
    // rights before it can delete the files inside; an empty scratch directory after the scope
    // shows that it did.
    ASSERT_EQ(::chmod((home.path() + "/locked/inner").c_str(), 0500), 0);
    ASSERT_EQ(::chmod((home.path() + "/locked").c_str(), 0), 0);
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
}

TEST(TempHome, RemovesATreeDeeperThanTheDescriptorLimit) {
  ScratchDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path());
  {
    // A remover that kept one descriptor open per level would run out long before the 300th level
    // under this limit.
    DescriptorLimit limit(64);  // outlives the home, so it binds its removal
    TempHome home;
    // 300 levels, each with a file and a locked-down sibling directory.
    FileDescriptor dir(::open(home.path().c_str(), O_RDONLY | O_DIRECTORY));
    // The loop stops early if a descriptor could not be opened, and the ASSERT after it then fails
    // the case.
    for (int depth = 0; depth < 300 && dir.valid(); ++depth) {
      ASSERT_EQ(::mkdirat(dir.get(), "d", 0700), 0);
      // side has mode 0, so it can be neither listed nor entered until its mode is changed.
      ASSERT_EQ(::mkdirat(dir.get(), "side", 0), 0);
      FileDescriptor file(::openat(dir.get(), "f", O_WRONLY | O_CREAT, 0600));
      // Moves into the new d, so the next round builds one level deeper.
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
    // One link points at a directory outside and one at a file outside; removal must delete only
    // the links, and the read below shows that keep is untouched.
    ASSERT_EQ(::symlink(outside.path().c_str(), (home.path() + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((outside / "keep").c_str(), (home.path() + "/file-link").c_str()), 0);
  }
  EXPECT_TRUE(list_dir(tmp.path()).empty());
  EXPECT_EQ(read_file(outside / "keep"), "kept");
}

TEST(TempHome, IsAnAbsolutePathUnderARelativeTmpdir) {
  ScratchDir dir;
  create_directories(dir / "rel");
  ScopedCwd cwd(dir.path());
  // A relative TMPDIR, resolved against the current directory set just above.
  ScopedEnv tmpdir("TMPDIR", "rel");
  TempHome home;
  // The path must come out absolute with the auto-pick-home- prefix, and exactly one entry may
  // appear under rel.
  EXPECT_TRUE(home.path().starts_with(dir / "rel/auto-pick-home-")) << home.path();
  EXPECT_EQ(list_dir(dir / "rel").size(), 1u);
}

TEST(TempHome, RemovalGoesOnPastADirectoryItCannotOpen) {
  // Only root can hand files to another owner and then drop to that user in the child.
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root, to leave a directory that the remover cannot open";
  // A remover without root's rights meets a directory of another owner that
  // it may not open. Every entry after that one must still be removed.
  constexpr uid_t kNobody = 65534;
  ScratchDir tmp;
  const std::string home = tmp / "home";
  for (const char* name : {"", "/a", "/b", "/c", "/d", "/e"}) {
    create_directories(home + name);
    write_file(home + name + "/file", "x");
  }
  // 0711 lets the child, once it runs as another user, pass through tmp to reach home without
  // listing tmp.
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
  // home and b through e become kNobody's so the child may delete them, while a stays root's.
  ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
  for (const char* name : {"/b", "/c", "/d", "/e"}) {
    ASSERT_EQ(::chown((home + name).c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((home + name + "/file").c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(::chmod((home + "/a").c_str(), 0), 0);  // root's, and closed to others

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 2 marks a failed drop of rights, so it cannot be mistaken for remove_tree
    // reporting an incomplete removal with 1.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ::_exit(remove_tree(home) ? 0 : 1);
  }
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;  // a/ had to stay
  // Only a remains: b through e, which come after it, were still removed, and home stays because
  // it is not empty.
  EXPECT_EQ(list_dir(home), std::vector<std::string>{"a"});
}

TEST(TempHome, FailsTheCaseWhenItCannotBeCreated) {
  ScratchDir tmp;
  // TMPDIR names a directory that does not exist, so mkdtemp fails and the constructor must throw.
  ScopedEnv tmpdir("TMPDIR", tmp / "missing");
  try {
    TempHome home;
    // Reached only if the constructor returned.
    FAIL() << "created " << home.path();
  } catch (const CaseFailure& failure) {
    // The message must carry the failing call, the whole template with its XXXXXX, and the
    // system's error text.
    EXPECT_EQ(std::string(failure.what()), "failed to create temporary home: mkdtemp " +
                                               (tmp / "missing") +
                                               "/auto-pick-home-XXXXXX: No such file or directory");
  }
}

}  // namespace
}  // namespace autopick
