// Applicant files: UTF-8 lines to the CP437 the terminal types, line ends, and the files
// refused with the line that is wrong.
#include "tools/show/applicant.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "screen/question_screens.hpp"

namespace {

// The name is the same for each call in a process, so a case must be done with its file before the
// next is written.
std::filesystem::path write_file(const std::string& content) {
  const auto path =
      std::filesystem::temp_directory_path() / ("quarn-applicant-" + std::to_string(::getpid()));
  // The unnamed stream closes at the end of this statement, so the content is on disk before the
  // path is returned. Binary mode keeps the CR LF case as given.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// 21 lines: `first` and then "a2" ... "a21", each ended by `line_end`.
std::string lines(const std::string& first, const std::string& line_end = "\n") {
  // The cases below cut this text by byte counts: "x" and its line end take 2 bytes, "a2" to "a9"
  // take 3 each and "a10" to "a21" take 4. So substr(2 + 3) starts at "a3", and substr(2 + 3 * 4 +
  // 3) at "a7". A change to the wording here shifts those cuts.
  std::string text = first + line_end;
  for (int i = 2; i <= 21; ++i) text += "a" + std::to_string(i) + line_end;
  return text;
}

// `last_answer` has a default because the cases vary the start of the file or its line ends, and
// "a21" must come through each time.
struct ReadCase {
  const char* what;
  std::string content;
  std::string first_answer;  // as CP437
  std::string last_answer = "a21";
};

TEST(ApplicantFile, LinesBecomeTheCp437TheTerminalTypes) {
  // clang-format off
  const ReadCase cases[] = {
      {.what = "ASCII", .content = lines("Nightjar"), .first_answer = "Nightjar"},
      {.what = "a letter beyond ASCII", .content = lines("Nina J\u00e4rvinen"), .first_answer = "Nina J\x84rvinen"},
      {.what = "line drawing and Greek",
       .content = lines("\u2500\u2500 \u03c0 \u00df \u03b2"),
       .first_answer = "\xC4\xC4 \xE3 \xE1 \xE1"},
      {.what = "CR LF line ends", .content = lines("x", "\r\n"), .first_answer = "x"},
      {.what = "no line end after the last line",
       .content = lines("x").substr(0, lines("x").size() - 1),
       .first_answer = "x"},
      {.what = "an empty answer", .content = lines(""), .first_answer = ""},
      {.what = "an answer as long as its field takes", .content = lines(std::string(20, 'w')),
       .first_answer = std::string(20, 'w')},
      {.what = "the longest field's longest answer",
       .content = "a1\na2\na3\na4\na5\n" + std::string(58, 'e') + "\n" + lines("x").substr(2 + 3 * 4 + 3),
       .first_answer = "a1"},
  };
  // clang-format on
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = write_file(c.content);
    const show::Applicant applicant = show::read_applicant_file(path);
    std::filesystem::remove(path);
    EXPECT_EQ(applicant.answers.front(), c.first_answer);
    EXPECT_EQ(applicant.answers[1], "a2");
    EXPECT_EQ(applicant.answers.back(), c.last_answer);
  }
}

// `message` is only a part of the error text, so the wording around it may change without breaking
// a case.
struct RefusedCase {
  const char* what;
  std::string content;
  std::string message;  // found in the error
};

// Apart from the cases with a wrong number of lines, each file has 21 lines and one fault, so the
// line number in the message can only come from that fault.
TEST(ApplicantFile, FilesThatCannotBeTypedAreRefusedWithTheirLine) {
  // clang-format off
  const RefusedCase cases[] = {
      {.what = "20 lines", .content = lines("x").substr(2), .message = "holds 20 lines"},
      {.what = "22 lines", .content = lines("x") + "more\n", .message = "holds 22 lines"},
      {.what = "an empty file", .content = "", .message = "holds 0 lines"},
      {.what = "not UTF-8", .content = lines("J\xE4rvinen"), .message = "line 1: not UTF-8"},
      {.what = "a character without CP437", .content = lines("5 \u20ac"), .message = "line 1: character U+20AC"},
      {.what = "a tab", .content = "a1\n\tx\n" + lines("x").substr(2 + 3), .message = "line 2: character U+0009"},
      // An answer the editor would cut: which one, its length and its field's.
      {.what = "a handle of 21", .content = lines(std::string(21, 'w')),
       .message = "line 1: an answer of 21 characters, but its field takes 20"},
      {.what = "an abbreviation of 4", .content = "a1\nABCD\n" + lines("x").substr(2 + 3),
       .message = "line 2: an answer of 4 characters, but its field takes 3"},
      {.what = "the last answer, 30 characters of two bytes each",
       .content = lines("x").substr(0, lines("x").size() - 4) + [] {
         // Thirty characters of two bytes make 60 bytes of UTF-8. The message must say 30, which
         // shows that length is counted in characters and not in bytes.
         std::string s;
         for (int i = 0; i < 30; ++i) s += "\u00e4";
         return s;
       }() + "\n",
       .message = "line 21: an answer of 30 characters, but its field takes 29"},
  };
  // clang-format on
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = write_file(c.content);
    try {
      show::read_applicant_file(path);
      // Reached only when nothing was thrown. It records the failure without leaving the test, so
      // the file is still removed and the remaining cases run.
      ADD_FAILURE() << "read without complaint";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // The error must name the file as well as the line.
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
  }
}

TEST(ApplicantFile, AMissingFileIsRefused) {
  EXPECT_THROW(show::read_applicant_file("/nonexistent/quarn-applicant"), std::runtime_error);
}

// The pictures show the built-in answers whole, so none may be cut by its field.
TEST(ApplicantFile, TheBuiltInAnswersFitTheirFields) {
  const show::Applicant applicant = show::built_in_applicant();
  EXPECT_EQ(applicant.answers[2], "Nina J\x84rvinen");
  // One counter runs through both loops: the answers are stored in the order of the general fields
  // followed by the artist fields. Sizes can be compared directly with the field lengths because a
  // CP437 character is one byte.
  std::size_t answer = 0;
  for (const FieldSpec& field : general_fields)
    EXPECT_LE(applicant.answers[answer++].size(), field.maximum_length);
  for (const FieldSpec& field : artist_fields)
    EXPECT_LE(applicant.answers[answer++].size(), field.maximum_length);
}

}  // namespace
