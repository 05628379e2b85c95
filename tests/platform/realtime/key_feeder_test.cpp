// Flow control from the front end's queue into the BIOS key buffer (the machine's own
// 15-word keyboard), and port 0x60's make and break codes with and without releases reported
// by the terminal.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/keyboard.hpp"
#include "platform/realtime/key_feeder.hpp"

namespace pc::realtime {
namespace {

// The machine's keyboard, with every value port 0x60 took recorded.
class RecordingKeyboard : public KeySink {
 public:
  std::size_t room() const override { return static_cast<std::size_t>(keyboard.room()); }
  void put(uint16_t word) override { ASSERT_TRUE(keyboard.put(word)); }
  void set_scan_code(uint8_t code) override {
    keyboard.set_scan_code(code);
    scan_codes.push_back(code);
  }
  Keyboard keyboard;
  std::vector<uint8_t> scan_codes;
};

InputEvent key(uint16_t word) {
  return {InputEvent::Kind::key, word, static_cast<uint8_t>(word >> 8), 0};
}
InputEvent pasted(uint16_t word) {
  InputEvent event = key(word);
  event.pasted = true;
  return event;
}
InputEvent kitty(InputEvent event) {
  event.from_sequence = true;
  return event;
}
InputEvent kitty_release(uint8_t scan) { return {InputEvent::Kind::key_release, 0, scan, 0, true}; }

TEST(KeyFeeder, LongPasteLosesNothingAndKeepsOrder) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  std::vector<uint16_t> typed;
  for (int i = 0; i < 400; ++i) {
    const uint16_t word = static_cast<uint16_t>(0x1E00 | (0x20 + i % 90));
    typed.push_back(word);
    feeder.push(pasted(word));
  }
  std::vector<uint16_t> read;
  MachineTime now = 0;
  while (read.size() < typed.size()) {
    feeder.pump(now, sink);
    ASSERT_LE(sink.keyboard.room(), Keyboard::buffer_words);
    // The program reads a few keys a frame; the buffer is never overfilled meanwhile.
    for (int i = 0; i < 3 && !sink.keyboard.empty(); ++i) read.push_back(sink.keyboard.take());
    now += 14318180 / 70;
    ASSERT_LT(now, 14318180ull * 60) << "stalled with " << feeder.waiting() << " waiting";
  }
  EXPECT_EQ(read, typed);
  EXPECT_EQ(feeder.waiting(), 0u);
}

TEST(KeyFeeder, FullBufferHoldsKeysBack) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  for (int i = 0; i < 20; ++i) feeder.push(pasted(0x1E61));
  feeder.pump(0, sink);
  EXPECT_EQ(sink.keyboard.room(), 0);
  EXPECT_EQ(feeder.waiting(), 5u);
  sink.keyboard.take();
  sink.keyboard.take();
  feeder.pump(1, sink);
  EXPECT_EQ(sink.keyboard.room(), 0);
  EXPECT_EQ(feeder.waiting(), 3u);
}

TEST(KeyFeeder, WithoutReleasesAKeyReadsAsHeldForAKeyPress) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  feeder.push(key(0x011B));
  EXPECT_TRUE(feeder.pump(1000, sink));
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  ASSERT_TRUE(feeder.next_due().has_value());
  EXPECT_EQ(*feeder.next_due(), 1000 + KeyFeeder::synthetic_hold);

  EXPECT_FALSE(feeder.pump(1000 + KeyFeeder::synthetic_hold - 1, sink));
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  EXPECT_TRUE(feeder.pump(1000 + KeyFeeder::synthetic_hold, sink));
  EXPECT_EQ(sink.keyboard.scan_code(), 0x81);
  EXPECT_FALSE(feeder.next_due().has_value());
  EXPECT_EQ(sink.keyboard.take(), 0x011B);  // the keystroke itself stays in the buffer
}

