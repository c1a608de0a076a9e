// The windowed game end to end: the digger program renders scenes under a display (Xvfb when
// there is none) and writes screenshots, whose pixels are checked where the objects and the
// overlay should be; bad command lines and a missing display fail with a clear message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/autoplay/autoplayer.h"
#include "engine/core/memory_store.h"
#include "engine/render/render_model.h"
#include "engine/scenefile/scene_loader.h"
#include "engine/ui/ui.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

struct RunResult {
  int code = -1;
  std::string output;  // stdout and stderr
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RunResult Execute(const std::string& command) {
  RunResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool HaveXvfb() { return Execute("command -v xvfb-run").code == 0; }

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  const unsigned char* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

bool Load(const std::string& path, Image& img) {
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &img.w, &img.h, &n, 4);
  if (!data) return false;
  img.px.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
  stbi_image_free(data);
  return true;
}

class WindowedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/digger_window_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    tmp_ = dir;
    binary_ = std::string(DIGGER_BINARY_DIR) + "/digger";
    ASSERT_EQ(access(binary_.c_str(), X_OK), 0) << binary_ << " is not built";
  }
  void TearDown() override { Execute("rm -rf " + Quote(tmp_)); }

  // The game under a display: the current one, or a private Xvfb server.
  RunResult Game(const std::string& args) {
    const char* display = std::getenv("DISPLAY");
    const std::string cmd = Quote(binary_) + " --store " + Quote(tmp_ + "/progress.db") + " " + args;
    if (display && *display) return Execute(cmd);
    // Each test case may run in its own process at the same time as others: give each its
    // own server number, and try another when a server could not start.
    RunResult r;
    for (int attempt = 0; attempt < 4; ++attempt) {
      const int server = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
      r = Execute("xvfb-run -n " + std::to_string(server) + " -s '-screen 0 1600x1200x24' " + cmd);
      if (r.output.find("xvfb-run: error") == std::string::npos &&
          r.output.find("Xvfb failed") == std::string::npos && r.output.find("(EE)") == std::string::npos)
        break;
    }
    return r;
  }
  bool CanShow() { return (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) || HaveXvfb(); }

  std::string tmp_, binary_;
};

int Dominant(const unsigned char* p) {  // 0 red, 1 green, 2 blue
  if (p[0] >= p[1] && p[0] >= p[2]) return 0;
  return p[1] >= p[2] ? 1 : 2;
}

TEST_F(WindowedGame, ASmallSceneShowsItsObjectsAndOverlayWhereTheyBelong) {
  if (!CanShow()) GTEST_SKIP() << "no display and no xvfb-run";
  const std::string shot = tmp_ + "/small.png";
  const RunResult r = Game("--scene " + Quote(std::string(DIGGER_SOURCE_DIR) + "/tests/window/small_scene.json") +
                     " --size 640x360 --screenshot " + Quote(shot) + " --frames 3");
  ASSERT_EQ(r.code, 0) << r.output;
  Image img;
  ASSERT_TRUE(Load(shot, img)) << r.output;
  ASSERT_EQ(img.w, 640);
  ASSERT_EQ(img.h, 360);
  // The blue panel: anchored top left, 200 x 100 at UI scale 0.5, centred 60 px in, 40 px down.
  const unsigned char* panel = img.At(60, 40);
  EXPECT_LT(panel[0], 60);
  EXPECT_GT(panel[2], 200);
  // The red box in the middle, the green ground below it, the sky at the top.
  EXPECT_EQ(Dominant(img.At(320, 180)), 0);
  EXPECT_GT(img.At(320, 180)[0], 120);
  EXPECT_EQ(Dominant(img.At(320, 350)), 1);
  EXPECT_EQ(Dominant(img.At(320, 3)), 2);
  // The yellow counter top right: some pixels there are yellow.
  int yellow = 0;
  for (int y = 5; y < 60; ++y)
    for (int x = 480; x < 640; ++x) {
      const unsigned char* p = img.At(x, y);
      yellow += p[0] > 200 && p[1] > 180 && p[2] < 90;
    }
  EXPECT_GT(yellow, 150);
  // The run reports what it drew.
  EXPECT_NE(r.output.find("draw calls"), std::string::npos);
}

