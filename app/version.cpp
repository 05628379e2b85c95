// The title and credits lines, and the one-time patch of the version into them.
#include "app/version.hpp"

#include "appfile/file_header.hpp"

namespace {

// A text with its NUL as an array of exactly its size, so a line of the wrong length does not
// compile against the sizes in version.hpp.
template <std::size_t N>
constexpr std::array<char, N> text_line(const char (&text)[N]) {
  std::array<char, N> line{};
  for (std::size_t i = 0; i < N; ++i) line[i] = text[i];
  return line;
}

}  // namespace

const std::array<char, title_length + 1> stored_title_text =
    text_line("Quarn Application Generator vxxxx");
std::array<char, title_length + 1> title_text = stored_title_text;

// CP437 0xFA is the small middle dot between the credits.
const std::array<char, credits_length + 1> credits_text = text_line(
    "Code by Quarn \xFA Graphics by Quarn \xFA Music by Quarn \xFA Greetings to the scene!");

void patch_version() {
  file_header = stored_file_header;
  title_text = stored_title_text;
  for (std::size_t i = 0; i < version_text.size(); ++i) {
    file_header[file_header_version_offset + i] = static_cast<uint8_t>(version_text[i]);
  }
  for (std::size_t i = 0; i < version_text.size(); ++i) {
    title_text[title_length - version_text.size() + i] = version_text[i];
  }
}
