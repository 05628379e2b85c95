// The question texts of both screens, laid out into their templates at compile time: four
// spaces, the words, a space and dots up to 43 characters (none when the words fill them),
// then " : ". The answer then always starts at column 50 of its line.
#include "appfile/question_templates.hpp"

#include <string_view>

namespace {

// clang-format off
constexpr std::array<std::string_view, 11> general_questions{
    "handle",        "abbreviation", "real name",   "age",
    "country, city", "email address", "board name", "board number",
    "voice phone",   "current groups", "previous groups",
};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, 10> artist_questions{
    "how many years have you been drawing",
    "how long does it take to complete a picture",
    "how long does it take to complete a logo",
    "how many pieces can you make in one month",
    "what is your favorite drawing program",
    "what is your best drawing mode",
    "what are you best at (logos, pics, etc)",
    "which is your favorite group",
    "who are your favorite artists",
    "where do you usually hang out on irc",
};
// clang-format on

constexpr std::size_t words_width = 43;  // words, space and dots together

template <std::size_t Count>
constexpr std::array<uint8_t, Count*(question_prefix_size + 1) + 1> layout_template(
    const std::array<std::string_view, Count>& questions) {
  std::array<uint8_t, Count*(question_prefix_size + 1) + 1> bytes{};
  std::size_t at = 0;
  auto put = [&](char ch) { bytes[at++] = static_cast<uint8_t>(ch); };
  for (const std::string_view words : questions) {
    const std::size_t line_start = at;
    for (int i = 0; i < 4; ++i) put(' ');
    for (const char ch : words) put(ch);
    if (words.size() < words_width) {
      put(' ');
      for (std::size_t i = words.size() + 1; i < words_width; ++i) put('.');
    }
    for (const char ch : std::string_view{" : "}) put(ch);
    // A question longer than the layout allows would shift its answer; stop the build.
    if (at - line_start != question_prefix_size) throw "question too long for its prefix";
    bytes[at++] = template_answer_mark;
  }
  bytes[at++] = template_end_mark;
  return bytes;
}

}  // namespace

constexpr std::array<uint8_t, 11 * (question_prefix_size + 1) + 1> general_template =
    layout_template(general_questions);
constexpr std::array<uint8_t, 10 * (question_prefix_size + 1) + 1> artist_template =
    layout_template(artist_questions);
