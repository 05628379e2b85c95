// Stress test of the audio ring buffer, built with ThreadSanitizer: one thread pushes a
// counting sequence in uneven chunks while another pops it in uneven chunks, as the machine
// thread and the audio callback do. Fails on any data race (TSan) and on any lost,
// repeated or reordered item.
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/audio/ring_buffer.hpp"

int main() {
  constexpr uint32_t total = 3'000'000;
  pc::RingBuffer<uint32_t, 1024> ring;
  bool ok = true;

  std::thread producer([&ring] {
    std::vector<uint32_t> chunk(700);
    uint32_t next = 0, lcg = 1;
    while (next < total) {
      lcg = lcg * 1664525u + 1013904223u;
      std::size_t want = 1 + (lcg >> 8) % chunk.size();
      if (want > total - next) want = total - next;
      for (std::size_t i = 0; i < want; ++i) chunk[i] = next + static_cast<uint32_t>(i);
      next += static_cast<uint32_t>(ring.push(std::span<const uint32_t>(chunk.data(), want)));
    }
  });

  std::vector<uint32_t> chunk(513);
  uint32_t expected = 0, lcg = 7;
  while (expected < total) {
    lcg = lcg * 1664525u + 1013904223u;
    std::size_t want = 1 + (lcg >> 8) % chunk.size();
    std::size_t got = (lcg & 0x80) ? ring.pop(std::span<uint32_t>(chunk.data(), want))
                                   : ring.discard(0);
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] != expected) {
        std::fprintf(stderr, "ring buffer: got %u, expected %u\n", chunk[i], expected);
        ok = false;
        expected = chunk[i];
      }
      ++expected;
    }
    if (ring.size() > ring.max_size()) {
      std::fprintf(stderr, "ring buffer: size %zu above capacity\n", ring.size());
      ok = false;
    }
  }
  producer.join();
  if (ring.size() != 0) ok = false;
  std::printf("ring buffer: %u items through, %s\n", expected, ok ? "in order" : "FAILED");
  return ok ? 0 : 1;
}
