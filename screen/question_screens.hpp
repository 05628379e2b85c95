// The two question screens: the general details (11 fields) and the questions for graphics
// artists (10 fields). Each is revealed below the logo, filled in field by field into its own
// AnswerList and erased from the bottom up.
#pragma once

#include <array>

#include "screen/field_editor.hpp"

// The fields in the order they are edited, which is the order of the answers in the lists.
// clang-format off
constexpr std::array<FieldSpec, 11> general_fields = {{
    {11, 17, 20},  // handle
    {12, 18, 3},   // abbreviation, in brackets; it also names the application file
    {13, 17, 20},  // real name
    {14, 18, 2},   // age, in brackets
    {15, 17, 20},  // country, city
    {16, 17, 58},  // email address
    {11, 55, 20},  // board name
    {12, 55, 20},  // board number
    {13, 55, 20},  // voice phone
    {14, 55, 20},  // current groups
    {15, 55, 20},  // previous groups
}};
// clang-format on

// clang-format off
constexpr std::array<FieldSpec, 10> artist_fields = {{
    {11, 46, 29}, {12, 46, 29}, {13, 46, 29}, {14, 46, 29}, {15, 46, 29},
    {16, 46, 29}, {17, 46, 29}, {18, 46, 29}, {19, 46, 29}, {20, 46, 29},
}};
// clang-format on

// Shows general_questions_image at rows 10-16, takes the 11 answers into general_answers and
// erases the screen. Never returns if Esc is pressed.
void ask_general_questions();

// The same for artist_questions_image at rows 10-20 and artist_answers.
void ask_artist_questions();
