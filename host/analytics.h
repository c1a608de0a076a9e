#pragma once
// The publisher's analytics service: told when a game starts and when it ends.
#include <string_view>

namespace host {

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;
  virtual void ReportGameStart(std::string_view levelLabel) = 0;
  virtual void ReportGameEnd(float score) = 0;
};

// The sink of the running game.
AnalyticsSink& Analytics();

}  // namespace host
