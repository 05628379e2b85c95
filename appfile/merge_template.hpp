// Merging a QuestionTemplate with an AnswerList into the open application file: each
// question's prefix, its answer and CR LF, one line per question.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc.hpp"

// Returns at the template's end (0x00) or the list's end (0x00). A failed or short write, a
// 0x02 in the template, a 0x01 in the list, or a template or list that runs out without its
// end byte takes the write-failure ending and does not return.
void merge_template(std::span<const uint8_t> question_template, std::span<const uint8_t> answers,
                    pc::FileHandle file);

// One write that must take every byte; anything less is the write-failure ending.
void write_all_or_fail(pc::FileHandle file, std::span<const uint8_t> bytes);
