// A stand-in for the released suite, planted in an archive to prove that
// the archive check refuses it. FAKE_SUITE_MODE says how it misbehaves:
//   pass      prints GoogleTest's report of four passing cases
//   twice     prints that report twice, as a repeated run would
//   three     prints the report of three passing cases
//   none      prints the report of no case at all
//   leave     passes, and leaves an empty folder in TMPDIR
//   needs-sh  passes where /bin/sh is, fails where it is not (an empty root)
// Run for one case (--gtest_filter=auto_pick_integration.NAME) with an XML
// GTEST_OUTPUT, as the per-case runner runs it, it writes that case's run
// there as GoogleTest would, so that a run it passes reads as one.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void report(int cases) {
  std::printf("[==========] Running %d tests from 1 test suite.\n", cases);
  for (int i = 0; i < cases; ++i) {
    std::printf("[ RUN      ] auto_pick_integration.case_%d\n", i);
    std::printf("[       OK ] auto_pick_integration.case_%d (0 ms)\n", i);
  }
  std::printf("[==========] %d tests from 1 test suite ran. (0 ms total)\n", cases);
  std::printf("[  PASSED  ] %d tests.\n", cases);
}

// The run of the one case `filter` names, where GTEST_OUTPUT asks for XML.
bool write_case_report(const std::string& filter) {
  const char* output = std::getenv("GTEST_OUTPUT");
  const std::string prefix = "--gtest_filter=auto_pick_integration.";
  if (output == nullptr || std::string(output).rfind("xml:", 0) != 0 ||
      filter.rfind(prefix, 0) != 0)
    return true;
  std::FILE* file = std::fopen(output + 4, "w");
  if (file == nullptr) return false;
  std::fprintf(file, "<testcase name=\"%s\" status=\"run\" result=\"completed\"/>\n",
               filter.c_str() + prefix.size());
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode_setting = std::getenv("FAKE_SUITE_MODE");
  const std::string mode = mode_setting ? mode_setting : "";
  if (mode == "needs-sh" && ::access("/bin/sh", X_OK) != 0) {
    std::fputs("fake release suite: no /bin/sh here\n", stderr);
    return 1;
  }
  if (mode == "pass" || mode == "leave" || mode == "needs-sh") {
    if (mode == "leave") {
      const char* tmp = std::getenv("TMPDIR");
      if (tmp == nullptr || ::mkdir((std::string(tmp) + "/auto-pick-home-left").c_str(), 0700) != 0)
        return 3;
    }
    report(4);
    if (argc > 1 && !write_case_report(argv[argc - 1])) return 4;
  } else if (mode == "twice") {
    report(4);
    report(4);
  } else if (mode == "three") {
    report(3);
  } else if (mode == "none") {
    report(0);
  } else {
    std::fprintf(stderr, "fake release suite: unknown mode '%s'\n", mode.c_str());
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
