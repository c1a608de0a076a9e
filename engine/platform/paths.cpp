/*
 * Works out where the game's data lives and wraps the file checks and reads made around it.
 * UserDataDir and DefaultStorePath answer an empty string when the environment offers no place,
 * which callers have to test for. Elsewhere an empty folder means the current one, so ParentDir,
 * EnsureDir, JoinPath and CanWriteFolder agree on a bare file name.
 */
#include "engine/platform/paths.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace engine::platform {
namespace fs = std::filesystem;

namespace {
// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

std::string UserDataDir() {
  // XDG base directories: a relative XDG_DATA_HOME is invalid and must be ignored.
  std::string base = Env("XDG_DATA_HOME");
  if (base.empty() || base[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) return {};
    base = JoinPath(JoinPath(home, ".local"), "share");
  }
  return JoinPath(base, "digger");
}

std::string DefaultStorePath() {
  std::string dir = UserDataDir();
  if (dir.empty()) return {};
  return JoinPath(dir, "progress.db");
}

std::string ParentDir(const std::string& path) {
  return fs::path(path).parent_path().string();
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool EnsureDir(const std::string& dir, std::string* error) {
  if (dir.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir)) {
    if (error) *error = "cannot create folder " + dir + ": " + (ec ? ec.message() : std::string("not a folder"));
    return false;
  }
  return true;
}

bool CanWriteFolder(const std::string& dir) {
  // Adding a file to a folder needs both rights: write to change its entries, search to reach
  // them.
  return access(dir.empty() ? "." : dir.c_str(), W_OK | X_OK) == 0;
}

std::string WriteTrouble(const std::string& dir) {
  // f_bavail counts blocks of f_frsize bytes open to ordinary users: 15 blocks of 4096 bytes are
  // 61440, below the 65536 limit, while 16 are enough.
  struct statvfs fs;
  // Less room than a few database pages is a full disk for the store.
  if (statvfs(dir.empty() ? "." : dir.c_str(), &fs) == 0 &&
      static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 64 * 1024)
    return "no space left on the disk";
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return "the file size limit of this program is reached";
  return {};
}

FileState StatFile(const std::string& path) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  // A path whose state can't be read at all, not just an absent one, counts as Missing.
  if (ec || st.type() == fs::file_type::not_found) return FileState::Missing;
  if (st.type() != fs::file_type::regular) return FileState::NotAFile;
  auto size = fs::file_size(path, ec);
  if (ec) return FileState::NotAFile;
  return size == 0 ? FileState::Empty : FileState::NonEmpty;
}

std::string ReadPrefix(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string out(count, '\0');
  in.read(out.data(), static_cast<std::streamsize>(count));
  // Asked for 16 bytes of a 10-byte file, read stops early and gcount() is 10, so the padding is
  // cut off.
  out.resize(static_cast<size_t>(in.gcount()));
  return out;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A FIFO with no writer is refused rather than waited on: looked at before it is opened
  // (node's file system, under the web build's digsim, waits in open whatever the flags),
  // opened without waiting, and looked at again once open.
  struct stat st {};
  // A failed stat is let through, leaving open to succeed or give the reason.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return fail(S_ISDIR(st.st_mode) ? "not a regular file (a folder)" : "not a regular file");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(std::strerror(errno));
  // Asks about the descriptor itself, as the path may name another file by now.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    return fail(folder ? "not a regular file (a folder)" : "not a regular file");
  }
  out.clear();
  // Only a first guess: the loop reads until end of file, so a file that grows meanwhile still
  // fits.
  out.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno. `out` then holds what was read so far.
      const std::string why = std::strerror(errno);
      ::close(fd);
      return fail(why);
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace engine::platform