TEST(KeyFeeder, NextKeyEndsTheHoldOnceTheMakeHasShownAFrame) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  feeder.push(key(0x011B));
  feeder.pump(0, sink);
  feeder.push(key(0x1E61));
  EXPECT_FALSE(feeder.pump(100, sink));
  EXPECT_EQ(*feeder.next_due(), KeyFeeder::make_hold);
  EXPECT_TRUE(feeder.pump(KeyFeeder::make_hold, sink));
  EXPECT_EQ(sink.scan_codes, (std::vector<uint8_t>{0x01, 0x81, 0x1E}));
  EXPECT_EQ(*feeder.next_due(), KeyFeeder::make_hold + KeyFeeder::synthetic_hold);
}

TEST(KeyFeeder, PressAndReleaseInOneReadShowTheMakeForAWholeFrame) {
  // A slow link hands over Esc's press and release together; a program that looks at port
  // 0x60 once a frame, at any moment of the frame, must still see Esc down.
  const MachineTime frame = crt_time_of_dot(crt_dots_per_frame);
  ASSERT_GE(KeyFeeder::make_hold, frame);
  ASSERT_LT(KeyFeeder::make_hold, frame + 2);
  struct Arrival {
    const char* name;
    std::vector<InputEvent> events;
  };
  // clang-format off
  const Arrival arrivals[] = {
      {.name = "kitty press and release", .events = {kitty(key(0x011B)), kitty_release(0x01)}},
      {.name = "Esc and the next key", .events = {key(0x011B), key(0x1E61)}},
      {.name = "kitty press, release and the next key",
       .events = {kitty(key(0x011B)), kitty_release(0x01), kitty(key(0x1E61))}},
  };
  // clang-format on
  for (const Arrival& arrival : arrivals) {
    SCOPED_TRACE(arrival.name);
    KeyFeeder feeder;
    feeder.set_releases_reported(true);
    RecordingKeyboard sink;
    const MachineTime read_at = 5000;
    for (const InputEvent& event : arrival.events) feeder.push(event);
    // The host pumps when the bytes come and again whenever the feeder says it is due.
    std::vector<std::pair<MachineTime, uint8_t>> port;  // port 0x60 from each time on
    MachineTime now = read_at;
    for (int step = 0; step < 10; ++step) {
      const std::size_t before = sink.scan_codes.size();
      feeder.pump(now, sink);
      for (std::size_t i = before; i < sink.scan_codes.size(); ++i)
        port.emplace_back(now, sink.scan_codes[i]);
      if (!feeder.next_due()) break;
      now = *feeder.next_due();
    }
    ASSERT_GE(port.size(), 2u);
    EXPECT_EQ(port[0], std::make_pair(read_at, uint8_t{0x01}));
    // Esc's make holds for the whole frame after it went down: a poll at any phase sees it.
    EXPECT_GE(port[1].first - port[0].first, frame);
    EXPECT_EQ(feeder.waiting(), 0u);
    EXPECT_EQ(sink.keyboard.take(), 0x011B);
  }
}

TEST(KeyFeeder, PastedKeysAreNotHeldButTypedOnesWaitForAHeldMake) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  for (int i = 0; i < 5; ++i) feeder.push(pasted(0x1E61));
  feeder.pump(0, sink);
  EXPECT_EQ(feeder.waiting(), 0u);  // all five at once
  feeder.push(key(0x011B));
  feeder.push(pasted(0x3062));
  feeder.pump(1, sink);
  EXPECT_EQ(feeder.waiting(), 1u);  // the paste goes on only once Esc has shown a frame
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  feeder.pump(1 + KeyFeeder::make_hold, sink);
  EXPECT_EQ(feeder.waiting(), 0u);
  EXPECT_EQ(sink.keyboard.scan_code(), 0x30);
}

TEST(KeyFeeder, KittyReleasesComeFromTheTerminalInOrder) {
  KeyFeeder feeder;
  feeder.set_releases_reported(true);
  RecordingKeyboard sink;
  // Fill the buffer so the Esc and its release must wait behind the other keys.
  for (int i = 0; i < 15; ++i) feeder.push(pasted(0x1E61));
  feeder.push(kitty(key(0x011B)));
  feeder.push(kitty_release(0x01));
  feeder.pump(0, sink);
  // The Esc is on the port at once, as on the PC, though its word waits behind the others.
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  ASSERT_TRUE(feeder.next_due().has_value());
  EXPECT_EQ(*feeder.next_due(), KeyFeeder::make_hold);  // the hold, not a made-up release
  sink.keyboard.take();
  feeder.pump(10, sink);
  EXPECT_EQ(feeder.waiting(), 1u);  // the Esc's word is in; its release waits out the hold
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  feeder.pump(KeyFeeder::make_hold, sink);
  EXPECT_EQ(feeder.waiting(), 0u);
  EXPECT_EQ(sink.scan_codes.back(), 0x81);
  EXPECT_EQ(sink.scan_codes[sink.scan_codes.size() - 2], 0x01);
  EXPECT_FALSE(feeder.next_due().has_value());  // no made-up release for the Esc
}

