#pragma once
// Reading a recording (session_recorder.h) back: its header checked field by field, and its
// steps as a digsim script. A recording that stops short (the game was killed) is read up to
// its last whole line. A recording is outside input: the scene it names must be one compiled
// into the program or travel inside it as text (never a path to open), and its store content
// is a list of keys and values only.
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/record/session_recorder.h"

namespace engine::record {

class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Recording {
  std::string build;
  SessionStart start;
  int width = 0, height = 0;  // the screen the scene was loaded on
  // Every whole step, the header first, as a JSON array with each step on the line it had in
  // the file (so a script error's line is the file's line).
  std::string script;
  bool complete = false;  // ended with its closing bracket
  bool cutShort = false;  // its last line was cut off and is left out
};

// Throws RecordingError with one line naming `source` and what is wrong. A recording made by
// another build is refused: the same inputs would not give the same game.
Recording ReadRecording(std::string_view text, const std::string& source);

}  // namespace engine::record
