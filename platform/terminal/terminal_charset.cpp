// Glyphs for a terminal that is not UTF-8: each code page 437 character is written as the
// set's own byte where iconv finds one, else through the VT100 line-drawing set (the box
// characters, the shades, °, ±, π, ·), else as an ASCII look-alike; typed bytes are decoded
// in the same set. Which glyphs were look-alikes is kept for the line after the run.
#include "platform/terminal/terminal_charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <cstdio>
#include <cstdlib>

#include "platform/cp437.hpp"
#include "platform/terminal/cp437_unicode.hpp"
#include "platform/utf8.hpp"

namespace pc::terminal {
namespace {

constexpr char ascii_codeset[] = "ANSI_X3.4-1968";
constexpr char select_line_drawing[] = "\x1b(0";
constexpr char select_ascii[] = "\x1b(B";

// The ASCII look-alike of every code page 437 glyph (0x20-0x7E are themselves).
constexpr std::string_view stand_ins =
    " oo*****#o#*****><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"
    ":%#|++++++|+++++++++-++++++++=+++++++++++++#_][\""
    "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(stand_ins.size() == 256);

// Code page 437 glyphs in the VT100 line-drawing set: single lines exactly, double lines as
// single ones, the three shades and the blocks as its stipple and its top and bottom lines.
struct LineDrawing {
  uint8_t character;
  uint8_t byte;
  bool exact;
};
// clang-format off
constexpr LineDrawing line_drawing_glyphs[] = {
    {0xB3, 'x', true},  {0xB4, 'u', true},  {0xBF, 'k', true},  {0xC0, 'm', true},
    {0xC1, 'v', true},  {0xC2, 'w', true},  {0xC3, 't', true},  {0xC4, 'q', true},
    {0xC5, 'n', true},  {0xD9, 'j', true},  {0xDA, 'l', true},
    {0xB5, 'u', false}, {0xB6, 'u', false}, {0xB7, 'k', false}, {0xB8, 'k', false},
    {0xB9, 'u', false}, {0xBA, 'x', false}, {0xBB, 'k', false}, {0xBC, 'j', false},
    {0xBD, 'j', false}, {0xBE, 'j', false}, {0xC6, 't', false}, {0xC7, 't', false},
    {0xC8, 'm', false}, {0xC9, 'l', false}, {0xCA, 'v', false}, {0xCB, 'w', false},
    {0xCC, 't', false}, {0xCD, 'q', false}, {0xCE, 'n', false}, {0xCF, 'v', false},
    {0xD0, 'v', false}, {0xD1, 'w', false}, {0xD2, 'w', false}, {0xD3, 'm', false},
    {0xD4, 'm', false}, {0xD5, 'l', false}, {0xD6, 'l', false}, {0xD7, 'n', false},
    {0xD8, 'n', false},
    {0xB1, 'a', true},  {0xB0, 'a', false}, {0xB2, 'a', false}, {0xDB, 'a', false},
    {0xDC, 's', false}, {0xDF, 'o', false}, {0xDD, 'x', false}, {0xDE, 'x', false},
    {0xF8, 'f', true},  {0xF1, 'g', true},  {0xF3, 'y', true},  {0xF2, 'z', true},
    {0xE3, '{', true},  {0xFA, '~', true},  {0x9C, '}', true},  {0xF9, '~', false},
    {0xFE, '`', false}, {0x04, '`', false},
};
// clang-format on

const LineDrawing* line_drawing_glyph(uint8_t character) {
  for (const LineDrawing& g : line_drawing_glyphs)
    if (g.character == character) return &g;
  return nullptr;
}

bool names_utf8(std::string_view codeset) {
  std::string plain;
  for (char c : codeset)
    if (c != '-' && c != '_') plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 0x20 : c);
  return plain == "UTF8";
}

// One character through iconv: the bytes it becomes, empty where the set has none.
std::string convert(iconv_t cd, const char* in, std::size_t in_size) {
  char bytes[16];
  char* from = const_cast<char*>(in);
  char* to = bytes;
  std::size_t in_left = in_size, out_left = sizeof bytes;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  const std::size_t converted = iconv(cd, &from, &in_left, &to, &out_left);
  if (converted == static_cast<std::size_t>(-1) || in_left != 0) return {};
  return std::string(bytes, sizeof bytes - out_left);
}

}  // namespace

