// Compile-time conversion of the file's texts, kept readable in the source as UTF-8, into the
// code-page-437 bytes that go into the application file. A newline becomes CR LF, and a
// "{name}" field is replaced by the value given for it (the trailer's settings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/pc.hpp"

// A "{name}" in a text and what stands in its place (taken as it is, ASCII).
struct Cp437Field {
  std::u8string_view name;
  std::string_view value;
};

namespace cp437_detail {

// Thrown only during constant evaluation, where it stops the build: a text holds a character
// code page 437 does not have, invalid UTF-8, or a field with no value.
struct BadText {};

// The byte of a character, through the PC's code page table.
constexpr uint8_t to_cp437_byte(char32_t code) {
  const std::optional<uint8_t> byte = pc::unicode_to_cp437(code);
  if (!byte) throw BadText{};
  return *byte;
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
      const std::optional<char32_t> code = pc::next_code_point(text, at);
      if (!code) throw BadText{};
      out(to_cp437_byte(*code));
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
