// The applicant of the scripted show: the 21 answers typed into the fields in order, as
// code-page-437 text, read from a UTF-8 file or built in.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace show {

constexpr int applicant_answers = 21;  // 11 general, then 10 artist answers

struct Applicant {
  std::array<std::string, applicant_answers> answers;  // CP437 bytes, each as typed
};

// The applicant the tools show when given none: a Finnish artist, so that the pictures show
// letters beyond ASCII (the real name has 0x84, an a with two dots).
Applicant built_in_applicant();

// Reads an applicant file: UTF-8 text, one answer a line (LF or CR LF ends a line, the last
// line may go without), exactly 21 lines, empty ones for empty answers. Each character
// becomes the CP437 byte the terminal types for it. Throws std::runtime_error naming the
// file and line when the file cannot be read, is not UTF-8, has another number of lines,
// holds a character that types no CP437 character (a tab, say), or an answer longer than its
// field takes (the editor would cut it), with its length and the field's.
Applicant read_applicant_file(const std::filesystem::path& path);

}  // namespace show
