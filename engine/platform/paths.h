#pragma once
// Where the game keeps its files on this platform, and the few file-system calls the engine
// needs. Everything platform-specific about paths lives here.
#include <string>

namespace engine::platform {

// The folder for the game's persisted data: $XDG_DATA_HOME/digger, or ~/.local/share/digger
// when XDG_DATA_HOME is unset, empty or not an absolute path. Empty when neither it nor
// HOME can be found.
std::string UserDataDir();

// The default progress store file, UserDataDir()/progress.db.
std::string DefaultStorePath();

// The folder part of a file path ("" for a bare file name).
std::string ParentDir(const std::string& path);

// path with name appended, with one separator between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// Creates the folder and its missing parents. False (with a reason in *error) when it
// cannot be created or a non-folder is in the way.
bool EnsureDir(const std::string& dir, std::string* error);

// True when this process may create and change files in the folder.
bool CanWriteFolder(const std::string& dir);

// Why writing files in the folder may be failing when the system gave no reason: "no space
// left on the disk", "the file size limit of this program is reached", or "" when neither
// shows.
std::string WriteTrouble(const std::string& dir);

enum class FileState { Missing, Empty, NonEmpty, NotAFile };
FileState StatFile(const std::string& path);

// Reads the first `count` bytes of a file; fewer when it is shorter, empty on failure.
std::string ReadPrefix(const std::string& path, size_t count);

// Reads a whole file. False with a reason in *error when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out, std::string* error);

}  // namespace engine::platform
