// The question screens' procedure: reveal the image under the logo, run the field editor over
// each field in order with one write position carried from field to field, then erase from
// the blank row below the image up to (not including) its blank first row.
#include "screen/question_screens.hpp"

#include <span>

#include "appfile/answer_lists.hpp"
#include "data/screen_images.hpp"
#include "screen/transitions.hpp"

namespace {

constexpr int first_row = 10;

void ask_questions(ScreenImage image, int row_count, std::span<const FieldSpec> fields,
                   std::span<uint8_t> answer_list) {
  reveal_rows(image, row_count, first_row);
  uint16_t write_position = 0;
  for (const FieldSpec& field : fields) {
    write_position = edit_field(field, answer_list, write_position);
  }
  erase_rows(row_count, first_row + row_count);
}

}  // namespace

void ask_general_questions() {
  ask_questions(general_questions_image, general_questions_rows, general_fields, general_answers);
}

void ask_artist_questions() {
  ask_questions(artist_questions_image, artist_questions_rows, artist_fields, artist_answers);
}
