// Terminal bytes to PC keystrokes: a table of inputs and the BIOS words they give, each fed
// whole and again one byte at a time (reads can split anywhere), plus the lone Esc timeout,
// kitty key events and the answers to the front end's queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/key_words.hpp"
#include "platform/terminal/input_decoder.hpp"

namespace pc::realtime {

// Beside InputEvent, where the tests' printing looks for it.
void PrintTo(const InputEvent& e, std::ostream* os) {
  static const char* const kinds[] = {"key",
                                      "key_down",
                                      "key_release",
                                      "kitty_flags_report",
                                      "device_attributes",
                                      "sync_update_report",
                                      "colour_report"};
  char text[64];
  std::snprintf(text, sizeof text, "%s(word %04X scan %02X value %d)",
                kinds[static_cast<int>(e.kind)], e.word, e.scan, e.value);
  *os << text << (e.from_sequence ? " from a sequence" : "") << (e.pasted ? " pasted" : "");
}

}  // namespace pc::realtime

namespace pc::terminal {

namespace {

using Kind = InputEvent::Kind;

InputEvent key(uint16_t word) {
  return {.kind = Kind::key, .word = word, .scan = static_cast<uint8_t>(word >> 8)};
}
InputEvent release(uint8_t scan) { return {.kind = Kind::key_release, .scan = scan}; }
InputEvent down(uint8_t scan) { return {.kind = Kind::key_down, .scan = scan}; }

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

// clang-format off
const std::vector<Case> cases = {
    // Printable ASCII with the scan codes of a US keyboard.
    {.name = "letters and digits",
     .bytes = "aZ0~ ",
     .expected = {key(0x1E61), key(0x2C5A), key(0x0B30), key(0x297E), key(0x3920)}},
    {.name = "shifted symbols share their key",
     .bytes = "!@?",
     .expected = {key(0x0221), key(0x0340), key(0x353F)}},
    // Control keys.
    // LF is Ctrl+J (xterm's Ctrl+J and Linefeed key), as kitty's CSI 106;5u is.
    {.name = "CR is Enter, LF is Ctrl+J",
     .bytes = "\r\n\x1b[106;5u",
     .expected = {key(0x1C0D), key(0x240A), key(0x240A)}},
    {.name = "DEL and BS are Backspace",
     .bytes = "\x7f\x08",
     .expected = {key(0x0E08), key(0x0E08)}},
    {.name = "Tab", .bytes = "\t", .expected = {key(0x0F09)}},
    {.name = "Ctrl+A and Ctrl+C give their codes",
     .bytes = "\x01\x03",
     .expected = {key(0x1E01), key(0x2E03)}},
    // UTF-8 to code page 437.
    {.name = "e acute is 0x82", .bytes = "\xC3\xA9", .expected = {key(0x0082)}},
    {.name = "shade and box drawing",
     .bytes = "\xE2\x96\x91\xE2\x94\x80",
     .expected = {key(0x00B0), key(0x00C4)}},
    {.name = "sharp s and beta are both 0xE1",
     .bytes = "\xC3\x9F\xCE\xB2",
     .expected = {key(0x00E1), key(0x00E1)}},
    {.name = "no code page 437 form: dropped",
     .bytes = "\xE2\x82\xAC" "a",
     .expected = {key(0x1E61)}},
    {.name = "the smiley glyph is no Ctrl+A", .bytes = "\xE2\x98\xBA", .expected = {}},
    {.name = "four-byte character dropped", .bytes = "\xF0\x9F\x98\x80", .expected = {}},
    // Invalid UTF-8 is dropped and never swallows the byte that broke it.
    {.name = "broken sequence keeps the next byte", .bytes = "\xC3(", .expected = {key(0x0A28)}},
    {.name = "stray continuation byte", .bytes = "\x80" "a", .expected = {key(0x1E61)}},
    {.name = "overlong form", .bytes = "\xC0\xAF\xE0\x80\xAF", .expected = {}},
    {.name = "surrogate", .bytes = "\xED\xA0\x80", .expected = {}},
    {.name = "beyond U+10FFFF", .bytes = "\xF4\x90\x80\x80\xFF", .expected = {}},
    // Cursor, editing and function keys: character 0.
    {.name = "arrows, CSI and SS3",
     .bytes = "\x1b[A\x1b[B\x1bOC\x1bOD",
     .expected = {key(0x4800), key(0x5000), key(0x4D00), key(0x4B00)}},
    {.name = "modified arrow is the arrow", .bytes = "\x1b[1;5C", .expected = {key(0x4D00)}},
    {.name = "home end insert delete",
     .bytes = "\x1b[H\x1b[4~\x1b[2~\x1b[3~",
     .expected = {key(0x4700), key(0x4F00), key(0x5200), key(0x5300)}},
    {.name = "page up and down", .bytes = "\x1b[5~\x1b[6~", .expected = {key(0x4900), key(0x5100)}},
    {.name = "F1 F4 by SS3", .bytes = "\x1bOP\x1bOS", .expected = {key(0x3B00), key(0x3E00)}},
    {.name = "F5 F10 F12 by number",
     .bytes = "\x1b[15~\x1b[21~\x1b[24~",
     .expected = {key(0x3F00), key(0x4400), key(0x8600)}},
    {.name = "Shift+F1", .bytes = "\x1b[1;2P", .expected = {key(0x5400)}},
    {.name = "Shift+Tab", .bytes = "\x1b[Z", .expected = {key(0x0F00)}},
    // Unknown and malformed sequences are consumed whole.
    {.name = "unknown tilde key", .bytes = "\x1b[99~" "a", .expected = {key(0x1E61)}},
    {.name = "unknown final byte", .bytes = "\x1b[1;2;3X" "b", .expected = {key(0x3062)}},
    {.name = "private sequence a keyboard never sends",
     .bytes = "\x1b[>1;2m" "c",
     .expected = {key(0x2E63)}},
    {.name = "over-long parameters",
     .bytes = "\x1b[" + std::string(200, '1') + "~d",
     .expected = {key(0x2064)}},
    {.name = "control code cuts a sequence short",
     .bytes = "\x1b[12\x01",
     .expected = {key(0x1E01)}},
    {.name = "unknown SS3 key", .bytes = "\x1bOz" "a", .expected = {key(0x1E61)}},
    // Esc alone, Alt+key, and Esc before a sequence.
    {.name = "lone Esc", .bytes = "\x1b", .expected = {key(0x011B)}},
    {.name = "Alt+x", .bytes = "\x1bx", .expected = {key(0x2D00)}},
    {.name = "Alt+1", .bytes = "\x1b" "1", .expected = {key(0x7800)}},
    {.name = "Esc Esc is two Esc keys",
     .bytes = "\x1b\x1b",
     .expected = {key(0x011B), key(0x011B)}},
    {.name = "Esc then an arrow", .bytes = "\x1b\x1b[A", .expected = {key(0x011B), key(0x4800)}},
    {.name = "Ctrl+[ then Tab", .bytes = "\x1b\t", .expected = {key(0x011B), key(0x0F09)}},
    // Bracketed paste is typed in; within it CR LF is one Enter and other controls go.
    {.name = "paste",
     .bytes = "\x1b[200~ab\r\nc\nd\x08\x1b[A\x1b[201~e",
     .expected = {key(0x1E61), key(0x3062), key(0x1C0D), key(0x2E63), key(0x1C0D), key(0x2064),
                  key(0x1265)}},
    {.name = "paste with UTF-8", .bytes = "\x1b[200~\xC3\xA9\x1b[201~", .expected = {key(0x0082)}},
    {.name = "Esc inside a paste is no key",
     .bytes = "\x1b[200~\x1b" "a\x1b[201~",
     .expected = {key(0x1E61)}},
    // Kitty keyboard protocol events.
    {.name = "kitty letter", .bytes = "\x1b[97u", .expected = {key(0x1E61)}},
    {.name = "kitty Shift+letter", .bytes = "\x1b[97;2u", .expected = {key(0x1E41)}},
    {.name = "kitty Shift+1", .bytes = "\x1b[49;2u", .expected = {key(0x0221)}},
    {.name = "kitty Caps Lock letter", .bytes = "\x1b[97;65u", .expected = {key(0x1E41)}},
    {.name = "kitty Ctrl+letter", .bytes = "\x1b[97;5u", .expected = {key(0x1E01)}},
    {.name = "kitty Alt+letter", .bytes = "\x1b[120;3u", .expected = {key(0x2D00)}},
    {.name = "kitty Enter Tab Backspace",
     .bytes = "\x1b[13u\x1b[9u\x1b[127u",
     .expected = {key(0x1C0D), key(0x0F09), key(0x0E08)}},
    {.name = "kitty Ctrl+Backspace is 0x7F", .bytes = "\x1b[127;5u", .expected = {key(0x0E7F)}},
    {.name = "kitty e acute", .bytes = "\x1b[233u", .expected = {key(0x0082)}},
    {.name = "kitty Esc press and release",
     .bytes = "\x1b[27u\x1b[27;1:3u",
     .expected = {key(0x011B), release(0x01)}},
    {.name = "kitty repeat is a key, release is not",
     .bytes = "\x1b[97;1:2u\x1b[97;1:3u",
     .expected = {key(0x1E61), release(0x1E)}},
    {.name = "kitty arrow release", .bytes = "\x1b[1;1:3A", .expected = {release(0x48)}},
    {.name = "kitty Shift alone shows on port 0x60",
     .bytes = "\x1b[57441;2u\x1b[57441;1:3u",
     .expected = {down(0x2A), release(0x2A)}},
    {.name = "kitty keypad digit", .bytes = "\x1b[57400u", .expected = {key(0x4F31)}},
    {.name = "kitty functional key with no PC key", .bytes = "\x1b[57376u", .expected = {}},
    // Answers to the front end's queries.
    {.name = "kitty flags answer",
     .bytes = "\x1b[?1u",
     .expected = {{.kind = Kind::kitty_flags_report, .value = 1}}},
    {.name = "device attributes answer",
     .bytes = "\x1b[?62;22c",
     .expected = {{.kind = Kind::device_attributes, .value = 62}}},
    {.name = "synchronized update answer",
     .bytes = "\x1b[?2026;2$y",
     .expected = {{.kind = Kind::sync_update_report, .value = 2}}},
    {.name = "other DECRQM answer ignored", .bytes = "\x1b[?1049;1$y", .expected = {}},
    {.name = "colours answer with a 24-bit background",
     .bytes = "\x1bP1$r0;48;2;1;2;3m\x1b\\",
     .expected = {{.kind = Kind::colour_report, .value = 0x010203}}},
    {.name = "colours answer in the colon form",
     .bytes = "\x1bP1$r0;48:2::171:85:0m\x1b\\",
     .expected = {{.kind = Kind::colour_report, .value = 0xAB5500}}},
    {.name = "colours answer with a palette background",
     .bytes = "\x1bP1$r0;48;5;17m\x1b\\",
     .expected = {{.kind = Kind::colour_report, .value = -1}}},
    {.name = "request not understood", .bytes = "\x1bP0$r\x1b\\", .expected = {}},
    // The terminal's string replies are consumed whole, however they end.
    {.name = "OSC 11 reply ended by ST",
     .bytes = "\x1b]11;rgb:0000/0000/0000\x1b\\" "a",
     .expected = {key(0x1E61)}},
    {.name = "OSC reply ended by BEL",
     .bytes = "\x1b]10;rgb:ffff/ffff/ffff\x07" "a",
     .expected = {key(0x1E61)}},
    {.name = "DCS reply", .bytes = "\x1bP1+r544e=787465726d\x1b\\" "b", .expected = {key(0x3062)}},
    {.name = "APC reply", .bytes = "\x1b_Gi=31;OK\x1b\\" "c", .expected = {key(0x2E63)}},
    {.name = "PM and SOS", .bytes = "\x1b^x\x1b\\\x1bXy\x1b\\" "d", .expected = {key(0x2064)}},
    {.name = "long reply",
     .bytes = "\x1b]52;c;" + std::string(500, 'Q') + "\x07" "e",
     .expected = {key(0x1265)}},
    {.name = "BEL is no end of a DCS", .bytes = "\x1bPq\x07#\x1b\\" "f", .expected = {key(0x2166)}},
    {.name = "CAN abandons a string", .bytes = "\x1b]0;title\x18" "a", .expected = {key(0x1E61)}},
    {.name = "a sequence cuts a string short",
     .bytes = "\x1b]11;rgb:00\x1b[A",
     .expected = {key(0x4800)}},
};
// clang-format on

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

TEST(InputDecoder, AloneTheOpeningOfAStringIsAltWithItsKey) {
  // No byte after ESC P (Alt+Shift+P) within the Esc timeout: a key, as ESC [ alone is.
  for (const char second : {']', 'P', '_', 'X', '^'}) {
    const uint16_t word = alt_key(static_cast<uint8_t>(second));
    const std::string bytes = std::string("\x1b") + second;
    const std::vector<InputEvent> expected =
        word != 0 ? std::vector<InputEvent>{key(word)} : std::vector<InputEvent>{};
    EXPECT_EQ(decode_whole(bytes), expected) << second;
  }
  EXPECT_NE(alt_key('P'), 0);
}

TEST(InputDecoder, PasteOrReplyThatNeverEndsGivesTheKeysBackOnceEnded) {
  // A paste whose end mark never comes, a reply cut short: until the caller ends them they
  // swallow Backspace, Esc and (in kitty) every key; afterwards each is a key again.
  const std::string after = "\x7f\x1b[97u\x1b";
  const std::vector<InputEvent> keys_after = {key(0x0E08), key(0x1E61), key(0x011B)};
  const struct {
    const char* name;
    std::string bytes;
    std::vector<InputEvent> before;  // what the unfinished input typed
  } cases[] = {
      {.name = "paste", .bytes = "\x1b[200~Nj", .before = {key(0x314E), key(0x246A)}},
      {.name = "paste in a CR LF", .bytes = "\x1b[200~x\r", .before = {key(0x2D78), key(0x1C0D)}},
      {.name = "paste in a character", .bytes = "\x1b[200~\xC3", .before = {}},
      {.name = "OSC", .bytes = "\x1b]11;rgb:0000/00", .before = {}},
      {.name = "DCS", .bytes = "\x1bP1$r0;48;2", .before = {}},
      {.name = "DCS at its ST", .bytes = "\x1bP1$r0m\x1b", .before = {}},
      {.name = "CSI with parameters", .bytes = "\x1b[1;5", .before = {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InputDecoder decoder;
    std::vector<InputEvent> out;
    decoder.feed({reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()}, out);
    EXPECT_EQ(without_origin(out), c.before);
    EXPECT_TRUE(decoder.awaiting_end());
    EXPECT_FALSE(decoder.escape_pending());
    decoder.end_unfinished();
    EXPECT_FALSE(decoder.awaiting_end());
    EXPECT_FALSE(decoder.in_paste());
    out.clear();
    decoder.feed({reinterpret_cast<const uint8_t*>(after.data()), after.size()}, out);
    decoder.expire(out);
    EXPECT_EQ(without_origin(out), keys_after);
  }
  // Whole input awaits nothing.
  InputDecoder decoder;
  std::vector<InputEvent> out;
  decoder.feed('a', out);
  EXPECT_FALSE(decoder.awaiting_end());
}

TEST(InputDecoder, GarbageNeverCrashesAndLeavesTheDecoderUsable) {
  // Every byte value after every prefix state; afterwards plain text must still decode.
  const std::vector<std::string> prefixes = {"",      "\x1b",     "\x1b[",     "\x1b[1;",
                                             "\x1bO", "\xE2",     "\xF0\x9F",  "\x1b[200~",
                                             "\x1b]", "\x1bP1$r", "\x1b_G\x1b"};
  for (const std::string& prefix : prefixes) {
    for (int b = 0; b < 256; ++b) {
      InputDecoder decoder;
      std::vector<InputEvent> out;
      std::string bytes = prefix + static_cast<char>(b) + "\x1b[201~";
      decoder.feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, out);
      decoder.expire(out);
      out.clear();
      decoder.feed('q', out);
      EXPECT_EQ(out, std::vector<InputEvent>{key(0x1071)})
          << "prefix " << prefix.size() << " byte " << b;
    }
  }
}

}  // namespace
}  // namespace pc::terminal
