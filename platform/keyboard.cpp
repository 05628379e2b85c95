// The BIOS key buffer, a ring of 15 words, and the last scan code byte.
#include "platform/keyboard.hpp"

namespace pc {

bool Keyboard::put(uint16_t key_word) {
  if (count_ == buffer_words) return false;
  words_[(head_ + count_) % buffer_words] = key_word;
  ++count_;
  return true;
}

uint16_t Keyboard::take() {
  if (count_ == 0) return 0;
  const uint16_t word = words_[head_];
  head_ = (head_ + 1) % buffer_words;
  --count_;
  return word;
}

}  // namespace pc
