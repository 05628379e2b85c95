// The two AnswerLists: the answers of each question screen in field order, each answer's
// characters (bytes 0x20 and above) followed by the end mark 0x02. The question screens fill
// them; write_application_file is their only reader.
#pragma once

#include <array>
#include <cstdint>

constexpr uint8_t answer_end_mark = 0x02;

// Fixed buffers, far larger than the fields of their screens can fill (234 and 300 bytes).
// They are not cleared at start: only the bytes the question screens write are defined.
extern std::array<uint8_t, 30000> general_answers;
extern std::array<uint8_t, 10000> artist_answers;
