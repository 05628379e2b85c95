// The field editor's key rules on the headless machine: tables of key sequences with the answer
// bytes and field Cells they must leave, the field's Cells between keys, and Esc.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/screen_image.hpp"
#include "platform/headless.hpp"
#include "platform/machine.hpp"
#include "platform/pc.hpp"
#include "screen/field_editor.hpp"
#include "screen/text_mode.hpp"

namespace {

// A five-Cell field at row 5, columns 10-14, with a marker Cell after it that must never change.
constexpr FieldSpec field = {5, 10, 5};
// Fills the answer list before each run, so a byte the editor did not write can be told from an
// answer character or the end mark.
constexpr uint8_t list_fill = 0xEE;
// A start other than zero shows that the editor writes from the given position on and that the
// position it returns counts from the list's beginning.
constexpr uint16_t start_position = 3;

// Keys written as text: plain characters type themselves, and <NAME> gives the BIOS word of
// a key without a plain character.
std::vector<uint16_t> keys(std::string_view script) {
  struct Named {
    std::string_view name;
    uint16_t word;
  };
  // clang-format off
  constexpr std::array<Named, 12> named = {{
      {.name = "<BS>", .word = 0x0E08},
      {.name = "<CR>", .word = 0x1C0D},
      {.name = "<ESC>", .word = 0x011B},
      {.name = "<TAB>", .word = 0x0F09},
      {.name = "<UP>", .word = 0x4800},
      {.name = "<F1>", .word = 0x3B00},
      {.name = "<NUL>", .word = 0x0000},
      {.name = "<^A>", .word = 0x1E01},
      {.name = "<^H>", .word = 0x2308},
      {.name = "<^M>", .word = 0x320D},
      {.name = "<^[>", .word = 0x1A1B},
      {.name = "<^BS>", .word = 0x0E7F},
  }};
  // clang-format on
  std::vector<uint16_t> words;
  for (std::size_t at = 0; at < script.size();) {
    bool found = false;
    for (const Named& key : named) {
      // Names are compared at the current place, and substr shortens itself near the end of the
      // script. A '<' that begins no listed name is typed as itself, so a misspelt name turns into
      // plain characters instead of an error.
      if (script.substr(at, key.name.size()) == key.name) {
        words.push_back(key.word);
        at += key.name.size();
        found = true;
        break;
      }
    }
    // The cast keeps codes above 0x7F positive: where char is signed, \xFF would otherwise widen
    // to 0xFFFF and bring a false scan code.
    if (!found) words.push_back(static_cast<uint8_t>(script[at++]));  // scan code 0 is enough
  }
  return words;
}

// The field's Cells written as text: '_' a placeholder, '#' the cursor mark, anything else a
// typed character in light grey.
std::string field_cells(const uint8_t* text_memory) {
  std::string cells;
  for (int i = 0; i < field.maximum_length; ++i) {
    const uint8_t c = text_memory[cell_offset(field.row, field.column + i)];
    const uint8_t a = text_memory[cell_offset(field.row, field.column + i) + 1];
    if (c == placeholder_character && a == placeholder_attribute)
      cells += '_';
    else if (c == cursor_mark_character && a == cursor_mark_attribute)
      cells += '#';
    else if (a == typed_attribute)
      cells += static_cast<char>(c);
    else
      cells += '?';
  }
  return cells;
}

// run_editor takes no arguments and ends by terminating the program, so its results are left in
// these variables for the test to read after the run. They carry over between runs, and each run
// has to set them again.
std::array<uint8_t, 80> answer_list;
uint16_t returned_position = 0;
bool returned = false;
std::string cells_on_return;
bool marker_kept = false;
uint64_t frames_editing = 0;

void draw_field() {
  for (int i = 0; i < field.maximum_length; ++i) {
    pc::text_memory()[cell_offset(field.row, field.column + i)] = placeholder_character;
    pc::text_memory()[cell_offset(field.row, field.column + i) + 1] = placeholder_attribute;
  }
  // Column 15 is the first one past the field. A cursor mark drawn at the input position of a full
  // field would land here.
  pc::text_memory()[cell_offset(field.row, field.column + field.maximum_length)] = 'X';
  pc::text_memory()[cell_offset(field.row, field.column + field.maximum_length) + 1] = 0x4F;
}

void run_editor() {
  set_text_mode();
  draw_field();
  answer_list.fill(list_fill);
  returned = false;
  const uint64_t first_frame = pc::current_machine().frames_presented();
  returned_position = edit_field(field, answer_list, start_position);
  frames_editing = pc::current_machine().frames_presented() - first_frame;
  returned = true;
  cells_on_return = field_cells(pc::text_memory());
  const uint8_t* marker =
      pc::text_memory() + cell_offset(field.row, field.column + field.maximum_length);
  marker_kept = marker[0] == 'X' && marker[1] == 0x4F;
  wait_retrace();
  wait_retrace();
  pc::dos_terminate(0);
}

// `echoes`: the characters taken, each echoed after one retrace; no other key waits for one.
struct EditCase {
  std::string_view name;
  std::string_view script;
  std::string_view answer;
  std::string_view cells;
  uint64_t echoes;
};

// clang-format off
constexpr std::array<EditCase, 12> edit_cases = {{
    {.name = "Enter on an empty field", .script = "<CR>", .answer = "", .cells = "_____",
     .echoes = 0},
    {.name = "a short answer", .script = "ab<CR>", .answer = "ab", .cells = "ab___", .echoes = 2},
    {.name = "the maximum length, no cursor mark left", .script = "abcde<CR>", .answer = "abcde",
     .cells = "abcde", .echoes = 5},
    {.name = "characters into a full field are ignored", .script = "abcdefg<CR>", .answer = "abcde",
     .cells = "abcde", .echoes = 5},
    {.name = "Backspace on a full field, then a character", .script = "abcde<BS>x<CR>",
     .answer = "abcdx", .cells = "abcdx", .echoes = 6},
    {.name = "Backspace on a full field, then Enter", .script = "abcde<BS><CR>", .answer = "abcd",
     .cells = "abcd_", .echoes = 5},
    {.name = "Backspace on an empty field is ignored", .script = "<BS><BS>a<CR>", .answer = "a",
     .cells = "a____", .echoes = 1},
    {.name = "Backspace past the start", .script = "abc<BS><BS><BS><BS>xyz<CR>", .answer = "xyz",
     .cells = "xyz__", .echoes = 6},
    {.name = "keys without a character and control codes are ignored",
     .script = "a<TAB><UP><F1><^A><NUL>b<CR>", .answer = "ab", .cells = "ab___", .echoes = 2},
    {.name = "codes from 0x7F up are characters", .script = "<^BS>\x82\xFF<CR>",
     .answer = "\x7F\x82\xFF", .cells = "\x7F\x82\xFF__", .echoes = 3},
    {.name = "Ctrl+H and Ctrl+M act as Backspace and Enter", .script = "ab<^H>c<^M>",
     .answer = "ac", .cells = "ac___", .echoes = 3},
    {.name = "a removed character never stays in the answer", .script = "abcd<BS><BS><CR>",
     .answer = "ab", .cells = "ab___", .echoes = 4},
}};
// clang-format on

TEST(EditField, KeySequencesLeaveTheirAnswerAndCells) {
  for (const EditCase& edit : edit_cases) {
    SCOPED_TRACE(edit.name);
    pc::HeadlessMachine machine;
    for (uint16_t word : keys(edit.script)) machine.key_when_waiting(word);
    ASSERT_EQ(machine.run(run_editor), 0);
    ASSERT_TRUE(returned);
    const std::string expected_bytes = std::string(edit.answer) + '\x02';
    EXPECT_EQ(returned_position, start_position + expected_bytes.size());
    EXPECT_EQ(
        std::string(answer_list.begin() + start_position, answer_list.begin() + returned_position),
        expected_bytes);
    for (int i = 0; i < start_position; ++i) EXPECT_EQ(answer_list[i], list_fill) << "byte " << i;
    EXPECT_EQ(cells_on_return, edit.cells);
    EXPECT_TRUE(marker_kept) << "the Cell after the field changed";
    EXPECT_EQ(frames_editing, edit.echoes);
  }
}

// The field as the screen shows it between keys, which come 50 ms (three and a half frames)
// apart: each character is echoed within two frames of its key.
TEST(EditField, ShowsTheCursorMarkAtTheInputPositionBetweenKeys) {
  struct Step {
    std::string_view key;
    std::string_view cells_after;
  };
  // clang-format off
  constexpr std::array<Step, 15> steps = {{
      {.key = "a", .cells_after = "a#___"},
      {.key = "b", .cells_after = "ab#__"},
      {.key = "<BS>", .cells_after = "a#___"},
      {.key = "c", .cells_after = "ac#__"},
      {.key = "d", .cells_after = "acd#_"},
      {.key = "e", .cells_after = "acde#"},
      {.key = "f", .cells_after = "acdef"},
      {.key = "g", .cells_after = "acdef"},
      {.key = "<BS>", .cells_after = "acde#"},
      {.key = "x", .cells_after = "acdex"},
      {.key = "<BS>", .cells_after = "acde#"},
      {.key = "<BS>", .cells_after = "acd#_"},
      {.key = "<UP>", .cells_after = "acd#_"},
      {.key = "<BS>", .cells_after = "ac#__"},
      {.key = "<CR>", .cells_after = "ac___"},
  }};
  // clang-format on
  constexpr pc::MachineTime first_key = pc::crystal_hz;  // 1 s, long after the field is drawn
  constexpr pc::MachineTime key_gap = pc::crystal_hz / 20;
  pc::HeadlessMachine machine;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    machine.key_at(first_key + i * key_gap, keys(steps[i].key).at(0), key_gap / 2);
  }
  ASSERT_EQ(machine.run(run_editor), 0);
  ASSERT_TRUE(returned);
  EXPECT_EQ(
      std::string(answer_list.begin() + start_position, answer_list.begin() + returned_position),
      std::string("ac\x02"));

