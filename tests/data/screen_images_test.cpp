// The stored screen images checked Cell by Cell against their layouts: every label, field,
// bracket and placeholder of the question screens, the closing screen's text lines, and the
// rules the logo's and the closing screen's artwork must keep.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/screen_images.hpp"
#include "data/settings.hpp"
#include "screen/question_screens.hpp"

namespace {

// Compares the stored text-mode images with expected content written out in the tests. The
// question screens go through expect_exactly, which takes a list of runs, checks the cells they
// name and requires the rest to be blank. The logo and closing artwork are not listed cell by
// cell; they are held to rules on position, character set, colour and amount. Expected positions
// are screen rows, so the first screen row of an image, 10 for the question and closing screens,
// is subtracted before a cell is read. general_layout serves both the image test and the field
// table test, so the two must agree.
struct Cell {
  uint8_t character;
  uint8_t attribute;
};

Cell cell_at(ScreenImage image, int image_row, int column) {
  // Each cell takes two bytes, character first and attribute second, so column 17 of image row 1
  // is at row_bytes + 34. Nothing is checked here: callers must keep the row and column inside the
  // image.
  const std::size_t at = image_row * row_bytes + 2 * column;
  return {image[at], image[at + 1]};
}

// Only the character counts, so a blank may carry whatever attribute it likes;
// NoCellSetsTheBlinkBit is the one test that looks at the attributes of blanks.
bool is_blank(Cell cell) { return cell.character == 0x00 || cell.character == 0x20; }

// What a screen image must hold: runs of text or of one repeated character, each in one
// attribute, at screen rows. Every Cell no run names must be blank.
struct CellRun {
  // Counted from the top of the screen, not of the image: screen row 11 is image row 1 when the
  // image starts at row 10.
  int screen_row;
  int column;
  // One byte per cell, running right from the column without wrapping. A space inside the text
  // must be stored as 0x20, since a named cell is compared exactly and 0x00 does not pass for it.
  std::string text;
  uint8_t attribute;
};

// Both ends are included: columns 22 to 36 give 36 - 22 + 1 = 15 cells.
CellRun placeholders(int screen_row, int first, int last) {
  return {screen_row, first, std::string(last - first + 1, '\xFA'), 0x08};
}

void expect_exactly(ScreenImage image, int first_screen_row, int rows,
                    const std::vector<CellRun>& runs) {
  // Screen positions already claimed by a run. The second pass skips them, and a failed insert
  // shows two runs overlapping, which is a mistake in the expected layout rather than in the
  // image.
  std::set<std::pair<int, int>> named;
  for (const CellRun& run : runs) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      const int column = run.column + static_cast<int>(i);
      const Cell cell = cell_at(image, run.screen_row - first_screen_row, column);
      // The cast matters where char is signed: 0xFA would otherwise compare as -6 against 250.
      EXPECT_EQ(cell.character, static_cast<uint8_t>(run.text[i]))
          << "row " << run.screen_row << " column " << column << " of \"" << run.text << "\"";
      EXPECT_EQ(cell.attribute, run.attribute) << "row " << run.screen_row << " column " << column;
      EXPECT_TRUE(named.insert({run.screen_row, column}).second)
          << "two runs name row " << run.screen_row << " column " << column;
    }
  }
  // Covers what the runs left out, so a leftover character anywhere in the image fails even though
  // no run mentions it.
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < row_cells; ++column) {
      if (named.count({first_screen_row + row, column})) continue;
      EXPECT_TRUE(is_blank(cell_at(image, row, column)))
          << "stray Cell at row " << first_screen_row + row << " column " << column;
    }
  }
}

// The general screen's fields in edit order, with their labels: (row, label, label column,
// field column, maximum length).
struct LabelledField {
  int row;
  std::string_view label;
  // Labels are right-aligned with one blank column before the field or its bracket: "handle"
  // starts at 10, has 6 letters and ends at 15, leaving 16 blank before the field at 17.
  int label_column;
  int field_column;
  // Also the width of the placeholder run. The email field fills 17 to 74, the same last column as
  // the right-hand fields, 55 + 20 - 1.
  int maximum_length;
};

// clang-format off
constexpr std::array<LabelledField, 11> general_layout = {{
    {.row = 11, .label = "handle", .label_column = 10, .field_column = 17, .maximum_length = 20},
    {.row = 12, .label = "abbreviation", .label_column = 4, .field_column = 18,
     .maximum_length = 3},
    {.row = 13, .label = "real name", .label_column = 7, .field_column = 17, .maximum_length = 20},
    {.row = 14, .label = "age", .label_column = 13, .field_column = 18, .maximum_length = 2},
    {.row = 15, .label = "country, city", .label_column = 3, .field_column = 17,
     .maximum_length = 20},
    {.row = 16, .label = "email address", .label_column = 3, .field_column = 17,
     .maximum_length = 58},
    {.row = 11, .label = "board name", .label_column = 44, .field_column = 55,
     .maximum_length = 20},
    {.row = 12, .label = "board number", .label_column = 42, .field_column = 55,
     .maximum_length = 20},
    {.row = 13, .label = "voice phone", .label_column = 43, .field_column = 55,
     .maximum_length = 20},
    {.row = 14, .label = "current groups", .label_column = 40, .field_column = 55,
     .maximum_length = 20},
    {.row = 15, .label = "previous groups", .label_column = 39, .field_column = 55,
     .maximum_length = 20},
}};
// clang-format on

