/*
 * Exercises write_live_vorn, which creates a vornery/<vorn_id> folder under a home holding an
 * empty ready file and a one-line info.json. The JSON carries the given ids, fixed started and
 * mode fields, state live, and this process's id as both pid and parent_pid. A second call
 * overwrites both files. Failures surface as CaseFailure with a fixed prefix and leave no
 * info.json behind.
 */
#include "suite/support/live_vorn_fixture.h"

#include <gtest/gtest.h>

#include "suite/support/case_failure.h"
#include "suite/platform/filesystem.h"
#include "suite/platform/subprocess.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// Builds the exact JSON the fixture writes. The same current pid fills both pid and parent_pid, so
// the expected text changes on every run.
std::string expected_info(const std::string& vorn_id, const std::string& session_id) {
  const std::string pid = std::to_string(current_process_id());
  return R"({"vorn_id":")" + vorn_id +
         R"(","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":)" + pid +
         R"(,"session_id":")" + session_id + R"(","state":"live","parent_pid":)" + pid + "}";
}

TEST(WriteLiveVorn, CreatesTheRegistryInAFreshHome) {
  ScratchDir home;
  write_live_vorn(home.path(), "phase33-test-clear", "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(list_dir(home.path()), std::vector<std::string>{"vornery"});
  EXPECT_EQ(list_dir(home / "vornery"), std::vector<std::string>{"phase33-test-clear"});
  EXPECT_EQ(list_dir(home / "vornery/phase33-test-clear"),
            (std::vector<std::string>{"info.json", "ready"}));
  EXPECT_EQ(read_file(home / "vornery/phase33-test-clear/ready"), "");
  EXPECT_EQ(read_file(home / "vornery/phase33-test-clear/info.json"),
            expected_info("phase33-test-clear", "00000000-0000-4000-8000-000000000000"));
}

TEST(WriteLiveVorn, WritesTheDocumentedLineWithThisProcessId) {
  ScratchDir home;
  write_live_vorn(home.path(), "phase33-test-clear", "00000000-0000-4000-8000-000000000000");
  std::string written = read_file(home / "vornery/phase33-test-clear/info.json");
  const std::string pid = std::to_string(current_process_id());
  // Swaps the real pid after each key for 4242 so the whole line can be compared to a fixed
  // literal. For example, "pid":1234 becomes "pid":4242. The ASSERT first proves each key is
  // followed by this process's id.
  for (const char* key : {"\"pid\":", "\"parent_pid\":"}) {
    std::size_t at = written.find(key + pid);
    ASSERT_NE(at, std::string::npos) << key;
    written.replace(at + std::string(key).size(), pid.size(), "4242");
  }
  EXPECT_EQ(
      written,
      R"({"vorn_id":"phase33-test-clear","started":"2026-05-16 00:00:00 PDT","mode":"listen","pid":4242,"session_id":"00000000-0000-4000-8000-000000000000","state":"live","parent_pid":4242})");
}

TEST(WriteLiveVorn, ASecondCallReplacesBothFiles) {
  ScratchDir home;
  write_live_vorn(home.path(), "id", "first-session");
  // Non-empty ready content checks that a second call truncates the file rather than leaving it as
  // it was.
  write_file(home / "vornery/id/ready", "stale");
  write_live_vorn(home.path(), "id", "second");
  EXPECT_EQ(read_file(home / "vornery/id/ready"), "");
  EXPECT_EQ(read_file(home / "vornery/id/info.json"), expected_info("id", "second"));
}

TEST(WriteLiveVorn, FailsTheCaseWithoutABrokenFile) {
  ScratchDir home;
  try {
    // A lone 0xFF byte is not valid UTF-8, so writing this session id must fail.
    write_live_vorn(home.path(), "id", "bad\xFF");
    FAIL() << "wrote a session id that is not UTF-8";
  } catch (const CaseFailure& failure) {
    EXPECT_TRUE(
        std::string(failure.what()).starts_with("failed to write the live-session fixture: "))
        << failure.what();
  }
  // The failed write must leave no partial info.json in place.
  EXPECT_FALSE(entry_exists(home / "vornery/id/info.json"));
}

TEST(WriteLiveVorn, FailsTheCaseWhenTheRegistryCannotBeMade) {
  ScratchDir home;
  // A plain file at the registry path makes creating the vornery folder fail.
  write_file(home / "vornery", "a file where the registry belongs");
  try {
    write_live_vorn(home.path(), "id", "session");
    FAIL() << "wrote into a registry that is a file";
  } catch (const CaseFailure& failure) {
    const std::string what = failure.what();
#if defined(_WIN32)
    // The system's own words differ between Windows and wine; its code not.
    EXPECT_TRUE(what.starts_with("failed to write the live-session fixture: CreateDirectoryW " +
                                 (home / "vornery") + ": "))
        << what;
    EXPECT_TRUE(what.ends_with(" (error 267)")) << what;  // ERROR_DIRECTORY
#else
    // On POSIX the message names the mkdir call, the path and the system's text for ENOTDIR.
    EXPECT_EQ(what, "failed to write the live-session fixture: mkdir " + (home / "vornery") +
                        ": Not a directory");
#endif
  }
}

}  // namespace
}  // namespace autopick
