// Terminal bytes to PC keystrokes: a table of inputs and the BIOS words they give, each fed
// whole and again one byte at a time (reads can split anywhere), plus the lone Esc timeout,
// kitty key events and the answers to the front end's queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/terminal/input_decoder.hpp"

namespace pc::terminal {

void PrintTo(const InputEvent& e, std::ostream* os) {
  static const char* const kinds[] = {"key", "key_down", "key_release", "kitty_flags_report",
                                      "device_attributes", "sync_update_report"};
  char text[64];
  std::snprintf(text, sizeof text, "%s(word %04X scan %02X value %d)", kinds[static_cast<int>(e.kind)],
                e.word, e.scan, e.value);
  *os << text << (e.from_sequence ? " from a sequence" : "") << (e.pasted ? " pasted" : "");
}

namespace {

using Kind = InputEvent::Kind;

InputEvent key(uint16_t word) { return {Kind::key, word, static_cast<uint8_t>(word >> 8), 0}; }
InputEvent release(uint8_t scan) { return {Kind::key_release, 0, scan, 0}; }
InputEvent down(uint8_t scan) { return {Kind::key_down, 0, scan, 0}; }

// The table compares what the keystrokes are; where they came from is tested on its own.
std::vector<InputEvent> without_origin(std::vector<InputEvent> events) {
  for (InputEvent& e : events) e.from_sequence = e.pasted = false;
  return events;
}

std::vector<InputEvent> decode_whole(const std::string& bytes, bool keep_origin = false) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
  decoder.expire(out);
  return keep_origin ? out : without_origin(out);
}

std::vector<InputEvent> decode_bytewise(const std::string& bytes) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), out);
  decoder.expire(out);
  return without_origin(out);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> expected;
};

