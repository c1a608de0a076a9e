// The player's HUD in the windowed game, end to end: the digger program under a display
// (Xvfb when there is none), its files beside the store and what it draws.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct RunResult {
  int code = -1;
  std::string out;   // stdout alone
  std::string err;   // stderr alone
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class HudWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/digger_hud_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    tmp_ = dir;
    binary_ = std::string(DIGGER_BINARY_DIR) + "/digger";
    ASSERT_EQ(access(binary_.c_str(), X_OK), 0) << binary_ << " is not built";
  }
  void TearDown() override { std::system(("rm -rf " + Quote(tmp_)).c_str()); }

  bool CanShow() const {
    return (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) || std::system("command -v xvfb-run >/dev/null") == 0;
  }
  // The game with its store in the test's folder; stdout and stderr kept apart.
  RunResult Game(const std::string& args) {
    const std::string cmd = Quote(binary_) + " --store " + Quote(tmp_ + "/progress.db") + " " + args + " >" +
                            Quote(tmp_ + "/out.txt") + " 2>" + Quote(tmp_ + "/err.txt");
    const char* display = std::getenv("DISPLAY");
    RunResult r;
    for (int attempt = 0; attempt < 4; ++attempt) {
      std::string full = cmd;
      if (!(display && *display)) {
        const int server = 100 + static_cast<int>((getpid() * 11 + attempt * 137) % 800);
        full = "xvfb-run -n " + std::to_string(server) + " -s '-screen 0 1600x1200x24' sh -c " + Quote(cmd);
      }
      const int status = std::system(full.c_str());
      r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      r.out = ReadAll(tmp_ + "/out.txt");
      r.err = ReadAll(tmp_ + "/err.txt");
      if (r.code == 0 || (display && *display)) break;
    }
    return r;
  }

  std::string tmp_, binary_;
};

TEST_F(HudWindow, TheDiagnosticLogGoesToItsFileBesideTheStoreNotToTheTerminal) {
  if (!CanShow()) GTEST_SKIP() << "no display and no xvfb-run";
  // Long enough for the built-in player to dig: every piece struck writes a log line.
  const RunResult r = Game("--autoplay --seed 1 --size 320x240 --screenshot " + Quote(tmp_ + "/x.png") +
                           " --frames 900");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // stdout: the one line saying what was written; stderr: nothing from the game's log.
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
  EXPECT_NE(r.out.find("wrote "), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find_first_of("0123456789"), std::string::npos) << r.err;
  const std::string log = ReadAll(tmp_ + "/digger.log");
  int lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_GT(lines, 3) << "digger.log: " << log;
}

}  // namespace
