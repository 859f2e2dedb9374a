// Running the discovered cases as parallel CTest tests gives the same
// results as one plain run of the suite.

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "suite/platform/filesystem.h"
#include "tests/helpers/scratch.h"

namespace autopick {
namespace {

using namespace testing_support;

// Stands in front of the hook as a launcher, and lets only the kethra case
// see the tag, so that the runs have a failure to agree on.
constexpr char kLauncher[] = R"sh(payload=$(cat)
case "$payload" in
  *kethra*) echo '<zem-live-auto-pick>' ;;
  *) printf '%s' "$payload" | exec "$@" ;;
esac)sh";

// Case name -> whether it passed, from a report whose test elements look
// like `element`, the verdict read by `failed` inside each one.
std::map<std::string, bool> verdicts(const std::string& xml, const std::string& failed) {
  std::map<std::string, bool> passed;
  const std::regex testcase(R"re(<testcase name="(?:auto_pick_integration\.)?([a-z_]+)"[^>]*>)re");
  for (std::sregex_iterator it(xml.begin(), xml.end(), testcase), end; it != end; ++it) {
    const std::string tag = (*it)[0];
    const std::size_t start = static_cast<std::size_t>(it->position(0));
    const std::string element =
        tag.ends_with("/>") ? tag : xml.substr(start, xml.find("</testcase>", start) - start);
    passed[(*it)[1]] = element.find(failed) == std::string::npos;
  }
  return passed;
}

TEST(CtestParallel, GivesTheSameResultsAsAPlainRun) {
  if (kEmulated) GTEST_SKIP() << "a cross build's CTest runs the hook under its emulator";
  ScratchDir dir;
  const std::string launcher = write_script(dir / "launcher", kLauncher);
  ProgramRun parallel =
      run_ctest(dir, "suite", {"-L", "integration", "-j4", "--output-junit", dir / "junit.xml"},
                {{"BUILD_TARGET_LAUNCHER", launcher}, {"BUILD_EXE_vorn", AUTO_PICK_VORN_EXE}});
  ProgramRun plain =
      run_program(AUTO_PICK_SUITE_EXE, {"--gtest_output=xml:" + (dir / "plain.xml")},
                  {{"BUILD_EXE_vorn", AUTO_PICK_VORN_EXE}, {"BUILD_TARGET_LAUNCHER", launcher}});

  EXPECT_FALSE(parallel.status.success());
  EXPECT_FALSE(plain.status.success());
  const std::map<std::string, bool> expected{
      {"coexists_with_morvane_reorientation_on_clear", true},
      {"emits_auto_pick_on_clean_startup", true},
      {"rejects_kethra_wrapper_agent_type", false},
      {"rejects_silently_when_handoff_child", true},
  };
  EXPECT_EQ(verdicts(read_file(dir / "junit.xml"), "status=\"fail\""), expected) << parallel.out;
  EXPECT_EQ(verdicts(read_file(dir / "plain.xml"), "<failure"), expected) << plain.out;
}

}  // namespace
}  // namespace autopick