// clang-format off
constexpr std::array<std::string_view, 10> artist_questions = {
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

TEST(QuestionScreenImages, GeneralScreenHoldsExactlyItsLabelsFieldsBracketsAndPlaceholderRuns) {
  std::vector<CellRun> runs;
  for (const LabelledField& field : general_layout) {
    runs.push_back({field.row, field.label_column, std::string(field.label), 0x07});
    runs.push_back(
        placeholders(field.row, field.field_column, field.field_column + field.maximum_length - 1));
  }
  // The abbreviation's three cells, 18 to 20, sit between brackets at 17 and 21. The placeholders
  // from 22 to 36 are outside the field and only carry the row to the column where the
  // 20-character fields end.
  runs.push_back({12, 17, "(", 0x0F});
  runs.push_back({12, 21, ")", 0x0F});
  runs.push_back(placeholders(12, 22, 36));
  // The same pattern for a two-character age: field at 18 and 19, brackets at 17 and 20, filler
  // from 21.
  runs.push_back({14, 17, "(", 0x0F});
  runs.push_back({14, 20, ")", 0x0F});
  runs.push_back(placeholders(14, 21, 36));
  expect_exactly(general_questions_image, 10, general_questions_rows, runs);
}

// Question starts are computed from their lengths: the first has 36 characters, so it starts at 45
// - 36 = 9 and fills columns 9 to 44.
TEST(QuestionScreenImages, ArtistScreenHoldsExactlyItsQuestionsAndFields) {
  std::vector<CellRun> runs;
  for (std::size_t i = 0; i < artist_questions.size(); ++i) {
    const int row = 11 + static_cast<int>(i);
    // Every question ends at column 44, with column 45 blank before the field.
    runs.push_back({row, 45 - static_cast<int>(artist_questions[i].size()),
                    std::string(artist_questions[i]), 0x07});
    // 46 to 74 is 29 cells, the maximum length that the field table test requires of each artist
    // field.
    runs.push_back(placeholders(row, 46, 74));
  }
  expect_exactly(artist_questions_image, 10, artist_questions_rows, runs);
}

TEST(QuestionScreenImages, FieldTablesEditTheFieldsInScreenOrder) {
  // Must stop the test on a mismatch, because the loop uses one index for both tables. Comparing
  // by index also fixes the edit order: down the left column, then down the right.
  ASSERT_EQ(general_fields.size(), general_layout.size());
  for (std::size_t i = 0; i < general_fields.size(); ++i) {
    EXPECT_EQ(general_fields[i].row, general_layout[i].row) << "field " << i + 1;
    EXPECT_EQ(general_fields[i].column, general_layout[i].field_column) << "field " << i + 1;
    EXPECT_EQ(general_fields[i].maximum_length, general_layout[i].maximum_length)
        << "field " << i + 1;
  }
  ASSERT_EQ(artist_fields.size(), 10u);
  for (std::size_t i = 0; i < artist_fields.size(); ++i) {
    EXPECT_EQ(artist_fields[i].row, 11 + i);
    EXPECT_EQ(artist_fields[i].column, 46);
    EXPECT_EQ(artist_fields[i].maximum_length, 29);
  }
}

// ---- The logo ----

bool in(uint8_t value, std::initializer_list<uint8_t> allowed) {
  for (uint8_t a : allowed) {
    if (a == value) return true;
  }
  return false;
}

TEST(LogoImage, KeepsItsShapeCharactersAndColours) {
  int letter_cells = 0;
  for (int row = 0; row < logo_rows; ++row) {
    for (int column = 0; column < row_cells; ++column) {
      const Cell cell = cell_at(logo_image, row, column);
      // The column alone decides which palette applies: 14 to 63 is the lettering, the rest the
      // sides.
      const bool letters = column >= 14 && column <= 63;
      if (is_blank(cell)) {
        // Only the two outermost columns are required to be filled; blanks further in are allowed.
        if ((row >= 1 && row <= 8) && (column == 0 || column == 79)) {
          ADD_FAILURE() << "rows 1-8 run across the whole width; row " << row << " column "
                        << column << " is blank";
        }
        continue;
      }
      EXPECT_TRUE(in(cell.character, {0xB0, 0xB1, 0xB2, 0xDC, 0xDD, 0xDE, 0xDF}))
          << "row " << row << " column " << column;
      if (row == 0 || row == 9) {
        EXPECT_TRUE(letters) << "rows 0 and 9 are drawn only in columns 14-63; column " << column;
      }
      if (letters) {
        // Blank cells have already been skipped, so this counts drawn cells only.
        ++letter_cells;
        // The colour change falls between image rows 4 and 5.
        if (row <= 4) {
          EXPECT_TRUE(in(cell.attribute, {0x0E, 0x06, 0x6E, 0x60, 0x0F}))
              << "upper letters are yellow and brown; row " << row << " column " << column;
        } else {
          EXPECT_TRUE(in(cell.attribute, {0x04, 0x0C, 0x4C, 0x40, 0x7C, 0x05}))
              << "lower letters are red; row " << row << " column " << column;
        }
      } else {
        EXPECT_TRUE(in(cell.attribute, {0x07, 0x08, 0x78, 0x70, 0x79}))
            << "the sides are grey stippling; row " << row << " column " << column;
      }
    }
  }
  // Block letters five wide strokes tall fill a good part of the middle; an empty or nearly
  // empty middle would pass every rule above.
  EXPECT_GT(letter_cells, 250);
}

// ---- The closing screen ----

TEST(ClosingImage, TextLinesStandAtTheirCellsAndTheDecorationKeepsToItsFrame) {
  // Built from the setting, so the artwork and the settings must change together. The starting
  // columns are fixed: a board name of another length does not move the line.
  const std::string headquarters_line = std::string(board_name_setting) + " - Quarn WHQ";
  // clang-format off
  const std::vector<CellRun> text = {
      {.screen_row = 13, .column = 19, .text = "Zip Up The Application Form", .attribute = 0x07},
      {.screen_row = 13, .column = 46, .text = "\xB0", .attribute = 0x07},
      {.screen_row = 13, .column = 47, .text = "And Your Latest", .attribute = 0x07},
      {.screen_row = 14, .column = 25, .text = "And Best Work And Upload It On", .attribute = 0x07},
      {.screen_row = 16, .column = 24, .text = headquarters_line, .attribute = 0x07},
      {.screen_row = 17, .column = 32, .text = std::string(board_number_setting),
       .attribute = 0x07},
      {.screen_row = 19, .column = 33, .text = "Or E-Mail It To", .attribute = 0x07},
      {.screen_row = 20, .column = 32, .text = std::string(email_address_setting),
       .attribute = 0x07},
      {.screen_row = 20, .column = 49, .text = "\xB0", .attribute = 0x08},
  };
  // clang-format on
  std::set<std::pair<int, int>> text_cells;
  // expect_exactly does not fit here, as the cells around the text hold artwork. The two 0xB0
  // cells beside the text are listed as runs, which pins their place and keeps them out of the
  // decoration count.
  for (const CellRun& run : text) {
    for (std::size_t i = 0; i < run.text.size(); ++i) {
      const int column = run.column + static_cast<int>(i);
      const Cell cell = cell_at(closing_image, run.screen_row - 10, column);
      EXPECT_EQ(cell.character, static_cast<uint8_t>(run.text[i]))
          << "row " << run.screen_row << " column " << column;
      EXPECT_EQ(cell.attribute, run.attribute) << "row " << run.screen_row << " column " << column;
      text_cells.insert({run.screen_row, column});
    }
  }
  int decoration = 0, at_the_sides = 0;
  // The row is a screen row here, so it can be looked up in text_cells directly; 10 is taken off
  // only to read the image.
  for (int row = 10; row < 10 + closing_rows; ++row) {
    for (int column = 0; column < row_cells; ++column) {
      const Cell cell = cell_at(closing_image, row - 10, column);
      if (text_cells.count({row, column}) || is_blank(cell)) continue;
      ++decoration;
      EXPECT_TRUE(row >= 11 && column >= 14 && column <= 66)
          << "decoration outside rows 11-22, columns 14-66: row " << row << " column " << column;
      EXPECT_TRUE(in(cell.character, {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFE}))
          << "row " << row << " column " << column;
      EXPECT_TRUE(in(cell.attribute, {0x07, 0x08, 0x78})) << "row " << row << " column " << column;
      // Within the allowed frame the sides are columns 14 to 27 and 49 to 66.
      if (column <= 27 || column >= 49) ++at_the_sides;
    }
  }
  EXPECT_GT(decoration, 40) << "the text is framed by a decoration";
  // More than three quarters, multiplied out to avoid integer division: of 80 decoration cells, 60
  // at the sides would fail (240 against 240) and 61 pass.
  EXPECT_GT(at_the_sides * 4, decoration * 3) << "the decoration runs mostly down the sides";
}

// Bit 7 of a text-mode attribute can make the character blink. Blank cells are included, which the
// other tests pass over without reading their attribute.
TEST(ScreenImages, NoCellSetsTheBlinkBit) {
  for (ScreenImage image : {ScreenImage(logo_image), ScreenImage(general_questions_image),
                            ScreenImage(artist_questions_image), ScreenImage(closing_image)}) {
    // Starts at 1 and steps by 2 to visit the attribute bytes only; character bytes such as 0xFA
    // legitimately have the top bit set.
    for (std::size_t at = 1; at < image.size(); at += 2) EXPECT_EQ(image[at] & 0x80, 0) << at;
  }
}

}  // namespace