// The same run without a window: the game logic is the same in every front end for the same
// inputs, seed and frame times, so this tells where things are in the app's last frame.
struct HeadlessRun {
  engine::Engine eng;
  HeadlessRun(int w, int h, uint64_t seed, int frames) {
    eng.SetStore(std::make_unique<engine::MemoryStore>());
    eng.Input().screenWidth = w;
    eng.Input().screenHeight = h;
    host::random::Seed(seed);
    eng.AddSceneSource([] { return engine::LoadEmbeddedScene("default_world.json"); });
    eng.LoadScene(0);
    engine::Autoplayer player(eng);
    for (int i = 0; i < frames; ++i) {
      player.BeforeFrame();
      eng.Frame(1.0f / 60.0f);
    }
  }
  host::Component* Find(std::string_view type) {
    host::Component* found = nullptr;
    eng.CurrentScene().ForEach([&](host::SceneObject& o) {
      for (host::Component* c : o.Components())
        if (!found && c->TypeName() == type && o.ActiveInScene()) found = c;
    });
    return found;
  }
  // Screen pixel (x right, y down as in the picture) of a world point.
  bool Project(host::Vec3 p, int w, int h, int& x, int& y) {
    auto* model = eng.Find<engine::render::RenderModel>();
    const auto m = engine::render::MatricesOf(model->View(), static_cast<float>(w) / static_cast<float>(h));
    const float* a = m.viewProj;
    const float cx = a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12];
    const float cy = a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13];
    const float cw = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
    if (cw <= 0) return false;
    x = static_cast<int>((cx / cw * 0.5f + 0.5f) * static_cast<float>(w));
    y = h - 1 - static_cast<int>((cy / cw * 0.5f + 0.5f) * static_cast<float>(h));
    return x >= 0 && y >= 0 && x < w && y < h;
  }
};

