#pragma once
// The name of this build in recordings: a digest of every source and embedded scene it was
// built from (cmake/build_id.cmake), the same for the desktop, digsim and the web build of
// one tree.
namespace engine::record {
const char* BuildId();
}  // namespace engine::record
