// merge_template with small templates and lists of its own: where a merge stops, what it
// writes for empty answers and at the list's end, and that a malformed template or list,
// or one that runs out without its end byte, takes the write-failure ending (which leaves no
// file).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appfile/merge_template.hpp"
#include "platform/headless.hpp"

namespace {

namespace fs = std::filesystem;

// Runs merge_template inside a small program on the headless machine, once per table row, and
// checks what it leaves behind. Each row's template and list go through bytes() into file-level
// vectors, which must be filled before the machine runs. Results come back through merge_returned,
// the written file and the kept messages. Both endings give return code 0, so the flag and the
// message tell them apart.
std::vector<uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Read by the program, which the machine runs without arguments.
std::vector<uint8_t> merge_template_bytes;
std::vector<uint8_t> merge_list_bytes;
bool merge_returned = false;

void merge_program() {
  // Cleared on each run, or a true left by an earlier row would hide a merge that ended the
  // program.
  merge_returned = false;
  const auto file = pc::dos_create("MERGE.TXT", 0);
  // Code 1 sets a failed create apart from the merge's own failure ending, which gives 0.
  if (!file) pc::dos_terminate(1);
  merge_template(merge_template_bytes, merge_list_bytes, *file);
  merge_returned = true;
  pc::dos_close(*file);
  pc::dos_terminate(0);
}

TEST(AppfileMerge, WritesOneLinePerQuestionAndStopsAtEitherEnd) {
  struct Case {
    const char* what;
    std::string_view question_template;
    std::string_view list;
    std::string_view file;
    bool fails;
  };
  using namespace std::string_view_literals;
  // clang-format off
  const std::array<Case, 9> cases{{
      {.what = "two questions", .question_template = "A: \x01" "B: \x01\0"sv,
       .list = "one\x02two\x02"sv, .file = "A: one\r\nB: two\r\n", .fails = false},
      {.what = "empty answer is a zero-byte write", .question_template = "A: \x01\0"sv,
       .list = "\x02"sv, .file = "A: \r\n", .fails = false},
      {.what = "template ends first; the rest of the list is never read",
       .question_template = "A\x01\0"sv, .list = "x\x02\x01\x01"sv, .file = "Ax\r\n",
       .fails = false},
      {.what = "list ends: pending answer and line end not written",
       .question_template = "A\x01" "B\x01" "C\x01\0"sv, .list = "x\x02yy\0"sv, .file = "Ax\r\nB",
       .fails = false},
      {.what = "list ends where an answer would begin", .question_template = "A\x01" "B\x01\0"sv,
       .list = "x\x02\0"sv, .file = "Ax\r\nB", .fails = false},
      {.what = "0x02 in the template", .question_template = "A\x02" "B\x01\0"sv,
       .list = "x\x02"sv, .file = "", .fails = true},
      {.what = "0x01 in the list", .question_template = "A\x01" "B\x01\0"sv,
       .list = "x\x02y\x01z\x02"sv, .file = "", .fails = true},
      {.what = "template without its end byte", .question_template = "A\x01"sv,
       .list = "x\x02y\x02"sv, .file = "", .fails = true},
      {.what = "list without its end mark", .question_template = "A\x01" "B\x01\0"sv,
       .list = "x\x02yz"sv, .file = "", .fails = true},
  }};
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    merge_template_bytes = bytes(c.question_template);
    merge_list_bytes = bytes(c.list);
    pc::HeadlessMachine machine;
    EXPECT_EQ(machine.run(merge_program), 0);
    EXPECT_EQ(merge_returned, !c.fails);
    std::ifstream in(machine.directory() / "MERGE.TXT", std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(file, c.file);
    // A failed merge is no whole file: nothing of it is left.
    EXPECT_EQ(fs::exists(machine.directory() / "MERGE.TXT"), !c.fails);
    const std::vector<std::string> kept = machine.kept_messages();
    if (c.fails) {
      EXPECT_EQ(kept, std::vector<std::string>{"Couldn't write to the application file."});
    } else {
      EXPECT_TRUE(kept.empty());
    }
  }
}

}  // namespace
