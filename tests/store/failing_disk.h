#pragma once
// A disk that can fill up on demand: a SQLite file system over the system's own one whose
// writes fail as they do on a full disk (SQLITE_FULL, errno ENOSPC) while `full` is set.
// While a FailingDisk lives it is SQLite's default, so a store opened then writes through it.
struct sqlite3_vfs;

class FailingDisk {
 public:
  FailingDisk();
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  void SetFull(bool full);
  int FailedWrites() const;  // writes refused so far
};
