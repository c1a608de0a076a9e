#pragma once
// An AnalyticsSink that appends one JSON line per notice to a file (analytics.jsonl beside
// the progress store):
//   {"event":"game_start","level":"1","time":"2026-01-02T03:04:05.678Z"}
//   {"event":"game_end","score":12.5,"time":"2026-01-02T03:09:10.000Z"}
// Each line is flushed as it is written, so a killed process keeps every notice sent.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/analytics.h"

namespace engine {

class JsonLinesAnalytics : public host::AnalyticsSink {
 public:
  // Milliseconds since 1970-01-01 UTC; replaceable for tests.
  using Clock = std::function<int64_t()>;

  // Opens `path` for appending (creating it and its folder). nullptr with a one-line reason
  // in *error when it cannot be opened.
  static std::unique_ptr<JsonLinesAnalytics> Open(const std::string& path, std::string* error);
  ~JsonLinesAnalytics() override;

  void ReportGameStart(std::string_view levelLabel) override;
  void ReportGameEnd(float score) override;

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  const std::string& Path() const { return path_; }

 private:
  JsonLinesAnalytics() = default;
  void WriteLine(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string path_;
  Clock clock_;
};

// The lines themselves, for any sink that writes them.
std::string GameStartLine(std::string_view levelLabel, int64_t unixMillis);
std::string GameEndLine(float score, int64_t unixMillis);
// "2026-01-02T03:04:05.678Z".
std::string FormatUtc(int64_t unixMillis);
// The shortest decimal text that reads back as the same 32-bit float; "null" for NaN and
// infinities, which JSON cannot hold.
std::string JsonFloat(float value);

}  // namespace engine
