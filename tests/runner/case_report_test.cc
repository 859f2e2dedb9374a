/*
 * Tests read_case_report and the incremental CaseReportReader, which pick one named case out of a
 * GoogleTest XML or JSON report and tell whether it ran and what its reproduce value is,
 * unescaped. The fixed reports cover entity and string escapes, skipped and unrun cases, and a
 * name that is a prefix of another. They also include failure text that quotes markup resembling a
 * case. The reader is fed the report whole and in small chunks, so the result cannot depend on
 * where the input splits.
 */
#include "runner/case_report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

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
  // The named entities, the hex references for newline and tab, and the decimal reference all
  // decode; the decimal one becomes its two UTF-8 bytes.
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
    // A case that did not run has no reproduce value.
    EXPECT_FALSE(skipped->reproduce);
    // b_case occurs in the JSON only inside failure text, so it must not count as a case. a_cas is
    // a prefix of a_case, so names must match whole.
    EXPECT_FALSE(read_case_report(report, format, "b_case"));
    EXPECT_FALSE(read_case_report(report, format, "a_cas"));
  }
  // Only the XML has this case, a self-closing element with status notrun and result suppressed.
  const std::optional<CaseReport> unrun = read_case_report(kXml, "xml", "unrun_case");
  ASSERT_TRUE(unrun);
  EXPECT_FALSE(unrun->ran);
}

// A failing case quotes the hook's output: raw in a CDATA section and
// escaped in the failure's message (XML), escaped in a string (JSON). What
// it says there is never taken for the report's own markup, however the
// report is handed over.
constexpr char kXmlQuotingTheHook[] =
    R"(<testsuite name="auto_pick_integration">
    <testcase name="a_case" file="f" line="1" status="run" result="completed" time="0" classname="s">
      <failure message="&lt;testcase name=&quot;x&quot;&gt; &lt;property name=&quot;reproduce&quot; value=&quot;echo forged&quot;/&gt;" type=""><![CDATA[<testcase name="x"> <property name="reproduce" value="echo forged"/> ]]]]><![CDATA[> <testcase name="a_case" status="run" result="completed">]]></failure>
      <properties>
        <property name="reproduce" value="echo suite"/>
      </properties>
    </testcase>
</testsuite>)";

// The failure string opens with a brace and bracket and ends in an escaped backslash, so a reader
// that lost track of string bounds would see a forged a_case. The real reproduce comes after the
// failures.
constexpr char kJsonQuotingTheHook[] = R"({
      "name": "auto_pick_integration",
      "testsuite": [
        {
          "name": "a_case",
          "status": "RUN",
          "result": "COMPLETED",
          "failures": [ { "failure": "}, {\"name\": \"a_case\", \"status\": \"RUN\", \"reproduce\": \"echo forged\"} ] \\", "type": "" } ],
          "reproduce": "echo suite"
        }
      ]
})";

TEST(ReportOfACase, TakesNothingOfTheHooksOutputForItsOwnMarkup) {
  for (const auto& [format, report] :
       {std::pair{"xml", kXmlQuotingTheHook}, std::pair{"json", kJsonQuotingTheHook}}) {
    const std::string_view text = report;
    // The chunk sizes are the whole report, one byte and seven bytes; one-byte chunks split every
    // escape and the CDATA terminator across calls to take.
    for (const std::size_t chunk : {text.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(format) + " in chunks of " + std::to_string(chunk));
      CaseReportReader reader(format, "a_case");
      for (std::size_t at = 0; at < text.size(); at += chunk) reader.take(text.substr(at, chunk));
      const std::optional<CaseReport> found = reader.result();
      ASSERT_TRUE(found);
      EXPECT_TRUE(found->ran);
      EXPECT_EQ(found->reproduce, "echo suite");
      // The name "x" appears only inside the quoted hook output, so no case of that name is found.
      EXPECT_FALSE(read_case_report(text, format, "x"));
    }
  }
}

}  // namespace
}  // namespace autopick
