// Compile-time conversion of the file's texts, kept readable in the source as UTF-8, into the
// code-page-437 bytes that go into the application file. A newline becomes CR LF, and a
// "{name}" field is replaced by the value given for it (the trailer's settings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The code-page-437 characters above 0x7F that the file's texts use, with their Unicode form.
struct Cp437Character {
  char32_t unicode;
  uint8_t cp437;
};
constexpr std::array<Cp437Character, 7> cp437_characters{{
    {U'\u00BD', 0xAB},  // ½
    {U'\u2591', 0xB0},  // ░ lightest stipple
    {U'\u2593', 0xB2},  // ▓ darkest stipple
    {U'\u2500', 0xC4},  // ─ horizontal line
    {U'\u2584', 0xDC},  // ▄ lower half block
    {U'\u2580', 0xDF},  // ▀ upper half block
    {U'\u25A0', 0xFE},  // ■ small square
}};

// A "{name}" in a text and what stands in its place (taken as it is, ASCII).
struct Cp437Field {
  std::u8string_view name;
  std::string_view value;
};

namespace cp437_detail {

// Thrown only during constant evaluation, where it stops the build: a text holds a character
// the table above does not know, or a field with no value.
struct BadText {};

constexpr char32_t decode_utf8(std::u8string_view text, std::size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0) throw BadText{};
  char32_t code = lead & (0x3F >> more);
  for (; more > 0; --more) {
    if (at >= text.size()) throw BadText{};
    code = (code << 6) | (static_cast<uint8_t>(text[at++]) & 0x3F);
  }
  return code;
}

constexpr uint8_t to_cp437_byte(char32_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<uint8_t>(code);
  for (const Cp437Character& c : cp437_characters)
    if (c.unicode == code) return c.cp437;
  throw BadText{};
}

// Hands each code-page-437 byte of `text` to `out`, in order.
template <typename Out>
constexpr void convert(std::u8string_view text, std::span<const Cp437Field> fields, Out out) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == u8'\n') {
      out(uint8_t{0x0D});
      out(uint8_t{0x0A});
      ++at;
    } else if (text[at] == u8'{') {
      const std::size_t end = text.find(u8'}', at);
      if (end == std::u8string_view::npos) throw BadText{};
      const std::u8string_view name = text.substr(at + 1, end - at - 1);
      bool found = false;
      for (const Cp437Field& field : fields) {
        if (field.name != name) continue;
        for (const char ch : field.value) out(to_cp437_byte(static_cast<uint8_t>(ch)));
        found = true;
      }
      if (!found) throw BadText{};
      at = end + 1;
    } else {
      out(to_cp437_byte(decode_utf8(text, at)));
    }
  }
}

}  // namespace cp437_detail

// The number of code-page-437 bytes `text` becomes.
constexpr std::size_t cp437_size(std::u8string_view text, std::span<const Cp437Field> fields = {}) {
  std::size_t size = 0;
  cp437_detail::convert(text, fields, [&size](uint8_t) { ++size; });
  return size;
}

// The bytes themselves; `Size` must be cp437_size of the same text and fields.
template <std::size_t Size>
constexpr std::array<uint8_t, Size> to_cp437(std::u8string_view text,
                                             std::span<const Cp437Field> fields = {}) {
  std::array<uint8_t, Size> bytes{};
  std::size_t size = 0;
  cp437_detail::convert(text, fields, [&](uint8_t byte) {
    if (size >= Size) throw cp437_detail::BadText{};
    bytes[size++] = byte;
  });
  if (size != Size) throw cp437_detail::BadText{};
  return bytes;
}
