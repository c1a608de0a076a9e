/*
 * Turns analytics notices into single lines of JSON and appends them to a file. The line builders
 * are free functions that take the time as an argument; the report methods get it from the
 * replaceable clock, or from the system clock when none is set. WriteLine then adds the newline
 * and flushes. Open is the way to get a sink, so a sink's file is already open when a report
 * arrives.
 */
#include "engine/analytics/jsonl_sink.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/core/float_text.h"
#include "engine/platform/paths.h"

namespace engine {

namespace {
int64_t SystemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Rounds down where plain division truncates toward zero: -1 ms falls on day -1 with 86399999 ms
// of that day gone, so the time of day is not negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

std::string FormatUtc(int64_t ms) {
  // Civil date from days since the epoch (proleptic Gregorian calendar).
  int64_t days = FloorDiv(ms, 86400000);
  int64_t msOfDay = ms - days * 86400000;
  // Shifts day 0 to 1 March of year 0, which puts a leap day at the end of its counted year.
  int64_t z = days + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here. For 1970-01-01, doy is 306 and mp is 10, giving day 1, month 1,
  // and the year goes up from 1969.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(msOfDay / 3600000),
                static_cast<long long>(msOfDay / 60000 % 60), static_cast<long long>(msOfDay / 1000 % 60),
                static_cast<long long>(msOfDay % 1000));
  return buf;
}

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  return ShortestFloat(value);
}

std::string GameStartLine(std::string_view levelLabel, int64_t unixMillis) {
  // The label has to be valid UTF-8: dump() adds the quotes and escapes, and throws on malformed
  // bytes.
  return "{\"event\":\"game_start\",\"level\":" + nlohmann::json(std::string(levelLabel)).dump() +
         ",\"time\":\"" + FormatUtc(unixMillis) + "\"}";
}

std::string GameEndLine(float score, int64_t unixMillis) {
  return "{\"event\":\"game_end\",\"score\":" + JsonFloat(score) + ",\"time\":\"" + FormatUtc(unixMillis) + "\"}";
}

std::unique_ptr<JsonLinesAnalytics> JsonLinesAnalytics::Open(const std::string& path, std::string* error) {
  std::string reason;
  if (!platform::EnsureDir(platform::ParentDir(path), &reason)) {
    if (error) *error = "analytics file " + path + ": " + reason;
    return nullptr;
  }
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    if (error) *error = "analytics file " + path + ": cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<JsonLinesAnalytics> sink(new JsonLinesAnalytics());
  sink->file_ = f;
  sink->path_ = path;
  return sink;
}

JsonLinesAnalytics::~JsonLinesAnalytics() {
  if (file_) std::fclose(file_);
}

void JsonLinesAnalytics::WriteLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void JsonLinesAnalytics::ReportGameStart(std::string_view levelLabel) {
  WriteLine(GameStartLine(levelLabel, clock_ ? clock_() : SystemMillis()));
}

void JsonLinesAnalytics::ReportGameEnd(float score) {
  WriteLine(GameEndLine(score, clock_ ? clock_() : SystemMillis()));
}

}  // namespace engine
