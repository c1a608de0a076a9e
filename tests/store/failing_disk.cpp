/*
 * Puts a SQLite file system in front of the default one and passes file calls through to it,
 * except that writes are refused while the full flag is set. The constructor copies the real file
 * system, swaps in its own open and last-error functions and registers the copy as default; files
 * opened from then on carry the forwarding method table. The flag, the counter and both file
 * systems are globals shared by every open file, so only one FailingDisk may live at a time.
 */
#include "tests/store/failing_disk.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
bool g_full = false;
int g_failed = 0;

// Our file: SQLite's own file of the real file system follows it in the same allocation.
struct File {
  // Must stay the first member: SQLite passes a sqlite3_file*, which is cast back to File*.
  sqlite3_file base;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Real(); }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), buf, n, at); }
// Refuses before the real file is touched, so its old contents stay. The counter counts SQLite's
// write calls, not the store's values.
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  if (g_full) {
    ++g_failed;
    return SQLITE_FULL;
  }
  return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), at, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// Version 3 tells SQLite that the table extends through the shared-memory calls, which a
// write-ahead log uses, to xFetch and xUnfetch.
const sqlite3_io_methods kMethods = {3,        Close,     Read,      Write,    Truncate,   Sync,
                                     FileSize, Lock,      Unlock,    CheckReservedLock, FileControl,
                                     SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier,
                                     ShmUnmap, Fetch,     Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<File*>(f);
  file->base.pMethods = nullptr;
  const int rc = g_real->xOpen(g_real, name, file->Real(), flags, outFlags);
  // SQLite calls xClose after an open, even a failed one, only if pMethods is set. Mirroring the
  // real file's state closes it exactly when it needs closing.
  if (file->Real()->pMethods) file->base.pMethods = &kMethods;
  return rc;
}

// The system error SQLite reports with a failure: a full disk's.
int LastError(sqlite3_vfs*, int n, char* text) {
  if (g_full) {
    if (n > 0 && text) std::strncpy(text, std::strerror(ENOSPC), static_cast<size_t>(n) - 1);
    return ENOSPC;
  }
  return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, text) : 0;
}

}  // namespace

FailingDisk::FailingDisk() {
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.zName = "failing-disk";
  // SQLite allocates szOsFile bytes per file, so this must cover File plus the real file placed
  // behind it.
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
  g_vfs.xOpen = Open;
  g_vfs.xGetLastError = LastError;
  g_vfs.pNext = nullptr;
  g_full = false;
  g_failed = 0;
  sqlite3_vfs_register(&g_vfs, 1);
}

FailingDisk::~FailingDisk() {
  sqlite3_vfs_unregister(&g_vfs);
  // Registering an already known file system again with the default flag simply makes it the
  // default once more.
  sqlite3_vfs_register(g_real, 1);
}

// Write reads the flag on each call, so a change also affects files that are already open.
void FailingDisk::SetFull(bool full) { g_full = full; }
int FailingDisk::FailedWrites() const { return g_failed; }
