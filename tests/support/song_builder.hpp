// Small SongModule builders for the player's tests: a module is described as instruments,
// an order list, patterns of nine track numbers and tracks given as events at rows, and is
// packed into the module's byte layout (skip bytes fill the rows between events).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace song_test {

struct Event {
  uint8_t note = 0;  // 0 = no note, 1..12
  uint8_t octave = 0;
  uint8_t instrument = 0;  // 0 = none, 1..26
  uint8_t effect = 0;
  uint8_t param = 0;
};

// The three bytes of an event.
inline std::array<uint8_t, 3> event_bytes(const Event& e) {
  uint16_t word =
      static_cast<uint16_t>(e.effect | e.instrument << 4 | e.octave << 9 | e.note << 12);
  return {static_cast<uint8_t>(e.param & 0x7F), static_cast<uint8_t>(word & 0xFF),
          static_cast<uint8_t>(word >> 8)};
}

// A track's row data from events by row; empty rows become skip bytes.
inline std::vector<uint8_t> track_rows(const std::map<int, Event>& events) {
  std::vector<uint8_t> out;
  int row = 0;
  for (const auto& [at, event] : events) {
    if (at > row) out.push_back(static_cast<uint8_t>(0x80 | (at - row)));
    for (uint8_t b : event_bytes(event)) out.push_back(b);
    row = at + 1;
  }
  if (row < 64) out.push_back(static_cast<uint8_t>(0x80 | (64 - row)));
  return out;
}

using Instrument = std::array<uint8_t, 11>;

struct SongBuilder {
  std::array<Instrument, 26> instruments{};
  std::vector<uint8_t> order{0};
  std::vector<std::array<uint16_t, 9>> patterns{{}};
  // Track number and raw row data, stored in this order.
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> tracks{{0, {0xC0}}};

  // Pattern p, channel c plays track `number` with these events (the track is added).
  SongBuilder& track(int pattern, int channel, uint16_t number,
                     const std::map<int, Event>& events) {
    if (patterns.size() <= static_cast<size_t>(pattern)) patterns.resize(pattern + 1);
    patterns[pattern][channel] = number;
    tracks.push_back({number, track_rows(events)});
    return *this;
  }
  SongBuilder& instrument(int number, const Instrument& regs) {
    instruments[number - 1] = regs;
    return *this;
  }

  std::vector<uint8_t> build() const {
    std::vector<uint8_t> m(1072, 0);
    for (int i = 0; i < 26; ++i) {
      for (int k = 0; k < 23; ++k) m[48 + 34 * i + k] = 0xFF;
      for (int k = 0; k < 11; ++k) m[71 + 34 * i + k] = instruments[i][k];
    }
    m[932] = static_cast<uint8_t>(order.size());
    m[933] = static_cast<uint8_t>(patterns.size() - 1);
    for (size_t i = 0; i < order.size() && i < 128; ++i) m[934 + i] = order[i];
    const uint8_t signature[10] = {0x3C, 0x6F, 0xEF, 0x51, 0x55, 0xEE, 0x52, 0x6F, 0x52, 0x11};
    for (int k = 0; k < 10; ++k) m[1062 + k] = signature[k];
    for (const auto& pattern : patterns) {
      for (uint16_t t : pattern) {
        m.push_back(t & 0xFF);
        m.push_back(t >> 8);
      }
    }
    m.push_back(tracks.size() & 0xFF);
    m.push_back(tracks.size() >> 8);
    for (const auto& [number, rows] : tracks) {
      m.push_back(number & 0xFF);
      m.push_back(number >> 8);
      m.insert(m.end(), rows.begin(), rows.end());
    }
    return m;
  }
};

// An instrument whose register bytes are easy to tell apart in a write log; byte 10 sets
// the connection (bit 0) as asked. Total levels: modulator 0x4A (KSL 1, level 10), carrier
// 0x94 (KSL 2, level 20).
inline Instrument marked_instrument(bool additive = false) {
  return {0x21,
          0x4A,
          0xF3,
          0x54,
          0x01,
          0x31,
          0x94,
          0xE5,
          0x76,
          0x02,
          static_cast<uint8_t>(0x0C | (additive ? 1 : 0))};
}

}  // namespace song_test
