// Browser key events as the PC keyboard and BIOS give them: the make code of the key's place
// (platform/realtime/key_places.hpp, the window's table too) and the INT 16h word of the key
// the layout names, with the character it types where it types one.
#include "platform/web/web_keys.hpp"

#include <algorithm>
#include <optional>

#include "platform/cp437.hpp"
#include "platform/key_words.hpp"
#include "platform/realtime/key_places.hpp"
#include "platform/realtime/paste_typer.hpp"
#include "platform/utf8.hpp"

namespace pc::web {
namespace {

// The one code point of a KeyboardEvent.key that types a character ("a", "ö", "/"); nothing
// for a named key ("Enter", "Dead", "Shift").
std::optional<char32_t> single_character(std::string_view key) {
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const Utf8Decoder::Step step = decoder.feed(static_cast<uint8_t>(key[i]));
    if (step == Utf8Decoder::Step::character)
      return i + 1 == key.size() ? std::optional(decoder.code_point()) : std::nullopt;
    if (step != Utf8Decoder::Step::more) return std::nullopt;
  }
  return std::nullopt;
}

// The Ctrl+key code of a character key (0: none).
uint8_t control_code(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 1);
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 1);
  switch (c) {
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    default: return 0;
  }
}

// The word of a named key that the program may read, or 0.
uint16_t named_key_word(std::string_view key, uint8_t make, const KeyModifiers& m) {
  if (key == "Escape") return m.alt ? key_word(scan::escape, 0) : escape_key;
  if (key == "Enter")
    return m.alt ? key_word(scan::enter, 0) : m.ctrl ? key_word(scan::enter, 0x0A) : enter_key;
  if (key == "Backspace")
    return m.ctrl ? character_key(0x7F) : m.alt ? key_word(scan::backspace, 0) : backspace_key;
  if (key == "Tab") return m.shift ? key_word(scan::tab, 0) : tab_key;
  constexpr std::string_view cursor_keys[] = {"Insert",    "Delete",    "Home",    "End",
                                              "PageUp",    "PageDown",  "ArrowUp", "ArrowDown",
                                              "ArrowLeft", "ArrowRight"};
  if (std::find(std::begin(cursor_keys), std::end(cursor_keys), key) != std::end(cursor_keys))
    return make != 0 ? key_word(make, 0) : 0;
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    const int n = key.size() == 2 ? key[1] - '0' : (key[1] - '0') * 10 + (key[2] - '0');
    return function_key(n, m.shift, m.ctrl, m.alt);
  }
  return 0;
}

bool is_function_key(std::string_view key) {
  return key.size() >= 2 && key[0] == 'F' && key[1] >= '1' && key[1] <= '9';
}

}  // namespace

KeyUse WebKeyTranslator::key_down(std::string_view code, std::string_view key, KeyModifiers m,
                                  std::vector<InputEvent>& out) {
  const uint8_t make = realtime::make_code_of_code(code);
  if (make != 0 && std::find(held_.begin(), held_.end(), make) == held_.end())
    held_.push_back(make);
  // AltGr types characters: neither its Ctrl nor its Alt is a combination. Some systems
  // report it as Ctrl and Alt together, which the PC has no key word for anyway.
  if (m.ctrl && m.alt) m.alt_graph = true;
  if (m.alt_graph) m.ctrl = m.alt = false;
  const auto keystroke = [&](uint16_t word) {
    out.push_back(
        {.kind = InputEvent::Kind::key, .word = word, .scan = make, .from_sequence = true});
  };
  const auto only_down = [&] {
    if (make != 0) out.push_back({.kind = InputEvent::Kind::key_down, .scan = make});
  };

  if (const std::optional<char32_t> c = single_character(key)) {
    typing_scan_ = make;
    if (m.meta) {
      only_down();
      return KeyUse::browser;
    }
    if (m.ctrl || m.alt) {  // the browser's shortcuts stay the browser's; the program hears them
      const uint16_t word = m.ctrl ? (control_code(*c) ? key_word(make, control_code(*c)) : 0)
                                   : (*c < 0x80 ? alt_key(static_cast<uint8_t>(*c)) : 0);
      if (word != 0)
        keystroke(word);
      else
        only_down();
      return KeyUse::browser;
    }
    if (const std::optional<uint8_t> byte = unicode_to_cp437(*c))
      keystroke(key_word(make, *byte));
    else
      only_down();  // no CP437 form: dropped, but the key still went down
    return KeyUse::program;
  }
  if (key == "Dead" || key == "Process" || key == "Unidentified" || key == "Compose") {
    typing_scan_ = make;
    only_down();
    return KeyUse::composition;
  }
  if (const uint16_t word = named_key_word(key, make, m)) {
    keystroke(word);
    return is_function_key(key) || m.meta ? KeyUse::browser : KeyUse::program;
  }
  only_down();  // Shift, Ctrl, Alt, CapsLock and the others without a word
  return KeyUse::browser;
}

void WebKeyTranslator::key_up(std::string_view code, std::vector<InputEvent>& out) {
  const uint8_t make = realtime::make_code_of_code(code);
  if (make == 0) return;
  if (const auto held = std::find(held_.begin(), held_.end(), make); held != held_.end())
    held_.erase(held);
  out.push_back({.kind = InputEvent::Kind::key_release, .scan = make});
}

void WebKeyTranslator::composed_text(std::string_view utf8, std::vector<InputEvent>& out) {
  std::vector<InputEvent> typed;
  paste_events(utf8, typed);
  for (InputEvent& event : typed) {
    // The key's own make code, wherever the layout put the character; port 0x60 shows it
    // from the key-down already.
    event.word = key_word(typing_scan_, static_cast<uint8_t>(event.word));
    event.scan = 0;
    event.pasted = false;
    out.push_back(event);
  }
}

void WebKeyTranslator::release_all(std::vector<InputEvent>& out) {
  for (const uint8_t make : held_)
    out.push_back({.kind = InputEvent::Kind::key_release, .scan = make});
  held_.clear();
}

void paste_events(std::string_view utf8, std::vector<InputEvent>& out) {
  realtime::PasteTyper typer;
  typer.feed(utf8, out);
}

}  // namespace pc::web
