// The terminal's character set, as the locale names it: how each code page 437 glyph is
// written there (UTF-8; a byte of the set; a character of the VT100 line-drawing set; an
// ASCII stand-in), which glyphs could not be shown as they are, and what the bytes the
// terminal sends stand for.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc::terminal {

// The character set the locale (LC_ALL, LC_CTYPE, LANG) gives the terminal, as
// nl_langinfo(CODESET) names it ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"...). The process's
// own locale is left alone.
std::string locale_codeset();

class TerminalCharset {
 public:
  // `codeset` as locale_codeset() gives it; a set that iconv does not know is taken as ASCII.
  explicit TerminalCharset(std::string_view codeset = "UTF-8");

  bool utf8() const { return utf8_; }
  const std::string& name() const { return name_; }

  // Whether the terminal has the VT100 line-drawing set (ESC ( 0): the box and shade
  // characters outside the set are drawn through it. True until said otherwise.
  void set_line_drawing(bool available) { line_drawing_ = available; }

  // Appends the glyph of a text memory byte. `in_line_drawing` says whether the terminal's
  // G0 is the line-drawing set now; the glyph switches it as it needs.
  void append_glyph(std::string& out, uint8_t character, bool& in_line_drawing) const;
  // Puts G0 back to ASCII where a glyph left it in the line-drawing set.
  static void end_glyphs(std::string& out, bool& in_line_drawing);

  // What a byte 0x80-0xFF from the terminal stands for, 0 for nothing; in UTF-8 nothing is
  // looked up here (`high_bytes()` is null).
  const std::array<char32_t, 128>* high_bytes() const { return utf8_ ? nullptr : &high_bytes_; }

  // One sentence on the glyphs drawn so far as look-alikes, empty when there were none.
  std::string approximation_notice() const;

 private:
  enum class Way : uint8_t { as_is, line_drawing, stand_in };
  struct Glyph {
    Way way = Way::stand_in;
    uint8_t byte = '?';  // the byte of the set, or of the line-drawing set
    bool exact = false;  // the glyph is the character itself, not a look-alike
  };
  void build_tables(std::string_view codeset);

  std::string name_;
  bool utf8_ = true;
  bool line_drawing_ = true;
  std::array<Glyph, 256> own_{};  // the glyph in the set itself, where it has one
  std::array<char32_t, 128> high_bytes_{};
  mutable std::bitset<256> approximated_;  // glyphs drawn as look-alikes so far
};

}  // namespace pc::terminal
