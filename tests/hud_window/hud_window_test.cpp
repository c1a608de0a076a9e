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
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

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

// Light pixels (text) in a box of a PNG, x right and y down from the top left.
int LightPixels(const std::string& png, int x0, int y0, int x1, int y1) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 4);
  if (!px) return -1;
  int light = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      const unsigned char* p = px + (static_cast<size_t>(y) * w + x) * 4;
      light += p[0] > 170 && p[1] > 170 && p[2] > 170;  // white over blue water
    }
  stbi_image_free(px);
  return light;
}

TEST_F(HudWindow, TheFrameCounterShowsUnderTheGearOnlyWithFps) {
  if (!CanShow()) GTEST_SKIP() << "no display and no xvfb-run";
  int light[2] = {0, 0};
  for (int asked = 0; asked < 2; ++asked) {
    const std::string shot = tmp_ + "/fps" + std::to_string(asked) + ".png";
    const RunResult r = Game(std::string(asked ? "--fps " : "") + "--size 720x1280 --frames 20 --screenshot " + Quote(shot));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The counter: right-aligned 62 px from the right edge, 138 px down, 24 px high.
    light[asked] = LightPixels(shot, 560, 120, 672, 158);
  }
  EXPECT_LT(light[0], 5) << "a frame counter shows without --fps";
  EXPECT_GT(light[1], 40) << "no frame counter with --fps";
}

}  // namespace
