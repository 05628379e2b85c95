// The file writer on the headless machine: a small program fills both answer lists as the
// field editor does, fills in the version and writes the file; the tests then read the file
// from the machine's current directory and what was printed and kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/version.hpp"
#include "appfile/answer_lists.hpp"
#include "appfile/write_application_file.hpp"
#include "platform/headless.hpp"
#include "tests/appfile/expected_file.hpp"
#include "tests/support/read_file.hpp"

namespace {

namespace fs = std::filesystem;
using appfile_expected::prefixes;

constexpr std::string_view create_message = "Couldn't create application file.";
constexpr std::string_view write_message = "Couldn't write to the application file.";

struct Applicant {
  std::array<std::string, 11> general;
  std::array<std::string, 10> artist;
};

// The worked example's applicant: handle Nightjar, abbreviation NJ, no age; a few answers
// hold code-page-437 bytes above 0x7F, which the file must keep as they are.
Applicant nightjar() {
  return {.general = {"Nightjar", "NJ", "J\x94rgen Nyg\x86rd", "", "Troms\x94, Norway",
                      "nj@example.org", "The Fjord Line", "+47 555 01 234", "", "Quarn",
                      "Night Crew, Polar"},
          .artist = {"seven years", "two weeks", "\xAB a day", "three or four", "Deluxe Paint",
                     "320x200 in 256 colours", "logos", "Quarn", "the ones with \xC4\xC4 lines",
                     "#demoscene \xFF\x80"}};
}

Applicant empty_applicant() { return {}; }

// Read by the program functions below, which the machine runs without arguments.
Applicant current_applicant;
bool writer_returned = false;

// Fills a list as the field editor leaves it: each answer and its end mark from the first
// byte on, over whatever an earlier run left in the buffer (the lists are never cleared).
void fill_answers(std::span<uint8_t> list, std::span<const std::string> answers) {
  std::fill(list.begin(), list.end(), uint8_t{'Z'});
  std::size_t at = 0;
  for (const std::string& answer : answers) {
    for (const char ch : answer) list[at++] = static_cast<uint8_t>(ch);
    list[at++] = 0x02;
  }
}

void write_program() {
  fill_answers(general_answers, current_applicant.general);
  fill_answers(artist_answers, current_applicant.artist);
  patch_version();
  writer_returned = false;
  write_application_file();
  writer_returned = true;
  pc::dos_terminate(0);
}

struct WriterRun {
  int return_code = -1;
  std::map<std::string, std::string> files;  // name in the directory -> content
  std::string printed;
  std::vector<std::string> kept;
  bool writer_returned = false;
};

using test_support::read_file;

WriterRun run_writer(const Applicant& applicant,
                     const std::function<void(pc::HeadlessMachine&)>& prepare = {}) {
  current_applicant = applicant;
  pc::HeadlessMachine machine;
  if (prepare) prepare(machine);
  WriterRun run;
  run.return_code = machine.run(write_program);
  for (const auto& entry : fs::directory_iterator(machine.directory())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    run.files[entry.path().filename().string()] = read_file(entry.path());
  }
  run.printed = machine.printed();
  run.kept = machine.kept_messages();
  run.writer_returned = writer_returned;
  return run;
}

// The file after its header, from the description: each question's prefix, answer and
// CR LF, then the trailer.
std::string expected_body(const Applicant& applicant) {
  std::string body;
  for (std::size_t i = 0; i < 21; ++i) {
    const std::string& answer = i < 11 ? applicant.general[i] : applicant.artist[i - 11];
    body += std::string(prefixes[i]) + answer + "\r\n";
  }
  return body + appfile_expected::trailer();
}

std::size_t answer_bytes(const Applicant& applicant) {
  std::size_t total = 0;
  for (const std::string& a : applicant.general) total += a.size();
  for (const std::string& a : applicant.artist) total += a.size();
  return total;
}

const std::string nj_name = "NJ\u2500\u2500APP.TXT";

TEST(AppfileWriter, WritesHeaderQuestionLinesAndTrailerExactly) {
  const Applicant applicant = nightjar();
  const WriterRun run = run_writer(applicant);
  EXPECT_EQ(run.return_code, 0);
  EXPECT_TRUE(run.writer_returned);
  EXPECT_TRUE(run.printed.empty());
  EXPECT_TRUE(run.kept.empty());
  ASSERT_EQ(run.files.size(), 1u);
  ASSERT_EQ(run.files.count(nj_name), 1u) << run.files.begin()->first;
  const std::string& file = run.files.at(nj_name);

  // The header is 573 bytes: the first question line starts right after it.
  const std::size_t first_line = file.find(prefixes[0]);
  EXPECT_EQ(first_line, 573u);
  appfile_expected::expect_header(std::string_view(file).substr(0, 573), "1.06");
  EXPECT_EQ(file.substr(573), expected_body(applicant));
  EXPECT_EQ(file.size(), 2037 + answer_bytes(applicant));

  // The worked example: the handle's line is 60 bytes; the abbreviation stands on the second
  // line; the empty age gives the prefix followed at once by CR LF.
  EXPECT_EQ(file.substr(573, 60), std::string(prefixes[0]) + "Nightjar\r\n");
  EXPECT_EQ(file.substr(633, 54), std::string(prefixes[1]) + "NJ\r\n");
  EXPECT_NE(file.find("\r\n" + std::string(prefixes[3]) + "\r\n"), std::string::npos);
  // Answer bytes above 0x7F arrive unchanged.
  EXPECT_NE(file.find("Troms\x94, Norway\r\n"), std::string::npos);
  EXPECT_NE(file.find("#demoscene \xFF\x80\r\n"), std::string::npos);
  // The last byte is the e-mail address setting's last character.
  EXPECT_EQ(file.back(), email_address_setting.back());
}

TEST(AppfileWriter, AllAnswersEmptyGive1665BytesBeforeTheTrailer) {
  const WriterRun run = run_writer(empty_applicant());
  ASSERT_EQ(run.files.count("\u2500\u2500\u2500\u2500APP.TXT"), 1u);
  const std::string& file = run.files.begin()->second;
  const std::string trailer = appfile_expected::trailer();
  ASSERT_GE(file.size(), trailer.size());
  const std::size_t before_trailer = file.size() - trailer.size();
  EXPECT_EQ(before_trailer, 1665u);
  EXPECT_EQ(file.substr(before_trailer), trailer);
  EXPECT_EQ(trailer.size(), 372u);
  EXPECT_EQ(file.size(), 2037u);
  // Every question line is its 50-byte prefix and CR LF: 21 x 52 bytes after the header.
  EXPECT_EQ(before_trailer - 573, 21u * 52u);
}

// One run after another in the same process, long abbreviation before short ones, so a
// name left over from an earlier run would show.
TEST(AppfileWriter, FileNameIsTheAbbreviationOverTheFillCharacters) {
  struct Case {
    std::string abbreviation;
    std::string name;
  };
  // clang-format off
  const std::array<Case, 7> cases{{
      {.abbreviation = "ABC", .name = "ABC\u2500APP.TXT"},
      {.abbreviation = "NJ", .name = "NJ\u2500\u2500APP.TXT"},
      {.abbreviation = "Q", .name = "Q\u2500\u2500\u2500APP.TXT"},
      {.abbreviation = "", .name = "\u2500\u2500\u2500\u2500APP.TXT"},
      // A leading '.' would hide the file the closing screen says to send: it becomes '_'
      // in the name, and stays as typed in the file.
      {.abbreviation = ".", .name = "_\u2500\u2500\u2500APP.TXT"},
      {.abbreviation = "..", .name = "_.\u2500\u2500APP.TXT"},
      {.abbreviation = ".NJ", .name = "_NJ\u2500APP.TXT"},
  }};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE("abbreviation \"" + c.abbreviation + "\"");
    Applicant applicant = nightjar();
    applicant.general[1] = c.abbreviation;
    const WriterRun run = run_writer(applicant);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files.begin()->first, c.name);
    EXPECT_NE(run.files.begin()->second.find(std::string(prefixes[1]) + c.abbreviation + "\r\n"),
              std::string::npos);
  }
}