  // The Cells in the last frame before a given time.
  const auto cells_before = [&](pc::MachineTime time) {
    const pc::Frame* last = nullptr;
    for (const pc::Frame& frame : machine.frames()) {
      if (frame.time < time) last = &frame;
    }
    std::array<uint8_t, pc::text_memory_bytes> memory{};
    std::copy(last->cells.begin(), last->cells.end(), memory.begin());
    return field_cells(memory.data());
  };
  EXPECT_EQ(cells_before(first_key), "#____") << "the cursor mark is drawn at once";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const pc::MachineTime next =
        i + 1 < steps.size() ? first_key + (i + 1) * key_gap : machine.now();
    EXPECT_EQ(cells_before(next), steps[i].cells_after) << "after key " << i << " " << steps[i].key;
  }
}

TEST(EditField, EscOrCtrlLeftBracketEndsTheProgramWithoutReturning) {
  for (std::string_view script : {"ab<ESC>", "<ESC>", "abcde<^[>"}) {
    SCOPED_TRACE(script);
    pc::HeadlessMachine machine;
    for (uint16_t word : keys(script)) machine.key_when_waiting(word);
    EXPECT_EQ(machine.run(run_editor), 0);
    EXPECT_FALSE(returned);
    for (uint8_t byte : answer_list) EXPECT_NE(byte, 0x02) << "no end mark is written";
    // The exit sequence's screen: the title line on row 0.
    EXPECT_EQ(pc::frame_row_text(machine.frames().back(), 0).substr(0, 29),
              "Quarn Application Generator v");
  }
}

}  // namespace
