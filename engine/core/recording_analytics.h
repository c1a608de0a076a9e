#pragma once
// Analytics sinks of the engine itself: one that drops every notice (the default when no
// publisher service is configured) and one that keeps them, for tests and tools.
#include <string>
#include <string_view>
#include <vector>

#include "host/analytics.h"

namespace engine {

class NullAnalytics : public host::AnalyticsSink {
 public:
  void ReportGameStart(std::string_view) override {}
  void ReportGameEnd(float) override {}
};

class RecordingAnalytics : public host::AnalyticsSink {
 public:
  struct Notice {
    enum class Kind { GameStart, GameEnd };
    Kind kind = Kind::GameStart;
    std::string levelLabel;  // game start
    float score = 0;         // game end
  };

  void ReportGameStart(std::string_view levelLabel) override {
    notices_.push_back(Notice{Notice::Kind::GameStart, std::string(levelLabel), 0});
  }
  void ReportGameEnd(float score) override { notices_.push_back(Notice{Notice::Kind::GameEnd, {}, score}); }

  // Every notice in the order it was sent.
  const std::vector<Notice>& Notices() const { return notices_; }
  std::vector<std::string> StartLabels() const {
    std::vector<std::string> out;
    for (const Notice& n : notices_)
      if (n.kind == Notice::Kind::GameStart) out.push_back(n.levelLabel);
    return out;
  }
  std::vector<float> EndScores() const {
    std::vector<float> out;
    for (const Notice& n : notices_)
      if (n.kind == Notice::Kind::GameEnd) out.push_back(n.score);
    return out;
  }
  void Clear() { notices_.clear(); }

 private:
  std::vector<Notice> notices_;
};

}  // namespace engine
