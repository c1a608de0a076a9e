#pragma once
// Storage for components and scene objects' component lists, and the Bullet bodies,
// shapes and proxies the physics world makes for them, cut from blocks of a page by size
// instead of taken one by one from the heap. Once a big world has loaded, the heap is full of holes of every
// size spread over a hundred megabytes and more; copies made in play (a burst of stones)
// would land one part here, another there, so a frame that moves a thousand of them touches
// several thousand memory pages and waits on the address translation of most. Cut from
// blocks, things of one size made one after another lie side by side, whatever the world
// left behind in the heap.
//
// Freed storage is kept for the next thing of its size and blocks are never given back: the
// high-water mark of objects and components stays taken, as a world's objects usually do.
// One thread only, as the scene. Sanitized builds take everything from the heap, so misuse
// of freed objects is still caught there.
#include <cstddef>

namespace engine::object_storage {

// Whether everything is taken from the heap (a sanitized build).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kFromHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kFromHeap = true;
#else
inline constexpr bool kFromHeap = false;
#endif
#else
inline constexpr bool kFromHeap = false;
#endif

// `size` bytes aligned for any fundamental type; Give takes them back with the same size.
void* Take(std::size_t size);
void Give(void* p, std::size_t size) noexcept;

}  // namespace engine::object_storage
