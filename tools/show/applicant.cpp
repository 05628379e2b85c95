// Applicant files: lines of UTF-8 to CP437 through the platform's decoder and code page
// table, the characters the terminal types for them.
#include "tools/show/applicant.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"
#include "screen/question_screens.hpp"

namespace show {
namespace {

// Turns a text file into an Applicant, or supplies a fixed one. The reader loads the whole file,
// splits it, checks the number of lines, then converts and measures one answer at a time, so the
// first failure in that order is the one thrown. General answers come first in the array and
// artist answers follow.
constexpr int general_answer_count = static_cast<int>(general_fields.size());
// The index arithmetic in read_applicant_file relies on the two field tables together covering
// each answer exactly once.
static_assert(general_fields.size() + artist_fields.size() == applicant_answers);

// Lines count from 1; a line of 0 means the whole file is at fault and leaves the number out of
// the message.
[[noreturn]] void refuse(const std::filesystem::path& path, int line, const std::string& why) {
  throw std::runtime_error(path.string() + (line > 0 ? " line " + std::to_string(line) : "") +
                           ": " + why);
}

// Gives one byte for each code point, so the size of the result is its length in characters and
// can be compared with a field's maximum.
std::string to_cp437(const std::filesystem::path& path, int line, const std::string& utf8) {
  std::u32string code_points;
  if (!pc::decode_utf8(std::string_view(utf8), [&](char32_t c) { code_points += c; })) {
    refuse(path, line, "not UTF-8 text");
  }
  std::string cp437;
  for (char32_t c : code_points) {
    const auto byte = pc::unicode_to_cp437(c);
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

// These bytes are already CP437 and don't pass through to_cp437 or the length check. A hex escape
// runs on over any hex digits after it: \x84 ends here only because r is not one.
Applicant built_in_applicant() {
  return {{
      "Nightjar",
      "NJ",
      "Nina J\x84rvinen",
      "19",
      "Oulu, Finland",
      "nj@example.net",
      "Dark Hall",
      "+358 555 0199",
      "",
      "none",
      "Fluxus, Polar",
      "six years",
      "a week",
      "two days",
      "four or five",
      "Deluxe Paint IIe",
      "320x200x256",
      "logos",
      "Quarn",
      "the ones with \xC4\xC4 lines",
      "#amiga",
  }};
}

Applicant read_applicant_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path, 0, "cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) refuse(path, 0, "cannot be read");

  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no extra line, while an empty line between two others is kept: "a\n\nb\n"
  // gives "a", "" and "b". An empty file gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  if (lines.size() != applicant_answers) {
    refuse(path, 0,
           "holds " + std::to_string(lines.size()) + " lines, not one answer a line for the " +
               std::to_string(applicant_answers) + " fields");
  }
  Applicant applicant;
  for (int i = 0; i < applicant_answers; ++i) {
    applicant.answers[i] = to_cp437(path, i + 1, lines[i]);
    // The editor would cut it, and the pictures would show less than the file says.
    const std::size_t field = i < general_answer_count
                                  ? general_fields[i].maximum_length
                                  : artist_fields[i - general_answer_count].maximum_length;
    if (applicant.answers[i].size() > field) {
      refuse(path, i + 1,
             "an answer of " + std::to_string(applicant.answers[i].size()) +
                 " characters, but its field takes " + std::to_string(field));
    }
  }
  return applicant;
}

}  // namespace show