const std::vector<Case> cases = {
    // Printable ASCII with the scan codes of a US keyboard.
    {"letters and digits", "aZ0~ ", {key(0x1E61), key(0x2C5A), key(0x0B30), key(0x297E), key(0x3920)}},
    {"shifted symbols share their key", "!@?", {key(0x0221), key(0x0340), key(0x353F)}},
    // Control keys.
    // LF is Ctrl+J (xterm's Ctrl+J and Linefeed key), as kitty's CSI 106;5u is.
    {"CR is Enter, LF is Ctrl+J", "\r\n\x1b[106;5u", {key(0x1C0D), key(0x240A), key(0x240A)}},
    {"DEL and BS are Backspace", "\x7f\x08", {key(0x0E08), key(0x0E08)}},
    {"Tab", "\t", {key(0x0F09)}},
    {"Ctrl+A and Ctrl+C give their codes", "\x01\x03", {key(0x1E01), key(0x2E03)}},
    // UTF-8 to code page 437.
    {"e acute is 0x82", "\xC3\xA9", {key(0x0082)}},
    {"shade and box drawing", "\xE2\x96\x91\xE2\x94\x80", {key(0x00B0), key(0x00C4)}},
    {"sharp s and beta are both 0xE1", "\xC3\x9F\xCE\xB2", {key(0x00E1), key(0x00E1)}},
    {"no code page 437 form: dropped", "\xE2\x82\xAC" "a", {key(0x1E61)}},
    {"the smiley glyph is no Ctrl+A", "\xE2\x98\xBA", {}},
    {"four-byte character dropped", "\xF0\x9F\x98\x80", {}},
    // Invalid UTF-8 is dropped and never swallows the byte that broke it.
    {"broken sequence keeps the next byte", "\xC3(", {key(0x0A28)}},
    {"stray continuation byte", "\x80" "a", {key(0x1E61)}},
    {"overlong form", "\xC0\xAF\xE0\x80\xAF", {}},
    {"surrogate", "\xED\xA0\x80", {}},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80\xFF", {}},
    // Cursor, editing and function keys: character 0.
    {"arrows, CSI and SS3", "\x1b[A\x1b[B\x1bOC\x1bOD", {key(0x4800), key(0x5000), key(0x4D00), key(0x4B00)}},
    {"modified arrow is the arrow", "\x1b[1;5C", {key(0x4D00)}},
    {"home end insert delete", "\x1b[H\x1b[4~\x1b[2~\x1b[3~", {key(0x4700), key(0x4F00), key(0x5200), key(0x5300)}},
    {"page up and down", "\x1b[5~\x1b[6~", {key(0x4900), key(0x5100)}},
    {"F1 F4 by SS3", "\x1bOP\x1bOS", {key(0x3B00), key(0x3E00)}},
    {"F5 F10 F12 by number", "\x1b[15~\x1b[21~\x1b[24~", {key(0x3F00), key(0x4400), key(0x8600)}},
    {"Shift+F1", "\x1b[1;2P", {key(0x5400)}},
    {"Shift+Tab", "\x1b[Z", {key(0x0F00)}},
    // Unknown and malformed sequences are consumed whole.
    {"unknown tilde key", "\x1b[99~" "a", {key(0x1E61)}},
    {"unknown final byte", "\x1b[1;2;3X" "b", {key(0x3062)}},
    {"private sequence a keyboard never sends", "\x1b[>1;2m" "c", {key(0x2E63)}},
    {"over-long parameters", "\x1b[" + std::string(200, '1') + "~d", {key(0x2064)}},
    {"control code cuts a sequence short", "\x1b[12\x01", {key(0x1E01)}},
    {"unknown SS3 key", "\x1bOz" "a", {key(0x1E61)}},
    // Esc alone, Alt+key, and Esc before a sequence.
    {"lone Esc", "\x1b", {key(0x011B)}},
    {"Alt+x", "\x1bx", {key(0x2D00)}},
    {"Alt+1", "\x1b" "1", {key(0x7800)}},
    {"Esc Esc is two Esc keys", "\x1b\x1b", {key(0x011B), key(0x011B)}},
    {"Esc then an arrow", "\x1b\x1b[A", {key(0x011B), key(0x4800)}},
    {"Ctrl+[ then Tab", "\x1b\t", {key(0x011B), key(0x0F09)}},
    // Bracketed paste is typed in; within it CR LF is one Enter and other controls go.
    {"paste", "\x1b[200~ab\r\nc\nd\x08\x1b[A\x1b[201~e",
     {key(0x1E61), key(0x3062), key(0x1C0D), key(0x2E63), key(0x1C0D), key(0x2064), key(0x1265)}},
    {"paste with UTF-8", "\x1b[200~\xC3\xA9\x1b[201~", {key(0x0082)}},
    {"Esc inside a paste is no key", "\x1b[200~\x1b" "a\x1b[201~", {key(0x1E61)}},
    // Kitty keyboard protocol events.
    {"kitty letter", "\x1b[97u", {key(0x1E61)}},
    {"kitty Shift+letter", "\x1b[97;2u", {key(0x1E41)}},
    {"kitty Shift+1", "\x1b[49;2u", {key(0x0221)}},
    {"kitty Caps Lock letter", "\x1b[97;65u", {key(0x1E41)}},
    {"kitty Ctrl+letter", "\x1b[97;5u", {key(0x1E01)}},
    {"kitty Alt+letter", "\x1b[120;3u", {key(0x2D00)}},
    {"kitty Enter Tab Backspace", "\x1b[13u\x1b[9u\x1b[127u", {key(0x1C0D), key(0x0F09), key(0x0E08)}},
    {"kitty Ctrl+Backspace is 0x7F", "\x1b[127;5u", {key(0x0E7F)}},
    {"kitty e acute", "\x1b[233u", {key(0x0082)}},
    {"kitty Esc press and release", "\x1b[27u\x1b[27;1:3u", {key(0x011B), release(0x01)}},
    {"kitty repeat is a key, release is not", "\x1b[97;1:2u\x1b[97;1:3u", {key(0x1E61), release(0x1E)}},
    {"kitty arrow release", "\x1b[1;1:3A", {release(0x48)}},
    {"kitty Shift alone shows on port 0x60", "\x1b[57441;2u\x1b[57441;1:3u", {down(0x2A), release(0x2A)}},
    {"kitty keypad digit", "\x1b[57400u", {key(0x4F31)}},
    {"kitty functional key with no PC key", "\x1b[57376u", {}},
    // Answers to the front end's queries.
    {"kitty flags answer", "\x1b[?1u", {{Kind::kitty_flags_report, 0, 0, 1}}},
    {"device attributes answer", "\x1b[?62;22c", {{Kind::device_attributes, 0, 0, 62}}},
    {"synchronized update answer", "\x1b[?2026;2$y", {{Kind::sync_update_report, 0, 0, 2}}},
    {"other DECRQM answer ignored", "\x1b[?1049;1$y", {}},
};

