// The two QuestionTemplates: the file text of each question screen, each question's 50-byte
// prefix followed by 0x01, the whole ended by 0x00. merge_template puts answer k of a list
// after prefix k of its template.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint8_t template_answer_mark = 0x01;  // an answer goes here
constexpr uint8_t template_end_mark = 0x00;
constexpr std::size_t question_prefix_size = 50;  // so every answer begins at column 50

extern const std::array<uint8_t, 11 * (question_prefix_size + 1) + 1> general_template;
extern const std::array<uint8_t, 10 * (question_prefix_size + 1) + 1> artist_template;