// The abbreviation names a file; a path in it must not put the file in another directory.
TEST(AppfileWriter, SlashesInTheAbbreviationKeepTheFileInTheCurrentDirectory) {
  for (const std::string abbreviation : {"../", "/ab", "..\\", "\\.."}) {
    SCOPED_TRACE("abbreviation \"" + abbreviation + "\"");
    Applicant applicant = nightjar();
    applicant.general[1] = abbreviation;
    current_applicant = applicant;
    pc::HeadlessMachine machine;
    const fs::path outside = machine.directory().parent_path() / "\u2500APP.TXT";
    EXPECT_EQ(machine.run(write_program), 0);
    EXPECT_TRUE(writer_returned);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists("/ab\u2500APP.TXT"));
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(machine.directory())) {
      found.push_back(entry.path());
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(found[0]));
    EXPECT_EQ(read_file(found[0]).substr(573), expected_body(applicant));
  }
}

TEST(AppfileWriter, ReplacesAnExistingFileOfTheSameName) {
  const Applicant applicant = nightjar();
  const WriterRun run = run_writer(applicant, [](pc::HeadlessMachine& machine) {
    std::ofstream(machine.directory() / nj_name, std::ios::binary) << std::string(5000, 'q');
  });
  ASSERT_EQ(run.files.count(nj_name), 1u);
  const std::string& file = run.files.at(nj_name);
  EXPECT_EQ(file.size(), 2037 + answer_bytes(applicant));
  EXPECT_EQ(file.substr(573), expected_body(applicant));
}

