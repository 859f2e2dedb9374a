#include "runner/case_report.h"

#include <gtest/gtest.h>

#include <string>

namespace autopick {
namespace {

// Entries as GoogleTest writes them, around the one read.
constexpr char kXml[] = R"(<testsuite name="auto_pick_integration">
    <testcase name="a_case" file="f" line="1" status="run" result="completed" time="0" classname="s">
      <failure message="x" type=""><![CDATA[x]]></failure>
      <properties>
        <property name="reproduce" value="cd &apos;/a &amp; b&apos; &lt;&gt;&#x0A;printf &quot;%s&quot; &#233;&#x09;"/>
      </properties>
    </testcase>
    <testcase name="skipped_case" file="f" line="2" status="run" result="skipped" time="0" classname="s">
    </testcase>
    <testcase name="unrun_case" file="f" line="3" status="notrun" result="suppressed" time="0" classname="s" />
</testsuite>)";

constexpr char kJson[] = R"({
      "name": "auto_pick_integration",
      "testsuite": [
        {
          "name": "a_case",
          "status": "RUN",
          "result": "COMPLETED",
          "reproduce": "cd '\/a & b' <>\nprintf \"%s\" \u00e9\t\\ \ud83d\ude00",
          "failures": [ { "failure": "\"name\": \"b_case\"", "type": "" } ]
        },
        {
          "name": "skipped_case",
          "status": "RUN",
          "result": "SKIPPED"
        }
      ]
})";

TEST(ReportOfACase, ReadsTheScriptOfAFailedCaseUnescaped) {
  const std::optional<CaseReport> xml = read_case_report(kXml, "xml", "a_case");
  ASSERT_TRUE(xml);
  EXPECT_TRUE(xml->ran);
  EXPECT_EQ(xml->reproduce, "cd '/a & b' <>\nprintf \"%s\" \xC3\xA9\t");
  const std::optional<CaseReport> json = read_case_report(kJson, "json", "a_case");
  ASSERT_TRUE(json);
  EXPECT_TRUE(json->ran);
  EXPECT_EQ(json->reproduce, "cd '/a & b' <>\nprintf \"%s\" \xC3\xA9\t\\ \xF0\x9F\x98\x80");
}

// A case that skipped, or did not run, did not pass; one the report does
// not list is not there at all.
TEST(ReportOfACase, TellsACaseThatRanFromOneThatDidNot) {
  for (const char* format : {"xml", "json"}) {
    const char* report = std::string_view(format) == "xml" ? kXml : kJson;
    SCOPED_TRACE(format);
    const std::optional<CaseReport> skipped = read_case_report(report, format, "skipped_case");
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(skipped->ran);
    EXPECT_FALSE(skipped->reproduce);
    EXPECT_FALSE(read_case_report(report, format, "b_case"));
    EXPECT_FALSE(read_case_report(report, format, "a_cas"));
  }
  const std::optional<CaseReport> unrun = read_case_report(kXml, "xml", "unrun_case");
  ASSERT_TRUE(unrun);
  EXPECT_FALSE(unrun->ran);
}

}  // namespace
}  // namespace autopick
