/*
 * Exercises the JSON-lines analytics sink both through a real file in a temporary folder and
 * through the functions that build a line or format a time. The file test fixes the clock, lets
 * the sink close at the end of a scope, reopens the path and parses everything that accumulated.
 * The formatting tests pass the time in directly, so they compare whole strings.
 */
#include "engine/analytics/jsonl_sink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

// A line that is not valid JSON makes parse throw, which fails the calling test.
std::vector<nlohmann::json> Lines(const std::string& path) {
  std::vector<nlohmann::json> out;
  std::istringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(AnalyticsFile, AppendsOneJsonLinePerNotice) {
  TempDir dir;
  const std::string path = dir.File("sub/analytics.jsonl");
  {
    std::string error;
    auto sink = engine::JsonLinesAnalytics::Open(path, &error);
    ASSERT_NE(sink, nullptr) << error;
    sink->SetClock([] { return int64_t{1767225600123}; });  // 2026-01-01T00:00:00.123Z
    sink->ReportGameStart("1");
    sink->ReportGameEnd(12.5f);
  }
  {
    auto again = engine::JsonLinesAnalytics::Open(path, nullptr);
    again->ReportGameEnd(0.1f);
  }
  auto lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u) << "a second run appends";
  EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"event":"game_start","level":"1","time":"2026-01-01T00:00:00.123Z"})"));
  EXPECT_EQ(lines[1]["event"], "game_end");
  EXPECT_EQ(lines[1]["score"], 12.5);
  EXPECT_EQ(lines[1]["time"], "2026-01-01T00:00:00.123Z");
  // The JSON number is read as a double, and the double 0.1 differs from 0.1f, so it is narrowed
  // before comparing. 12.5 is exact in both types and needs no cast.
  EXPECT_EQ(static_cast<float>(lines[2]["score"].get<double>()), 0.1f);
}

TEST(AnalyticsFile, LinesStayValidJsonForAnyLabelAndScore) {
  EXPECT_EQ(engine::GameStartLine("a \"quoted\"\nlabel", 0),
            R"({"event":"game_start","level":"a \"quoted\"\nlabel","time":"1970-01-01T00:00:00.000Z"})");
  EXPECT_EQ(engine::GameEndLine(std::nanf(""), 0), R"({"event":"game_end","score":null,"time":"1970-01-01T00:00:00.000Z"})");
  EXPECT_EQ(engine::GameEndLine(0.1f, 0), R"({"event":"game_end","score":0.1,"time":"1970-01-01T00:00:00.000Z"})")
      << "a float in its shortest form";
}

TEST(AnalyticsFile, TimesAreCivilUtc) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
               {951782400000, "2000-02-29T00:00:00.000Z"},
               {4107542399999, "2100-02-28T23:59:59.999Z"},
               {-1, "1969-12-31T23:59:59.999Z"}};
  // The -1 case needs division that rounds down: second -1 plus 999 ms, not second 0 minus 1 ms.
  for (const auto& c : cases) EXPECT_EQ(engine::FormatUtc(c.ms), c.text) << c.ms;
}

TEST(AnalyticsFile, AFolderThatCannotBeMadeIsReported) {
  TempDir dir;
  // A regular file stands where the path needs a folder, so creating the folder fails whatever the
  // user's rights.
  WriteBytes(dir.File("blocker"), "x");
  std::string error;
  EXPECT_EQ(engine::JsonLinesAnalytics::Open(dir.File("blocker/analytics.jsonl"), &error), nullptr);
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

}  // namespace
