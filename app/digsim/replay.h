#pragma once
// digsim --replay: plays a recording (digger --record, the page's ?record) from the store
// content, seed, screen and scene it holds, and prints the state it ends in.
#include <cstdint>
#include <optional>
#include <string>

namespace digsim {

struct ReplayOptions {
  std::string file;
  std::string store;         // a new or empty store file; empty: an in-memory store
  std::optional<uint64_t> until;  // stop once this many frames have run
};

// The exit status: 0 when it ran (and matched the recorded end state, when the recording has
// one), 1 when the replay ended elsewhere than the recording, 2 for a file that cannot be
// replayed (one line on standard error).
int RunReplay(const ReplayOptions& options);

}  // namespace digsim
