// A lock-free ring buffer for one producer thread and one consumer thread: the machine thread
// puts rendered samples in, the audio device's callback takes them out. Each side owns one
// index; the other side only reads it (acquire/release), so neither ever waits.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <span>

namespace pc {

template <typename T, std::size_t capacity>
class RingBuffer {
  static_assert((capacity & (capacity - 1)) == 0, "capacity must be a power of two");

 public:
  // Producer: stores as many of `items` as fit; returns how many.
  std::size_t push(std::span<const T> items) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t n = std::min(items.size(), capacity - (head - tail));
    for (std::size_t i = 0; i < n; ++i) data_[(head + i) & (capacity - 1)] = items[i];
    head_.store(head + n, std::memory_order_release);
    return n;
  }

  // Consumer: takes up to out.size() items; returns how many.
  std::size_t pop(std::span<T> out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(out.size(), head - tail);
    for (std::size_t i = 0; i < n; ++i) out[i] = data_[(tail + i) & (capacity - 1)];
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Consumer: throws away up to `count` items; returns how many.
  std::size_t discard(std::size_t count) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(count, head - tail);
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }

  // Items waiting. Exact for the calling side; the other side may have moved on since.
  std::size_t size() const {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
  }

  static constexpr std::size_t max_size() { return capacity; }

 private:
  std::array<T, capacity> data_{};
  alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer only
  alignas(64) std::atomic<std::size_t> tail_{0};  // written by the consumer only
};

}  // namespace pc
