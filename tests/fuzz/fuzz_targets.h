#pragma once
// What the fuzzers feed their bytes to, shared by the libFuzzer programs (tests/fuzz/harness,
// built with DIGGER_FUZZ) and the corpus replay test of every build. Any bytes are accepted:
// an input that is refused with its one-line error is a normal return; anything else that
// goes wrong (an escaping exception, a crash, a sanitizer report) is a fault to fix. Each says
// whether the input was refused or played to its end.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

enum class Outcome { Refused, Played };

// Loads the bytes as a scene file and, when it loads, starts it and plays a few frames with a
// drag across the screen.
Outcome LoadAndRunScene(const uint8_t* data, size_t size);

// Reads the bytes as a digsim script and, when it is accepted, plays it against the economy
// loop scene (content/scenes/economy_loop.json). Frame steps are shortened to keep each run
// quick; what a step does is not changed.
Outcome RunScript(const uint8_t* data, size_t size);

// Reads the bytes with the scene files' JSON document (engine/scenefile/json_doc.h) and with
// nlohmann's parser, and aborts when the two disagree: on whether the text is JSON, on a key
// written twice, or on any value (kind, number bits, string bytes, order of keys). Played
// when the text is JSON.
Outcome CompareJsonReaders(const uint8_t* data, size_t size);

// The folder of the source tree the corpus and scenes are read from.
std::string SourceDir();

}  // namespace fuzz
