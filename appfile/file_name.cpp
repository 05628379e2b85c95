// The application file's name and the placing of the abbreviation in it.
#include "appfile/file_name.hpp"

#include <algorithm>

namespace {
constexpr uint8_t fill_character = 0xC4;
}

std::array<uint8_t, 12> application_file_name{fill_character,
                                              fill_character,
                                              fill_character,
                                              fill_character,
                                              'A',
                                              'P',
                                              'P',
                                              '.',
                                              'T',
                                              'X',
                                              'T',
                                              0x00};

void put_abbreviation_in_file_name(std::span<const uint8_t> abbreviation) {
  // At most three characters, so the name always keeps one fill character and "APP.TXT",
  // even if a list held a longer answer than its field allows.
  const std::size_t length = std::min(abbreviation.size(), abbreviation_max_length);
  // The program writes one file per run; putting the fill characters back first makes a
  // second call (as in the tests) give the same name as the first would have.
  std::fill_n(application_file_name.begin(), abbreviation_max_length + 1, fill_character);
  std::copy_n(abbreviation.begin(), length, application_file_name.begin());
}