std::string locale_codeset() {
  if (const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  // A locale that is named but not installed: its name still says the set (en_US.UTF-8).
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string_view name = value;
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return ascii_codeset;
    const std::string_view codeset = name.substr(dot + 1);
    return std::string(codeset.substr(0, codeset.find('@')));
  }
  return ascii_codeset;
}

TerminalCharset::TerminalCharset(std::string_view codeset)
    : name_(codeset), utf8_(names_utf8(codeset)) {
  if (!utf8_) build_tables(codeset);
}

void TerminalCharset::build_tables(std::string_view codeset) {
  for (int c = 0x20; c < 0x7F; ++c) own_[c] = {Way::as_is, static_cast<uint8_t>(c), true};
  for (int c : {0x00, 0xFF}) own_[c] = {Way::as_is, ' ', true};  // blank in the VGA font
  const std::string name(codeset);
  const iconv_t to_set = iconv_open(name.c_str(), "UTF-32LE");
  const iconv_t from_set = iconv_open("UTF-32LE", name.c_str());
  if (to_set != reinterpret_cast<iconv_t>(-1)) {
    for (int c = 0x01; c < 0xFF; ++c) {
      if (c >= 0x20 && c < 0x7F) continue;
      const char32_t u = cp437_unicode[c];
      const char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8 & 0xFF), 0, 0};
      const std::string bytes = convert(to_set, in, sizeof in);
      // One byte of the set's own upper half; a stateful set's escapes are no single glyph.
      if (bytes.size() == 1 && static_cast<uint8_t>(bytes[0]) >= 0x80)
        own_[c] = {Way::as_is, static_cast<uint8_t>(bytes[0]), true};
    }
    iconv_close(to_set);
  }
  if (from_set != reinterpret_cast<iconv_t>(-1)) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char in = static_cast<char>(b);
      const std::string bytes = convert(from_set, &in, 1);
      if (bytes.size() != 4) continue;
      high_bytes_[b - 0x80] = static_cast<char32_t>(static_cast<uint8_t>(bytes[0]) |
                                                    static_cast<uint8_t>(bytes[1]) << 8 |
                                                    static_cast<uint8_t>(bytes[2]) << 16);
    }
    iconv_close(from_set);
  }
}

void TerminalCharset::append_glyph(std::string& out, uint8_t character,
                                   bool& in_line_drawing) const {
  if (utf8_) {
    append_utf8(out, screen_glyph(character));
    return;
  }
  const Glyph& own = own_[character];
  if (own.way == Way::as_is) {
    // ASCII below 0x5F is the same in the line-drawing set: no switch back for a space.
    if (in_line_drawing && own.byte >= 0x5F) end_glyphs(out, in_line_drawing);
    out += static_cast<char>(own.byte);
    return;
  }
  approximated_.set(character);
  if (const LineDrawing* g = line_drawing_ ? line_drawing_glyph(character) : nullptr) {
    if (!in_line_drawing) out += select_line_drawing;
    in_line_drawing = true;
    out += static_cast<char>(g->byte);
    if (g->exact) approximated_.reset(character);
    return;
  }
  const char stand_in = stand_ins[character];
  if (in_line_drawing && static_cast<uint8_t>(stand_in) >= 0x5F) end_glyphs(out, in_line_drawing);
  out += stand_in;
}

void TerminalCharset::end_glyphs(std::string& out, bool& in_line_drawing) {
  if (in_line_drawing) out += select_ascii;
  in_line_drawing = false;
}

std::string TerminalCharset::approximation_notice() const {
  if (approximated_.none()) return {};
  std::string out = "the terminal's character set, " + name_ + ", cannot show";
  for (int c = 0; c < 256; ++c) {
    if (!approximated_[c]) continue;
    char code[12];
    std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(cp437_unicode[c]));
    out += code;
  }
  return out + ": they were drawn as look-alikes (a UTF-8 locale shows them)";
}

}  // namespace pc::terminal
