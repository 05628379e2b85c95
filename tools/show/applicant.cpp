// Applicant files: lines of UTF-8 (decoded by iconv) to CP437 through the terminal's mapping.
#include "tools/show/applicant.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/terminal/cp437_unicode.hpp"

namespace show {
namespace {

[[noreturn]] void refuse(const std::filesystem::path& path, int line, const std::string& why) {
  throw std::runtime_error(path.string() + (line > 0 ? " line " + std::to_string(line) : "") + ": " + why);
}

// The code points of a UTF-8 line; nothing when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(const std::string& text) {
  iconv_t to_utf32 = iconv_open("UTF-32LE", "UTF-8");
  if (to_utf32 == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert UTF-8");
  std::vector<char> out(4 * text.size() + 4);
  char* in_at = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_at = out.data();
  std::size_t out_left = out.size();
  const bool converted = iconv(to_utf32, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(to_utf32);
  if (!converted || in_left != 0) return std::nullopt;
  std::u32string code_points;
  for (const char* at = out.data(); at < out_at; at += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    code_points += static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<char32_t>(b[3]) << 24);
  }
  return code_points;
}

std::string to_cp437(const std::filesystem::path& path, int line, const std::string& utf8) {
  const auto code_points = decode_utf8(utf8);
  if (!code_points) refuse(path, line, "not UTF-8 text");
  std::string cp437;
  for (char32_t c : *code_points) {
    const auto byte = pc::terminal::unicode_to_cp437(c);
    if (!byte) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      refuse(path, line, std::string("character ") + name + " types no code page 437 character");
    }
    cp437 += static_cast<char>(*byte);
  }
  return cp437;
}

}  // namespace

Applicant built_in_applicant() {
  return {{
      "Nightjar", "NJ", "Nina J\x84rvinen", "19", "Oulu, Finland", "nj@example.net", "Dark Hall",
      "+358 555 0199", "", "none", "Fluxus, Polar",
      "six years", "a week", "two days", "four or five", "Deluxe Paint IIe", "320x200x256",
      "logos", "Quarn", "the ones with \xC4\xC4 lines", "#amiga",
  }};
}

Applicant read_applicant_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path, 0, "cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) refuse(path, 0, "cannot be read");

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() != applicant_answers) {
    refuse(path, 0, "holds " + std::to_string(lines.size()) + " lines, not one answer a line for the " +
                        std::to_string(applicant_answers) + " fields");
  }
  Applicant applicant;
  for (int i = 0; i < applicant_answers; ++i) applicant.answers[i] = to_cp437(path, i + 1, lines[i]);
  return applicant;
}

}  // namespace show