TEST(AppfileWriter, CreateFailurePrintsAndKeepsItsMessageAndWritesNothing) {
  const WriterRun run = run_writer(nightjar(), [](pc::HeadlessMachine& m) { m.fail_create(); });
  EXPECT_EQ(run.return_code, 0);
  EXPECT_FALSE(run.writer_returned);
  EXPECT_TRUE(run.files.empty());
  EXPECT_EQ(run.printed.rfind(std::string(create_message) + "\r\n", 0), 0u) << run.printed;
  EXPECT_EQ(run.kept, std::vector<std::string>{std::string(create_message)});
}

// Writes are numbered from the first of the run: 1 the header, then three per question
// (prefix, answer, line end), 65 the trailer. Each failure prints and keeps the write message
// and ends the program with code 0; nothing of the unfinished file is left, and a file of the
// same name from before keeps what it held.
TEST(AppfileWriter, AFailedWriteEndsTheProgramAndLeavesNoPartialFile) {
  const Applicant applicant = nightjar();
  const std::array<int, 6> write_numbers{1,  2,  4,
                                         15, 16, 65};  // header ... fifth answer ... trailer
  for (const int write_number : write_numbers) {
    SCOPED_TRACE("write " + std::to_string(write_number));
    for (const bool existing : {false, true}) {
      const WriterRun run = run_writer(applicant, [&](pc::HeadlessMachine& m) {
        if (existing) std::ofstream(m.directory() / nj_name, std::ios::binary) << "last year's";
        m.fail_write_number(write_number);
      });
      EXPECT_EQ(run.return_code, 0);
      EXPECT_FALSE(run.writer_returned);
      using Files = std::map<std::string, std::string>;
      const Files before = existing ? Files{{nj_name, "last year's"}} : Files{};
      EXPECT_EQ(run.files, before);
      EXPECT_EQ(run.printed.rfind(std::string(write_message) + "\r\n", 0), 0u) << run.printed;
      EXPECT_EQ(run.kept, std::vector<std::string>{std::string(write_message)});
    }
  }
}

// A write that takes fewer bytes than asked (a full disk) and a close that fails leave the
// file incomplete as surely as a failed write, so they take the same ending.
TEST(AppfileWriter, AShortWriteOrAFailedCloseIsAWriteFailure) {
  const Applicant applicant = nightjar();
  struct Case {
    const char* what;
    std::function<void(pc::HeadlessMachine&)> prepare;
  };
  // clang-format off
  const std::array<Case, 4> cases{{
      {.what = "short header", .prepare = [](pc::HeadlessMachine& m) { m.short_write_number(1); }},
      {.what = "short fifth answer", .prepare = [](pc::HeadlessMachine& m) { m.short_write_number(15); }},
      {.what = "short trailer", .prepare = [](pc::HeadlessMachine& m) { m.short_write_number(65); }},
      {.what = "failed close", .prepare = [](pc::HeadlessMachine& m) { m.fail_close(); }},
  }};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WriterRun run = run_writer(applicant, c.prepare);
    EXPECT_EQ(run.return_code, 0);
    EXPECT_FALSE(run.writer_returned);
    EXPECT_TRUE(run.files.empty());
    EXPECT_EQ(run.kept, std::vector<std::string>{std::string(write_message)});
  }
}

}  // namespace
