#pragma once
// The diagnostic log of the windowed game: a plain text file beside the progress store, one
// line per entry, started afresh at each launch so it tells about the last run. The player
// never sees it; a bug report attaches it.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace engine::platform {

class LogFile {
 public:
  // Opens (and empties) the file; nullptr with a reason in *error when it cannot be written.
  static std::unique_ptr<LogFile> Open(const std::string& path, std::string* error);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Appends the line and a newline; written through so a crash keeps what came before.
  void Write(std::string_view line);
  const std::string& Path() const { return path_; }

 private:
  LogFile(std::FILE* f, std::string path) : file_(f), path_(std::move(path)) {}
  std::FILE* file_;
  std::string path_;
};

}  // namespace engine::platform