TEST(InputDecoder, TableWholeAndSplitAtEveryByte) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode_whole(c.bytes), c.expected) << c.name;
    EXPECT_EQ(decode_bytewise(c.bytes), c.expected) << c.name << " (byte by byte)";
  }
}

TEST(InputDecoder, KeysFromSequencesAreMarkedForTheirReleases) {
  // With kitty event types on, only keys sent as sequences will see a release reported.
  const std::vector<InputEvent> events = decode_whole("a\x1b[97u\x1b[27u\x1b", true);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_FALSE(events[0].from_sequence);
  EXPECT_TRUE(events[1].from_sequence);
  EXPECT_TRUE(events[2].from_sequence);
  EXPECT_FALSE(events[3].from_sequence);  // a lone Esc byte
}

TEST(InputDecoder, EscWaitsForTheTimeoutBeforeItIsAKey) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed(0x1B, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(decoder.escape_pending());
  decoder.feed('[', out);  // a sequence after all, split across reads
  EXPECT_TRUE(decoder.escape_pending());
  decoder.feed('A', out);
  EXPECT_FALSE(decoder.escape_pending());
  EXPECT_EQ(without_origin(out), std::vector<InputEvent>{key(0x4800)});
  // Expiring with nothing pending does nothing.
  decoder.expire(out);
  EXPECT_EQ(out.size(), 1u);
}

TEST(InputDecoder, SequenceWithParametersDoesNotTimeOut) {
  // Only a bare Esc (or ESC [, ESC O) is ambiguous; a sequence with parameters is waited out.
  InputDecoder decoder;
  std::vector<InputEvent> out;
  for (char c : std::string("\x1b[1;5")) decoder.feed(static_cast<uint8_t>(c), out);
  EXPECT_FALSE(decoder.escape_pending());
  decoder.expire(out);
  decoder.feed('D', out);
  EXPECT_EQ(without_origin(out), std::vector<InputEvent>{key(0x4B00)});
}

TEST(InputDecoder, PasteStateFollowsTheMarks) {
  InputDecoder decoder;
  std::vector<InputEvent> out;
  const std::string start = "\x1b[200~";
  decoder.feed({reinterpret_cast<const uint8_t*>(start.data()), start.size()}, out);
  EXPECT_TRUE(decoder.in_paste());
  const std::string end = "x\x1b[201~";
  decoder.feed({reinterpret_cast<const uint8_t*>(end.data()), end.size()}, out);
  EXPECT_FALSE(decoder.in_paste());
  InputEvent pasted_x = key(0x2D78);
  pasted_x.pasted = true;
  EXPECT_EQ(out, std::vector<InputEvent>{pasted_x});
}

TEST(InputDecoder, GarbageNeverCrashesAndLeavesTheDecoderUsable) {
  // Every byte value after every prefix state; afterwards plain text must still decode.
  const std::vector<std::string> prefixes = {"", "\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\xE2", "\xF0\x9F",
                                             "\x1b[200~"};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      InputDecoder decoder;
      std::vector<InputEvent> out;
      std::string bytes = prefix + static_cast<char>(b) + "\x1b[201~";
      decoder.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
      decoder.expire(out);
      out.clear();
      decoder.feed('q', out);
      EXPECT_EQ(out, std::vector<InputEvent>{key(0x1071)}) << "prefix " << prefix.size() << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace pc::terminal
