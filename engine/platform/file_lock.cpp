#include "engine/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine::platform {

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
  fd_ = -1;
}

FileLock::Result FileLock::TryLock(const std::string& path, std::string* error) {
  Release();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Somebody else's lock file that we may read is still good for locking.
  if (fd < 0 && errno == EACCES) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return Result::Failed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    close(fd);
    if (why == EWOULDBLOCK) return Result::HeldElsewhere;
    if (error) *error = std::strerror(why);
    return Result::Failed;
  }
  fd_ = fd;
  return Result::Taken;
}

}  // namespace engine::platform
