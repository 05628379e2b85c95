// The field editor's key loop. Keys come from the BIOS one at a time and are tested in a fixed
// order: Esc, Backspace, Enter, other control codes, a full field, and then any character
// from 0x20 to 0xFF, which is stored, and echoed after one retrace.
#include "screen/field_editor.hpp"

#include "app/exit_sequence.hpp"
#include "appfile/answer_lists.hpp"
#include "data/screen_image.hpp"
#include "platform/pc.hpp"
#include "screen/text_mode.hpp"

namespace {

constexpr uint8_t escape_code = 0x1B;
constexpr uint8_t backspace_code = 0x08;
constexpr uint8_t enter_code = 0x0D;
constexpr uint8_t first_character_code = 0x20;

void put_cell(const FieldSpec& field, int offset, uint8_t character, uint8_t attribute) {
  uint8_t* cell = pc::text_memory() + cell_offset(field.row, field.column + offset);
  cell[0] = character;
  cell[1] = attribute;
}

void put_cursor_mark(const FieldSpec& field, int offset) {
  put_cell(field, offset, cursor_mark_character, cursor_mark_attribute);
}

void put_placeholder(const FieldSpec& field, int offset) {
  put_cell(field, offset, placeholder_character, placeholder_attribute);
}

}  // namespace

uint16_t edit_field(const FieldSpec& field, std::span<uint8_t> answer_list,
                    uint16_t write_position) {
  int count = 0;
  put_cursor_mark(field, 0);
  for (;;) {
    // Only the character code counts; the scan code in the high byte is not looked at.
    const uint8_t c = static_cast<uint8_t>(pc::bios_read_key() & 0xFF);
    if (c == escape_code) exit_sequence();
    if (c == backspace_code) {
      if (count == 0) continue;
      // The cursor mark stands right of the input position only while the field is not full.
      if (count < field.maximum_length) put_placeholder(field, count);
      --count;
      put_cursor_mark(field, count);
      --write_position;
      continue;
    }
    if (c == enter_code) {
      if (count < field.maximum_length) put_placeholder(field, count);
      answer_list[write_position++] = answer_end_mark;
      return write_position;
    }
    if (c < first_character_code) continue;
    if (count == field.maximum_length) continue;
    answer_list[write_position++] = c;
    ++count;
    wait_retrace_or_escape();
    put_cell(field, count - 1, c, typed_attribute);
    if (count < field.maximum_length) put_cursor_mark(field, count);
  }
}
