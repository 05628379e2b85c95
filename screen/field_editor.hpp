// The field editor: takes one answer from the keyboard into an AnswerList, echoing it into a
// row of placeholder Cells on the screen. Typing and Backspace are the only editing; Enter
// ends the answer with the end mark 0x02 and Esc ends the program.
#pragma once

#include <cstdint>
#include <span>

// One input field: the Cells (row, column) to (row, column + maximum_length - 1).
struct FieldSpec {
  uint8_t row;
  uint8_t column;
  uint8_t maximum_length;
};

// The Cells the editor draws: the cursor mark at the input position, the placeholder in the
// field's empty Cells, and typed characters in light grey.
constexpr uint8_t cursor_mark_character = 0xFE;
constexpr uint8_t cursor_mark_attribute = 0x0F;
constexpr uint8_t placeholder_character = 0xFA;
constexpr uint8_t placeholder_attribute = 0x08;
constexpr uint8_t typed_attribute = 0x07;

// Edits `field`, writing the answer and its end mark into `answer_list` from
// `write_position` on, and returns the write position just past the end mark. The list must
// have room for maximum_length + 1 bytes from there. Never returns if Esc is read.
uint16_t edit_field(const FieldSpec& field, std::span<uint8_t> answer_list,
                    uint16_t write_position);
