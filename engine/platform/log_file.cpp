/*
 * Makes the log's folder, empties the file and writes entries to it. A LogFile exists only once
 * its file is open, so Write and the destructor needn't check.
 */
#include "engine/platform/log_file.h"

#include <cerrno>
#include <cstring>

#include "engine/platform/paths.h"

namespace engine::platform {

std::unique_ptr<LogFile> LogFile::Open(const std::string& path, std::string* error) {
  const std::string dir = ParentDir(path);
  // A bare file name has no folder to make.
  if (!dir.empty() && !EnsureDir(dir, error)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (error) *error = "cannot write the log file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<LogFile>(new LogFile(f, path));
}

LogFile::~LogFile() { std::fclose(file_); }

void LogFile::Write(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
}

}  // namespace engine::platform
