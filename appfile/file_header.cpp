// The fixed header of the application file, kept readable here and turned into its 573
// code-page-437 bytes at compile time: an empty line, the banner, an empty line, the title
// rule line with the version field, and one empty line before the first question.
#include "appfile/file_header.hpp"

#include <string_view>

#include "appfile/cp437_text.hpp"
#include "data/file_banner.hpp"

namespace {

// The rule line: a space, 26 lines, the form's title, 17 lines, the version field between two
// small squares, 3 lines.
constexpr std::u8string_view title_rule_line =
    u8" ──────────────────────────[ Quarn Application Form ]─────────────────■xxxx■───\n";

constexpr std::size_t header_size = cp437_size(u8"\n") + cp437_size(file_banner) +
                                    cp437_size(u8"\n") + cp437_size(title_rule_line) +
                                    cp437_size(u8"\n");
static_assert(header_size == 573);

constexpr std::array<uint8_t, 573> header_bytes() {
  std::array<uint8_t, 573> bytes{};
  std::size_t at = 0;
  for (const std::u8string_view piece :
       {std::u8string_view{u8"\n"}, file_banner, std::u8string_view{u8"\n"}, title_rule_line,
        std::u8string_view{u8"\n"}}) {
    cp437_detail::convert(piece, {}, [&](uint8_t byte) { bytes[at++] = byte; });
  }
  return bytes;
}

constexpr std::array<uint8_t, 573> stored_header = header_bytes();
static_assert(stored_header[file_header_version_offset] == 'x' &&
              stored_header[file_header_version_offset + 3] == 'x' &&
              stored_header[file_header_version_offset - 1] == 0xFE &&
              stored_header[file_header_version_offset + 4] == 0xFE);

}  // namespace

const std::array<uint8_t, 573> stored_file_header = stored_header;
std::array<uint8_t, 573> file_header = stored_header;
