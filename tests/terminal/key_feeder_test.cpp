// Flow control from the front end's queue into the BIOS key buffer (the machine's own
// 15-word keyboard), and port 0x60's make and break codes with and without releases reported
// by the terminal.
#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.hpp"
#include "platform/terminal/key_feeder.hpp"

namespace pc::terminal {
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

InputEvent key(uint16_t word) { return {InputEvent::Kind::key, word, static_cast<uint8_t>(word >> 8), 0}; }

TEST(KeyFeeder, LongPasteLosesNothingAndKeepsOrder) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  std::vector<uint16_t> typed;
  for (int i = 0; i < 400; ++i) {
    const uint16_t word = static_cast<uint16_t>(0x1E00 | (0x20 + i % 90));
    typed.push_back(word);
    feeder.push(key(word));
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
  for (int i = 0; i < 20; ++i) feeder.push(key(0x1E61));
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
  ASSERT_TRUE(feeder.next_release().has_value());
  EXPECT_EQ(*feeder.next_release(), 1000 + KeyFeeder::synthetic_hold);

  EXPECT_FALSE(feeder.pump(1000 + KeyFeeder::synthetic_hold - 1, sink));
  EXPECT_EQ(sink.keyboard.scan_code(), 0x01);
  EXPECT_TRUE(feeder.pump(1000 + KeyFeeder::synthetic_hold, sink));
  EXPECT_EQ(sink.keyboard.scan_code(), 0x81);
  EXPECT_FALSE(feeder.next_release().has_value());
  EXPECT_EQ(sink.keyboard.take(), 0x011B);  // the keystroke itself stays in the buffer
}

TEST(KeyFeeder, NextKeyEndsTheHold) {
  KeyFeeder feeder;
  RecordingKeyboard sink;
  feeder.push(key(0x011B));
  feeder.pump(0, sink);
  feeder.push(key(0x1E61));
  feeder.pump(100, sink);
  EXPECT_EQ(sink.scan_codes, (std::vector<uint8_t>{0x01, 0x81, 0x1E}));
  EXPECT_EQ(*feeder.next_release(), 100 + KeyFeeder::synthetic_hold);
}

TEST(KeyFeeder, KittyReleasesComeFromTheTerminalInOrder) {
  KeyFeeder feeder;
  feeder.set_terminal_reports_releases(true);
  RecordingKeyboard sink;
  // Fill the buffer so the Esc and its release must wait behind the other keys.
  InputEvent a = key(0x1E61), esc = key(0x011B);
  a.from_sequence = esc.from_sequence = true;
  for (int i = 0; i < 15; ++i) feeder.push(a);
  feeder.push(esc);
  feeder.push({InputEvent::Kind::key_release, 0, 0x01, 0, true});
  feeder.pump(0, sink);
  EXPECT_EQ(sink.keyboard.scan_code(), 0x1E);
  EXPECT_FALSE(feeder.next_release().has_value());  // no made-up release
  sink.keyboard.take();
  feeder.pump(10, sink);
  EXPECT_EQ(feeder.waiting(), 0u);
  EXPECT_EQ(sink.scan_codes.back(), 0x81);
  EXPECT_EQ(sink.scan_codes[sink.scan_codes.size() - 2], 0x01);
}

TEST(KeyFeeder, PlainBytesGetAMadeUpReleaseEvenWithKitty) {
  // A pasted Esc byte has no release to come, so it must not read as held for ever.
  KeyFeeder feeder;
  feeder.set_terminal_reports_releases(true);
  RecordingKeyboard sink;
  feeder.push(key(0x011B));
  feeder.pump(0, sink);
  ASSERT_TRUE(feeder.next_release().has_value());
  feeder.pump(KeyFeeder::synthetic_hold, sink);
  EXPECT_EQ(sink.keyboard.scan_code(), 0x81);
}

TEST(KeyFeeder, QueryAnswersAreNoKeystrokes) {
  KeyFeeder feeder;
  feeder.push({InputEvent::Kind::device_attributes, 0, 0, 62});
  feeder.push({InputEvent::Kind::kitty_flags_report, 0, 0, 1});
  EXPECT_EQ(feeder.waiting(), 0u);
}

}  // namespace
}  // namespace pc::terminal