TEST(KeyFeeder, PlainBytesGetAMadeUpReleaseEvenWithKitty) {
  // A pasted Esc byte has no release to come, so it must not read as held for ever.
  KeyFeeder feeder;
  feeder.set_releases_reported(true);
  RecordingKeyboard sink;
  feeder.push(key(0x011B));
  feeder.pump(0, sink);
  ASSERT_TRUE(feeder.next_due().has_value());
  feeder.pump(KeyFeeder::synthetic_hold, sink);
  EXPECT_EQ(sink.keyboard.scan_code(), 0x81);
}

TEST(KeyFeeder, EscBehindABacklogIsOnThePortAtOnceAndTheKeysKeepTheirOrder) {
  // 2,000 typed keys wait for the program when Esc comes: its make code shows on port 0x60
  // at once, as on the PC, while the keys before it still reach the buffer first, in order,
  // without touching the port; the key after it is an ordinary key again.
  const struct {
    const char* name;
    bool kitty;
  } cases[] = {{.name = "plain bytes", .kitty = false}, {.name = "kitty", .kitty = true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyFeeder feeder;
    feeder.set_releases_reported(c.kitty);
    RecordingKeyboard sink;
    std::vector<uint16_t> typed;
    for (int i = 0; i < 2000; ++i) {
      typed.push_back(0x1E61);
      feeder.push(c.kitty ? kitty(key(0x1E61)) : key(0x1E61));
      if (c.kitty) feeder.push(kitty_release(0x1E));
    }
    for (const uint16_t word : {0x011B, 0x3062}) {
      typed.push_back(word);
      feeder.push(c.kitty ? kitty(key(word)) : key(word));
      if (c.kitty) feeder.push(kitty_release(static_cast<uint8_t>(word >> 8)));
    }
    constexpr MachineTime frame = 14318180 / 70;
    feeder.pump(0, sink);
    ASSERT_FALSE(sink.scan_codes.empty());
    EXPECT_EQ(sink.scan_codes.front(), 0x01);
    EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
    std::vector<uint16_t> read;
    MachineTime now = 0;
    while (read.size() < typed.size()) {
      // The program reads the whole buffer each frame; until it reaches the Esc's word the
      // port reads the Esc, pressed or (without releases reported) let go a key press later.
      while (!sink.keyboard.empty()) read.push_back(sink.keyboard.take());
      if (read.size() < 2001) {
        ASSERT_EQ(sink.keyboard.scan_code() & 0x7F, 0x01) << "after " << read.size() << " keys";
        if (now < KeyFeeder::synthetic_hold) {
          ASSERT_EQ(sink.keyboard.scan_code(), 0x01);
        }
      }
      now += frame;
      feeder.pump(now, sink);
      ASSERT_LT(now, 14318180ull * 60) << "stalled with " << feeder.waiting() << " waiting";
    }
    EXPECT_EQ(read, typed);
    // The port's story: the Esc down, the Esc up, then the key after it down.
    const std::vector<uint8_t> expected = {0x01, 0x81, 0x30};
    ASSERT_GE(sink.scan_codes.size(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(sink.scan_codes.begin(), sink.scan_codes.begin() + 3), expected);
  }
}

TEST(KeyFeeder, QueryAnswersAreNoKeystrokes) {
  KeyFeeder feeder;
  feeder.push({InputEvent::Kind::device_attributes, 0, 0, 62});
  feeder.push({InputEvent::Kind::kitty_flags_report, 0, 0, 1});
  EXPECT_EQ(feeder.waiting(), 0u);
}

}  // namespace
}  // namespace pc::realtime
