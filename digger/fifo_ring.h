#pragma once
// A first-in first-out queue over one buffer that only grows when it is full, so a queue
// filled once at start never allocates again.
#include <cstddef>
#include <vector>

namespace game {

template <class T>
class FifoRing {
 public:
  bool Empty() const { return count_ == 0; }
  size_t Size() const { return count_; }
  void PushBack(const T& value) {
    if (count_ == buffer_.size()) Grow();
    buffer_[(head_ + count_) % buffer_.size()] = value;
    ++count_;
  }
  // The front entry, removed. Only call when not empty.
  T PopFront() {
    T value = buffer_[head_];
    head_ = (head_ + 1) % buffer_.size();
    --count_;
    return value;
  }
  const T& Front() const { return buffer_[head_]; }

 private:
  void Grow() {
    std::vector<T> next(buffer_.empty() ? 8 : buffer_.size() * 2);
    for (size_t i = 0; i < count_; ++i) next[i] = buffer_[(head_ + i) % buffer_.size()];
    buffer_.swap(next);
    head_ = 0;
  }
  std::vector<T> buffer_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace game
