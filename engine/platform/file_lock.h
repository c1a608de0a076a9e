#pragma once
// A lock held on a file for as long as this object lives, so that two copies of the game do
// not work on the same progress store at once. An advisory lock (flock) on a lock file of its
// own: the kernel lets it go when the process ends, however it ends.
#include <string>

namespace engine::platform {

class FileLock {
 public:
  enum class Result { Taken, HeldElsewhere, Failed };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock on the file at `path` (created when missing) without waiting. Failed
  // comes with the system's reason in *error.
  Result TryLock(const std::string& path, std::string* error);
  void Release();

 private:
  int fd_ = -1;
};

}  // namespace engine::platform
