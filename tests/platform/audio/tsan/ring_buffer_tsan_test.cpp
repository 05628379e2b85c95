// Stress test of the audio ring buffer, built with ThreadSanitizer: one thread pushes a
// counting sequence in uneven chunks while another pops it in uneven chunks, as the machine
// thread and the audio callback do. Fails on any data race (TSan) and on any lost,
// repeated or reordered item. Then the same for the audio feed around it, whose callback
// side may only repeat or skip a few samples at a time.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/audio_feed.hpp"
#include "platform/audio/ring_buffer.hpp"

namespace {

bool feed_stress() {
  auto feed = std::make_unique<pc::AudioFeed>();
  constexpr int total = 2'000'000;
  std::atomic<bool> done{false};
  std::thread machine([&] {
    std::vector<int16_t> chunk;
    for (int next = 0; next < total;) {
      chunk.clear();
      for (int i = 0; i < 994 && next < total; ++i, ++next)
        chunk.push_back(static_cast<int16_t>(1 + next % 30000));
      // Keep ahead of the callback by about the latency, as a machine on the real clock does.
      while (feed->waiting() > 3000) std::this_thread::yield();
      feed->take(chunk);
    }
    done = true;
  });
  bool ok = true;
  std::vector<int16_t> out(512);
  int16_t last = 0;
  while (!done || feed->waiting() > 0) {
    const std::size_t before = feed->waiting();
    feed->fill(out);
    if (done && feed->waiting() == before) break;  // the rest is too little to prime
    for (int16_t s : out) {
      if (s != 0 && last != 0 && (s - last + 30000) % 30000 > 33) {
        std::fprintf(stderr, "audio feed: %d after %d\n", s, last);
        ok = false;
      }
      last = s;  // after silence (an underrun) the feed starts afresh
    }
  }
  machine.join();
  std::printf("audio feed: %llu samples played, %s\n",
              static_cast<unsigned long long>(feed->counts().played), ok ? "in order" : "FAILED");
  return ok;
}

}  // namespace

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
    std::size_t got =
        (lcg & 0x80) ? ring.pop(std::span<uint32_t>(chunk.data(), want)) : ring.discard(0);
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
  if (!feed_stress()) ok = false;
  return ok ? 0 : 1;
}