TEST_F(WindowedGame, TheDefaultWorldPlaysOnItsOwnAndIsDrawn) {
  if (!CanShow()) GTEST_SKIP() << "no display and no xvfb-run";
  constexpr int kW = 720, kH = 1280, kFrames = 300;
  const std::string shot = tmp_ + "/world.png";
  const RunResult r = Game("--autoplay --seed 1 --size 720x1280 --screenshot " + Quote(shot) + " --frames 300");
  ASSERT_EQ(r.code, 0) << r.output;
  Image img;
  ASSERT_TRUE(Load(shot, img));
  ASSERT_EQ(img.w, kW);
  ASSERT_EQ(img.h, kH);
  // Not blank: many colours, and no single colour fills most of the picture.
  std::set<uint32_t> colours;
  std::map<uint32_t, int> counts;
  int most = 0;
  for (int y = 0; y < img.h; y += 4)
    for (int x = 0; x < img.w; x += 4) {
      const unsigned char* p = img.At(x, y);
      const uint32_t c = (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
      colours.insert(c);
      most = std::max(most, ++counts[c]);
    }
  EXPECT_GT(colours.size(), 200u);
  EXPECT_LT(most, (img.w / 4) * (img.h / 4) / 2);

  HeadlessRun run(kW, kH, 1, kFrames);
  // The money and stone counters: outlined text (dark rim, light fill) inside their labels.
  host::Component* wallet = run.Find("CurrencyManager");
  ASSERT_NE(wallet, nullptr);
  auto* ui = run.eng.Find<engine::ui::UiSystem>();
  for (const char* field : {"_moneyText", "_stonesText"}) {
    auto* ref = host::FieldPtr<host::Ref<host::TextLabel>>(*wallet, field);
    ASSERT_NE(ref, nullptr) << field;
    auto* label = dynamic_cast<engine::ui::ScreenText*>(ref->Get());
    ASSERT_NE(label, nullptr) << field << " is not a screen label";
    const engine::ui::Rect rect = ui->RectOf(*label);
    int dark = 0, light = 0;
    for (int y = std::max(0, kH - static_cast<int>(rect.y1)); y < std::min(kH, kH - static_cast<int>(rect.y0)); ++y)
      for (int x = std::max(0, static_cast<int>(rect.x0)); x < std::min(kW, static_cast<int>(rect.x1)); ++x) {
        const unsigned char* p = img.At(x, y);
        const int lum = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
        dark += lum < 60;
        light += lum > 200;
      }
    EXPECT_GT(dark, 20) << field << " shows no text";
    EXPECT_GT(light, 20) << field << " shows no text";
  }
  // The digger: its body is on screen and drawn in its warm colours there.
  host::SceneObject* body = nullptr;
  for (auto* mr : run.eng.Find<engine::render::RenderModel>()->Renderers())
    if (mr && mr->mesh == "digger" && mr->IsLive()) body = &mr->Object();
  ASSERT_NE(body, nullptr);
  int dx = 0, dy = 0;
  ASSERT_TRUE(run.Project(body->Position() + host::Vec3{0, 0.8f, 0}, kW, kH, dx, dy));
  int warm = 0;
  for (int y = std::max(0, dy - 40); y < std::min(kH, dy + 40); ++y)
    for (int x = std::max(0, dx - 40); x < std::min(kW, dx + 40); ++x) {
      const unsigned char* p = img.At(x, y);
      warm += p[0] > 150 && p[2] < 110 && p[0] > p[1] + 40;
    }
  EXPECT_GT(warm, 40) << "no digger around " << dx << "," << dy;
  // Islands: the one the digger stands on, at least, is in view.
  int islandsInView = 0;
  run.eng.CurrentScene().ForEach([&](host::SceneObject& o) {
    for (host::Component* c : o.Components()) {
      int x = 0, y = 0;
      if (c->TypeName() == "Island" && o.ActiveInScene() && run.Project(o.Position(), kW, kH, x, y)) ++islandsInView;
    }
  });
  EXPECT_GE(islandsInView, 1);
}

// Draw calls do not grow with the number of pieces: pieces of one mesh and material are
// drawn in one instanced call.
TEST_F(WindowedGame, ManyPiecesCostNoMoreDrawCallsThanAFew) {
  if (!CanShow()) GTEST_SKIP() << "no display and no xvfb-run";
  auto drawCalls = [&](int pieces) {
    std::ostringstream json;
    json << R"({"objects":[{"name":"Camera","position":[0,12,-14],"rotation":[40,0,0],)"
         << R"("components":[{"type":"Camera"}]},{"name":"Pieces","children":[)";
    for (int i = 0; i < pieces; ++i) {
      json << (i ? "," : "") << R"({"name":"P)" << i << R"(","position":[)" << (i % 40) * 0.5 - 10 << ",0,"
           << (i / 40) * 0.5 - 5 << R"(],"scale":[0.4,0.4,0.4],"components":[{"type":"MeshRenderer","mesh":"box",)"
           << R"("material":"ground","color":[0.7,0.5,0.3,1]},{"type":"MeshRenderer","mesh":"stone"}]})";
    }
    json << "]}]}";
    const std::string scene = tmp_ + "/pieces_" + std::to_string(pieces) + ".json";
    std::ofstream(scene) << json.str();
    const RunResult r = Game("--scene " + Quote(scene) + " --size 320x240 --screenshot " + Quote(tmp_ + "/p.png") +
                             " --frames 2");
    EXPECT_EQ(r.code, 0) << r.output;
    const size_t at = r.output.find(" draw calls");
    if (at == std::string::npos) return -1;
    size_t from = r.output.rfind(", ", at);
    return std::stoi(r.output.substr(from + 2, at - from - 2));
  };
  const int few = drawCalls(4);
  const int many = drawCalls(1200);
  EXPECT_GT(few, 0);
  EXPECT_EQ(few, many);
}

TEST_F(WindowedGame, BadCommandLinesAreRefusedClearly) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"--frames 10", 2, "--frames goes with --screenshot"},
      {"--bogus", 2, "unknown option --bogus"},
      {"--frames", 2, "--frames needs"},
      {"--screenshot x.png --frames 0", 2, "--frames needs a whole number"},
      {"--size 12by7", 2, "--size needs WIDTHxHEIGHT"},
      {"--scene /nonexistent/world.json", 2, "/nonexistent/world.json"},
  };
  for (const Case& c : cases) {
    const RunResult r = Execute(Quote(binary_) + " --store " + Quote(tmp_ + "/p.db") + " " + c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
    EXPECT_EQ(r.output.find("\n"), r.output.size() - 1) << "one line: " << r.output;
  }
  const RunResult help = Execute(Quote(binary_) + " --help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("--screenshot FILE"), std::string::npos);
}

TEST_F(WindowedGame, WithoutADisplayItSaysSoInsteadOfCrashing) {
  const RunResult r = Execute("env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(binary_) + " --store " + Quote(tmp_ + "/p.db") +
                        " --screenshot " + Quote(tmp_ + "/none.png") + " --frames 1");
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("cannot open a window"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("xvfb-run"), std::string::npos) << r.output;
  EXPECT_NE(access((tmp_ + "/none.png").c_str(), F_OK), 0);
}

}  // namespace
