// digger --record: a session of the windowed game (the built-in player steering, real frame
// times) replays in digsim to the same state; a killed recording replays to its last written
// frame; a recording from another build is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

namespace {

int CountFrames(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int frames = 0;
  while (std::getline(in, line))
    if (line.rfind(",{\"do\":\"frames\"", 0) == 0) ++frames;
  return frames;
}

// The game recording into `recording`, its process id known (through a pid file written by
// the shell that becomes the game), under the display or a private Xvfb.
class RecordedGame {
 public:
  RecordedGame(const TempDir& dir, const std::string& recording) {
    const std::string pidFile = dir.File("digger.pid");
    const std::string game = std::string(DIGGER_BINARY_DIR) + "/digger --store " + dir.File("progress.db") +
                             " --record " + recording + " --autoplay --size 480x270 --samples 0 --seed 7";
    std::string command = "echo $$ > " + pidFile + "; exec " + game;
    const char* display = std::getenv("DISPLAY");
    if (!(display && *display))
      command = "xvfb-run -a -s '-screen 0 800x600x24' sh -c '" + command + "'";
    shell_ = fork();
    if (shell_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 600 && game_ <= 0; ++i) {
      std::ifstream in(pidFile);
      in >> game_;
      if (game_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~RecordedGame() {
    if (shell_ > 0) Signal(SIGKILL);  // a test that failed halfway leaves no game running
    Wait();
  }

  // Waits (three minutes at most) until the recording holds `frames` frames.
  bool WaitForFrames(const std::string& recording, int frames) {
    for (int i = 0; i < 1800; ++i) {
      if (CountFrames(recording) >= frames) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  void Signal(int sig) {
    if (game_ > 0) kill(game_, sig);
  }
  int Wait() {
    if (shell_ <= 0) return status_;
    int status = 0;
    waitpid(shell_, &status, 0);
    shell_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }
  bool Started() const { return game_ > 0; }

 private:
  pid_t shell_ = -1;
  pid_t game_ = -1;
  int status_ = -1;
};

nlohmann::json LastState(const DigsimResult& run) {
  const auto lines = run.With("replay");
  return lines.empty() ? nlohmann::json() : lines.back();
}

TEST(Recording, AWindowedSessionOfTheBuiltInPlayerReplaysToTheSameState) {
  TempDir dir;
  const std::string recording = dir.File("session.json");
  {
    RecordedGame game(dir, recording);
    ASSERT_TRUE(game.Started()) << "the game did not start";
    // About 15 s of play at 60 frames a second (more at fewer): enough to dig.
    ASSERT_TRUE(game.WaitForFrames(recording, 900)) << "the game recorded fewer than 900 frames in three minutes";
    game.Signal(SIGTERM);  // as Ctrl+C: the game ends the recording and quits
    EXPECT_EQ(game.Wait(), 0);
  }
  const std::string text = ReadBytes(recording);
  ASSERT_NE(text.find("\n]\n"), std::string::npos) << "the recording has no end";
  const size_t check = text.rfind(",{\"do\":\"checkState\"");
  ASSERT_NE(check, std::string::npos);
  const nlohmann::json recorded = nlohmann::json::parse(text.substr(check + 1, text.find('\n', check) - check - 1));

  const DigsimResult run = RunDigsim({"--replay", recording, "--memory-store"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto checks = run.With("check");
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_TRUE(checks[0]["check"]["matches"].get<bool>()) << checks[0].dump();
  const nlohmann::json end = LastState(run);
  EXPECT_EQ(end["replay"]["frames"], recorded["frames"]);
  EXPECT_EQ(end["replay"]["ended"], "end");
  EXPECT_EQ(end["replay"]["program"], "digger");
  // The same state, field by field (positions within 1e-4).
  const nlohmann::json& a = end["state"];
  const nlohmann::json& e = recorded["state"];
  EXPECT_EQ(a["money"], e["money"]);
  EXPECT_EQ(a["stones"], e["stones"]);
  EXPECT_EQ(a["level"], e["level"]);
  EXPECT_EQ(a["islands"], e["islands"]);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a["digger"][k].get<double>(), e["digger"][k].get<double>(), 1e-4);
  EXPECT_GT(e["stones"].get<double>() + e["money"].get<double>(), 0) << "the built-in player dug nothing";

  // Into a store file: it must be new or empty, and it then holds what the session left.
  const DigsimResult stored = RunDigsim({"--replay", recording, "--store", dir.File("replayed.db")});
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(LastState(stored)["store"], end["store"]);
  const DigsimResult again = RunDigsim({"--replay", recording, "--store", dir.File("replayed.db")});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("new or empty store"), std::string::npos) << again.err;
}

TEST(Recording, AKilledRecordingReplaysToItsLastWrittenFrame) {
  TempDir dir;
  const std::string recording = dir.File("killed.json");
  {
    RecordedGame game(dir, recording);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForFrames(recording, 200));
    game.Signal(SIGKILL);
    game.Wait();
  }
  const int frames = CountFrames(recording);
  const DigsimResult run = RunDigsim({"--replay", recording, "--memory-store"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LastState(run)["replay"]["frames"], frames);
  EXPECT_EQ(LastState(run)["replay"]["ended"], "cut");
  EXPECT_NE(run.err.find("without its end"), std::string::npos) << run.err;

  // A file cut in the middle of a line replays its whole lines: the same state as the whole
  // file played --until the same frame.
  const std::string text = ReadBytes(recording);
  size_t cut = 0;
  for (int k = 0, seen = 0; k < static_cast<int>(text.size()); ++k)
    if (text.compare(static_cast<size_t>(k), 16, "\n,{\"do\":\"frames\"") == 0 && ++seen == 150) cut = static_cast<size_t>(k) + 10;
  ASSERT_GT(cut, 0u);
  WriteBytes(dir.File("cut.json"), text.substr(0, cut));  // ends in the middle of the 150th frame's line
  const DigsimResult cutRun = RunDigsim({"--replay", dir.File("cut.json")});
  const DigsimResult until = RunDigsim({"--replay", recording, "--until", "149"});
  ASSERT_EQ(cutRun.status, 0) << cutRun.err;
  ASSERT_EQ(until.status, 0) << until.err;
  EXPECT_EQ(LastState(cutRun)["replay"]["frames"], 149);
  EXPECT_EQ(LastState(until)["replay"]["ended"], "until");
  EXPECT_EQ(LastState(cutRun)["state"], LastState(until)["state"]);
  EXPECT_NE(cutRun.err.find("cut off"), std::string::npos) << cutRun.err;
}

TEST(Recording, ARecordingFromAnotherBuildOrThatIsNoRecordingIsRefusedInOneLine) {
  TempDir dir;
  const std::string recording = dir.File("session.json");
  {
    RecordedGame game(dir, recording);
    ASSERT_TRUE(game.Started());
    ASSERT_TRUE(game.WaitForFrames(recording, 10));
    game.Signal(SIGTERM);
    game.Wait();
  }
  std::string text = ReadBytes(recording);
  const size_t build = text.find("\"build\":\"");
  ASSERT_NE(build, std::string::npos);
  text.replace(build + 9, 4, "0000");
  WriteBytes(dir.File("other.json"), text);
  struct Case {
    std::string file, contents, message;
  };
  const Case cases[] = {
      {"other.json", "", "recorded by build 0000"},
      {"script.json", R"([{"do":"frames","count":3}])", "not a recording"},
      {"empty.json", "", "empty: not a recording"},
      {"bad_scene.json", "", "not one built into this program"},
      {"bad_step.json", "", "not a step of a recording"},
  };
  WriteBytes(dir.File("script.json"), cases[1].contents);
  WriteBytes(dir.File("empty.json"), "");
  std::string badScene = ReadBytes(recording);
  badScene.replace(badScene.find("default_world.json"), 18, "../../etc/passwd..");
  WriteBytes(dir.File("bad_scene.json"), badScene);
  std::string badStep = ReadBytes(recording);
  badStep.insert(badStep.find("\n,") + 1, "{\"do\":\"frames\"}\n");
  WriteBytes(dir.File("bad_step.json"), badStep);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const DigsimResult run = RunDigsim({"--replay", dir.File(c.file), "--memory-store"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
