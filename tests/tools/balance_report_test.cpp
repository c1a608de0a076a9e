// tools/balance_report.py on a short run: it writes a picture that is not blank and a page
// with it, and the first-sale times it reports are the ones digsim prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/run_digsim.h"
#include "tests/support/temp_dir.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Debian's python3, which has python3-matplotlib, even where another python3 comes first.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// status is the exit code of the shell that ran the command; it is -1 when the command could not
// be started or the shell was ended by a signal.
struct Output {
  int status = -1;
  std::string out;
};

// popen captures standard output only, so a caller that wants standard error has to redirect it in
// the command itself.
Output RunCommand(const std::string& command) {
  Output r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the command to end and gives a wait status, not an exit code, hence the
  // macros.
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(BalanceReport, AShortRunDrawsAPictureWhoseFirstSaleIsWhatDigsimPrints) {
  TempDir dir;
  const std::string png = dir.File("report.png");
  // Progress goes to its own file, which keeps it out of report.out, where the figures are looked
  // up below.
  const Output report = RunCommand(Python() + " tools/balance_report.py --seconds 120 --seeds 2 --every 5 --out " + png +
                            " --digsim " + DIGGER_BINARY_DIR + "/digsim 2>" + dir.File("progress.txt"));
  ASSERT_EQ(report.status, 0) << report.out << ReadBytes(dir.File("progress.txt"));
  EXPECT_NE(ReadBytes(dir.File("progress.txt")).find("seed 2/2"), std::string::npos) << "no progress shown";

  int w = 0, h = 0, n = 0;
  // The last argument asks for three bytes a pixel whatever the file holds, so the loop can step
  // by 3; n still tells the file's own channel count.
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr) << "no PNG written";
  std::set<int> colours;
  size_t inked = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = pixels + 3 * i;
    colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    // White adds up to 765, so a sum under 600 counts as ink; a light grey of 220 adds up to 660
    // and does not.
    inked += p[0] + p[1] + p[2] < 600;
  }
  stbi_image_free(pixels);
  EXPECT_GT(colours.size(), 20u) << "a picture of few colours";
  // At least one pixel in a hundred must be inked.
  EXPECT_GT(inked, static_cast<size_t>(w) * h / 100) << "a blank picture";
  const std::string page = ReadBytes(dir.File("report.html"));
  EXPECT_NE(page.find("report.png"), std::string::npos);
  EXPECT_NE(page.find("first sale"), std::string::npos);

  // The report's last line: {"world":..,"firstSale":[seed 1, seed 2],..}.
  const nlohmann::json figures = nlohmann::json::parse(report.out.substr(report.out.rfind('{')));
  for (int seed = 1; seed <= 2; ++seed) {
    // Same length, interval and seed as the report used, so the two runs can be compared.
    const DigsimResult run = RunDigsim({"--default-world", "--memory-store", "--autoplay", "--seconds", "120", "--seed",
                                        std::to_string(seed), "--report-every", "5"});
    ASSERT_EQ(run.status, 0) << run.err;
    // -1 means no sale seen yet; once it is set, later sales no longer match the condition.
    double firstSale = -1;
    for (const nlohmann::json& line : run.With("autoplay"))
      if (line["autoplay"]["kind"] == "sale" && firstSale < 0) firstSale = line["autoplay"]["time"].get<double>();
    ASSERT_GT(firstSale, 0) << "no sale in 120 s";
    // Seeds count from 1 and the array from 0. The times must be equal, not just close.
    EXPECT_EQ(figures["firstSale"][seed - 1].get<double>(), firstSale);
  }
}

}  // namespace
