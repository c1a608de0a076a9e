#pragma once
// What a persisted store tells about itself beyond the game's five operations: whether the
// game's writes are reaching storage, why not, and a way to try again. A store that cannot
// write keeps the game's values (reads see them) and writes them on a retry; the engine
// retries about once a second and shows the player the problem while there is one
// (engine/ui/store_notice.h). Header only: the browser's store implements it too.
#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

class StoreStatus {
 public:
  virtual ~StoreStatus() = default;
  // Writes what could not be written before; nothing happens when everything is saved.
  virtual void Retry() = 0;
  // Empty while every write has reached storage; otherwise why not, short and for the
  // player ("no space left on the disk").
  virtual const std::string& Problem() const = 0;
  // The game's writes that could not be saved when they were made (a later retry may have
  // saved their values since).
  virtual uint64_t FailedWrites() const = 0;
  // Values the game holds that storage does not have yet.
  virtual size_t UnsavedValues() const = 0;
};

}  // namespace engine
