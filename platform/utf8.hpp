// UTF-8, the one decoder and encoder of the code: byte by byte for terminal input, which may
// stop anywhere, and a code point at a time from a whole text for the program's texts (at
// compile time) and for files the tools read. Everything here is constexpr and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// Reads UTF-8 one byte at a time. Only the shortest form of a code point up to U+10FFFF that
// is no surrogate is a character: overlong forms, surrogates, bytes that start no sequence and
// sequences cut short are invalid.
class Utf8Decoder {
 public:
  enum class Step : uint8_t {
    more,       // the byte began or went on with a sequence: more bytes to come
    character,  // the byte completed a character: code_point()
    invalid,    // the byte ended an invalid sequence or starts none: it and what came before go
    cut_short,  // the byte is no continuation: what came before goes, the byte is not taken
                //   (the decoder is back at the start; hand the byte on, or feed it again)
  };

  constexpr Step feed(uint8_t byte) {
    if (left_ == 0) {
      if (byte < 0x80) return done(byte);
      // 0xC0 and 0xC1 could only start overlong forms, 0xF5 and up only code points past
      // U+10FFFF.
      if (byte >= 0xC2 && byte <= 0xDF) return begin(byte & 0x1F, 1, 0x80);
      if (byte >= 0xE0 && byte <= 0xEF) return begin(byte & 0x0F, 2, 0x800);
      if (byte >= 0xF0 && byte <= 0xF4) return begin(byte & 0x07, 3, 0x10000);
      return Step::invalid;
    }
    if ((byte & 0xC0) != 0x80) {
      left_ = 0;
      return Step::cut_short;
    }
    code_ = code_ << 6 | (byte & 0x3F);
    if (--left_ > 0) return Step::more;
    const bool surrogate = code_ >= 0xD800 && code_ <= 0xDFFF;
    if (code_ < minimum_ || code_ > 0x10FFFF || surrogate) return Step::invalid;
    return Step::character;
  }

  // The character the last feed completed.
  constexpr char32_t code_point() const { return code_; }
  // True while a sequence has begun and not yet ended.
  constexpr bool in_sequence() const { return left_ > 0; }

 private:
  constexpr Step done(char32_t code) {
    code_ = code;
    return Step::character;
  }
  constexpr Step begin(char32_t lead_bits, int more, char32_t minimum) {
    code_ = lead_bits;
    left_ = more;
    minimum_ = minimum;
    return Step::more;
  }

  char32_t code_ = 0;
  int left_ = 0;
  char32_t minimum_ = 0;
};

// The character that starts at `text[at]`, with `at` moved past it; nothing when the bytes
// there are no valid UTF-8 (or the text ends inside the sequence).
template <typename Char>
constexpr std::optional<char32_t> next_code_point(std::basic_string_view<Char> text,
                                                  std::size_t& at) {
  Utf8Decoder decoder;
  while (at < text.size()) {
    switch (decoder.feed(static_cast<uint8_t>(text[at++]))) {
      case Utf8Decoder::Step::more: break;
      case Utf8Decoder::Step::character: return decoder.code_point();
      case Utf8Decoder::Step::invalid: return std::nullopt;
      case Utf8Decoder::Step::cut_short: --at; return std::nullopt;
    }
  }
  return std::nullopt;
}

// Hands every character of `text` to `out`, in order; false (after the characters before it)
// at the first invalid sequence.
template <typename Char, typename Out>
constexpr bool decode_utf8(std::basic_string_view<Char> text, Out&& out) {
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<char32_t> code_point = next_code_point(text, at);
    if (!code_point) return false;
    out(*code_point);
  }
  return true;
}

// Appends the UTF-8 form of a code point (up to U+10FFFF).
constexpr void append_utf8(std::string& out, char32_t code_point) {
  const char32_t c = code_point;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pc
