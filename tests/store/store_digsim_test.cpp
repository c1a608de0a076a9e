// digsim on a disk that fills during play: the run goes on, and ends with exit status 1
// and the number of writes that failed. The disk is filled for real: the kernel refuses to
// let digsim's files grow past a size limit (RLIMIT_FSIZE, with SIGXFSZ ignored).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/store/sqlite_store.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// digsim with its files limited to `maxFileBytes` each; standard error captured.
Outcome DigsimWithFileLimit(const std::vector<std::string>& args, rlim_t maxFileBytes) {
  std::vector<std::string> words{std::string(DIGGER_BINARY_DIR) + "/digsim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], 2);
    FILE* devnull = std::fopen("/dev/null", "w");
    if (devnull) dup2(fileno(devnull), 1);
    const rlimit limit{maxFileBytes, maxFileBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  Outcome run;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) run.err.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(DigsimOnAFullDisk, PlaysOnAndEndsWithStatus1AndTheCountOfFailedWrites) {
  TempDir dir;
  const std::string path = dir.File("progress.db");
  const Outcome run = DigsimWithFileLimit(
      {"--default-world", "--store", path, "--autoplay", "--seconds", "120", "--seed", "1"}, 64 * 1024);
  EXPECT_EQ(run.status, 1) << run.err;
  std::smatch m;
  const std::regex said("digsim: progress store " + path + ": ([0-9]+) writes failed \\((.*)\\); ([0-9]+) values? (is|are) not saved\n");
  ASSERT_TRUE(std::regex_search(run.err, m, said)) << run.err;
  EXPECT_GT(std::stoi(m[1]), 100) << "two minutes of play write many times once the file is full";
  EXPECT_NE(m[2].str().find("size limit"), std::string::npos) << m[2];

  // What did reach the file is a sound store of ours.
  std::string error;
  auto store = engine::SqliteStore::Open(path, &error);
  ASSERT_NE(store, nullptr) << error;
  EXPECT_TRUE(store->Contains("CurrentShovelLevel"));
}

TEST(DigsimOnAFullDisk, AStoreThatSavesEverythingEndsWithStatus0) {
  TempDir dir;
  const Outcome run = DigsimWithFileLimit(
      {"--default-world", "--store", dir.File("progress.db"), "--autoplay", "--seconds", "20", "--seed", "1"},
      RLIM_INFINITY);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
