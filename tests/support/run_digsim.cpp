/*
 * Runs the digsim binary as a child process whose output goes to temporary files, then turns what
 * it wrote into a DigsimResult. RunDigsim fills in status, out and err; JsonLines parses out
 * afresh on each call, and With filters those objects by key. When no child could be started,
 * status stays -1 and err says why, so callers check status before they read lines.
 */
#include "tests/support/run_digsim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

namespace {

std::string ReadAll(FILE* f) {
  std::string text;
  // The child wrote through a copy of this descriptor and so moved the shared file offset; without
  // the rewind reading would begin at the end.
  std::rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

std::vector<nlohmann::json> DigsimResult::JsonLines() const {
  std::vector<nlohmann::json> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // The false turns exceptions off: bad text comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded())
      ADD_FAILURE() << "digsim printed a line that is not JSON: " << line;
    else
      lines.push_back(std::move(j));
  }
  return lines;
}

std::vector<nlohmann::json> DigsimResult::With(const std::string& key) const {
  std::vector<nlohmann::json> picked;
  for (nlohmann::json& l : JsonLines())
    if (l.contains(key)) picked.push_back(std::move(l));
  return picked;
}

DigsimResult RunDigsim(const std::vector<std::string>& args) {
  DigsimResult r;
  const std::string binary = std::string(DIGGER_BINARY_DIR) + "/digsim";
  if (access(binary.c_str(), X_OK) != 0) {
    r.err = "digsim is not built at " + binary + "\n";
    return r;
  }
  // Everything the child needs is made before it is forked: it only redirects and execs.
  std::vector<std::string> words{binary};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here on.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Files rather than pipes: the child can print any amount without blocking while the parent only
  // waits.
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int in = open("/dev/null", O_RDONLY);
  if (!out || !err || in < 0) {
    r.err = "cannot make the files for digsim's output\n";
  } else {
    const int outFd = fileno(out), errFd = fileno(err);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(outFd, 1);
      dup2(errFd, 2);
      dup2(in, 0);
      execv(argv[0], argv.data());
      static const char kFailed[] = "digsim could not be started\n";
      (void)!write(2, kFailed, sizeof kFailed - 1);
      // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
      // run and flush a second time.
      _exit(127);
    }
    if (pid < 0) {
      r.err = "cannot start digsim\n";
    } else {
      int status = 0;
      pid_t ended;
      do {
        ended = waitpid(pid, &status, 0);
      } while (ended < 0 && errno == EINTR);
      r.out = ReadAll(out);
      r.err = ReadAll(err);
      if (ended == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else
        r.err += "lost track of digsim\n";
    }
  }
  if (in >= 0) close(in);
  if (out) std::fclose(out);
  if (err) std::fclose(err);
  return r;
}
