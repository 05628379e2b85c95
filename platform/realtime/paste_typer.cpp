// The keys of pasted text, byte by byte: control codes first, then UTF-8 characters into
// code page 437 with the scan codes of a US keyboard.
#include "platform/realtime/paste_typer.hpp"

#include "platform/cp437.hpp"
#include "platform/key_words.hpp"

namespace pc::realtime {
namespace {

InputEvent pasted_key(uint16_t word) {
  InputEvent event{InputEvent::Kind::key, word, static_cast<uint8_t>(word >> 8), 0};
  event.pasted = true;
  return event;
}

}  // namespace

void PasteTyper::feed(std::string_view utf8, std::vector<InputEvent>& out) {
  for (const char c : utf8) feed(static_cast<uint8_t>(c), out);
}

void PasteTyper::feed(uint8_t byte, std::vector<InputEvent>& out) {
  if (utf8_.in_sequence()) {
    switch (utf8_.feed(byte)) {
      case Utf8Decoder::Step::more: return;
      case Utf8Decoder::Step::character: typed(utf8_.code_point(), out); return;
      case Utf8Decoder::Step::invalid: return;   // dropped
      case Utf8Decoder::Step::cut_short: break;  // what came so far goes; the byte is read afresh
    }
  }
  const bool after_cr = last_cr_;
  last_cr_ = byte == 0x0D;
  if (byte == 0x0D || (byte == 0x0A && !after_cr)) {
    out.push_back(pasted_key(enter_key));
  } else if (byte == 0x09) {
    out.push_back(pasted_key(tab_key));
  } else if (byte >= 0x20 && byte < 0x7F) {
    typed(byte, out);
  } else if (byte >= 0x80) {
    utf8_.feed(byte);  // a lead byte begins a character; any other byte starts none and goes
  }
}

void PasteTyper::interrupt() {
  utf8_ = Utf8Decoder{};
  last_cr_ = false;
}

void PasteTyper::typed(char32_t code_point, std::vector<InputEvent>& out) {
  if (const auto byte = unicode_to_cp437(code_point))
    out.push_back(pasted_key(character_key(*byte)));
}

}  // namespace pc::realtime
