// Storage of the two AnswerLists, statically placed.
#include "appfile/answer_lists.hpp"

std::array<uint8_t, 30000> general_answers;
std::array<uint8_t, 10000> artist_answers;
