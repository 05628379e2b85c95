// The byte-level state machine of terminal input: plain text and UTF-8, control codes, Esc
// and the CSI and SS3 sequences of cursor, editing and function keys, bracketed paste, the
// kitty keyboard protocol's key events, the terminal's string replies (consumed whole), and
// the answers to the front end's queries.
#include "platform/terminal/input_decoder.hpp"

#include <array>
#include <string_view>

#include "platform/cp437.hpp"
#include "platform/key_words.hpp"

namespace pc::terminal {
namespace {

constexpr uint8_t esc = 0x1B;
constexpr uint8_t bel = 0x07;
constexpr std::size_t max_params = 64;  // longer sequences are consumed but not kept

// Modifier bits of the kitty protocol and xterm's modified keys (parameter value - 1).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_caps_lock = 64;

// A parsed CSI parameter list: up to four fields, each with up to four ':' parts.
constexpr int max_parts = 4;
struct Params {
  std::array<std::array<int, max_parts>, 4> field{};
  std::array<int, 4> parts{};  // how many parts each field had (0: empty)
  int count = 0;
  char marker = 0;        // private marker '?', '>', '<' or '='
  char intermediate = 0;  // the last intermediate byte ('$' in DECRQM answers)

  int get(int f, int part, int fallback) const {
    if (f >= count || part >= parts[f]) return fallback;
    return field[f][part];
  }
};

Params parse_params(std::string_view text) {
  Params p;
  std::size_t i = 0;
  if (!text.empty() && text[0] >= 0x3C && text[0] <= 0x3F) p.marker = text[i++];
  if (!text.empty()) p.count = 1;
  int part = 0;
  bool in_number = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (p.count <= 4 && part < max_parts) {
        int& v = p.field[p.count - 1][part];
        if (v < 1'000'000) v = v * 10 + (c - '0');
        if (!in_number) p.parts[p.count - 1] = part + 1;
      }
      in_number = true;
    } else if (c == ':') {
      ++part;
      in_number = false;
    } else if (c == ';') {
      ++p.count;
      part = 0;
      in_number = false;
    } else if (c >= 0x20 && c <= 0x2F) {
      p.intermediate = c;
    }
  }
  if (p.count > 4) p.count = 4;
  return p;
}

constexpr std::string_view shifted_pairs = "1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\",<.>/?`~";

// The character Shift makes of an unshifted key's character, as on a US keyboard.
char32_t shifted(char32_t base) {
  if (base >= 'a' && base <= 'z') return base - 0x20;
  if (base < 0x80) {
    for (std::size_t i = 0; i + 1 < shifted_pairs.size(); i += 2) {
      if (static_cast<char32_t>(shifted_pairs[i]) == base) return shifted_pairs[i + 1];
    }
    return base;
  }
  // Latin-1 lower-case letters sit 0x20 above their capitals.
  if (base >= 0xE0 && base <= 0xFE && base != 0xF7) return base - 0x20;
  return base;
}

// Ctrl with a character key: its control code word, or 0 where the BIOS gives none.
uint16_t ctrl_key(char32_t base) {
  if (base >= 'a' && base <= 'z') return character_key(static_cast<uint8_t>(base & 0x1F));
  switch (base) {
    case '[': return character_key(0x1B);
    case '\\': return character_key(0x1C);
    case ']': return character_key(0x1D);
    case '2': return character_key(0x00);
    case '6': return character_key(0x1E);
    case '-': return character_key(0x1F);
    default: return 0;
  }
}

// The kitty protocol's numbers for the keypad and the modifier keys (private use area).
constexpr char32_t kitty_kp_0 = 57399, kitty_kp_begin = 57427;
constexpr char32_t kitty_left_shift = 57441, kitty_right_alt = 57449;

// Keypad keys 57399-57427: digits, operators, Enter, then the navigation forms.
// clang-format off
constexpr std::array<uint16_t, 29> keypad_words = {
    0x5230, 0x4F31, 0x5032, 0x5133, 0x4B34, 0x4C35, 0x4D36, 0x4737, 0x4838, 0x4939,  // 0-9
    0x532E, 0x352F, 0x372A, 0x4A2D, 0x4E2B, 0x1C0D, 0x0D3D, 0x532C,  // . / * - + Enter = ,
    0x4B00, 0x4D00, 0x4800, 0x5000, 0x4900, 0x5100, 0x4700, 0x4F00, 0x5200, 0x5300,  // nav
    0x4C00,  // begin (keypad 5 without Num Lock)
};
// clang-format on

// Make codes of Shift, Ctrl and Alt (left, right) in kitty order 57441-57449.
// clang-format off
constexpr std::array<uint8_t, 9> modifier_scan = {
    scan::left_shift, scan::left_ctrl, scan::left_alt, 0, 0, 0,
    scan::right_shift, scan::left_ctrl, scan::left_alt,
};
// clang-format on

// The word for a key that a CSI sequence names by its final byte (arrows, Home, End, F1-F4).
uint16_t final_byte_key(uint8_t final_byte, int mods) {
  switch (final_byte) {
    case 'A': return key_word(scan::up, 0);
    case 'B': return key_word(scan::down, 0);
    case 'C': return key_word(scan::right, 0);
    case 'D': return key_word(scan::left, 0);
    case 'H': return key_word(scan::home, 0);
    case 'F': return key_word(scan::end, 0);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final_byte - 'P' + 1, mods & mod_shift, mods & mod_ctrl, mods & mod_alt);
    case 'Z': return key_word(scan::tab, 0);  // Shift+Tab
    default: return 0;
  }
}

// The word for CSI n ~ (editing keys and function keys).
uint16_t tilde_key(int n, int mods) {
  const bool s = mods & mod_shift, c = mods & mod_ctrl, a = mods & mod_alt;
  switch (n) {
    case 1:
    case 7: return key_word(scan::home, 0);
    case 2: return key_word(scan::insert, 0);
    case 3: return key_word(scan::del, 0);
    case 4:
    case 8: return key_word(scan::end, 0);
    case 5: return key_word(scan::page_up, 0);
    case 6: return key_word(scan::page_down, 0);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(n - 10, s, c, a);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(n - 11, s, c, a);
    case 23:
    case 24: return function_key(n - 12, s, c, a);
    default: return 0;
  }
}

// The word for a kitty CSI u key with its modifiers (0: no BIOS word). The character comes
// from what the applicant's layout types: the text the terminal reports with the key, else
// its shifted key while Shift is held; only a terminal that offers neither leaves the key
// code to be shifted as a US keyboard would. The word is then the one the same character
// gives as plain text, so a layout types the same words in every terminal.
uint16_t kitty_key(char32_t code, int mods, char32_t shifted_key, char32_t text) {
  const bool shift = mods & mod_shift, alt = mods & mod_alt, ctrl = mods & mod_ctrl;
  switch (code) {
    case 27: return escape_key;
    case 13: return alt ? key_word(scan::enter, 0) : enter_key;
    case 9: return shift ? key_word(scan::tab, 0) : tab_key;
    case 127:
      return ctrl ? character_key(0x7F) : alt ? key_word(scan::backspace, 0) : backspace_key;
    default: break;
  }
  if (code >= kitty_kp_0 && code <= kitty_kp_begin) return keypad_words[code - kitty_kp_0];
  if (code >= 57344 && code <= 63743) return 0;  // other functional keys: none on a PC
  if (ctrl) return code < 0x80 ? ctrl_key(code) : 0;
  if (alt) return code < 0x80 ? alt_key(static_cast<uint8_t>(code)) : 0;
  char32_t c = text;
  if (c == 0 && shift && shifted_key != 0) c = shifted_key;
  if (c == 0) {
    c = shift ? shifted(code) : code;
    if (mods & mod_caps_lock) {
      if (c >= 'a' && c <= 'z')
        c -= 0x20;
      else if (c >= 'A' && c <= 'Z')
        c += 0x20;
    }
  }
  const auto byte = unicode_to_cp437(c);
  if (!byte) return 0;
  return character_key(*byte);
}

// The make code on port 0x60 for a kitty CSI u key: the physical key, which is the key of
// the US layout where the terminal reports it (the base layout key), else the layout's own
// key code where that is ASCII. Keys that type no text keep the scan code of their word.
uint8_t kitty_scan(char32_t code, char32_t base_key, uint16_t word) {
  if (code < 0x20 || code == 0x7F || code >= 57344) return static_cast<uint8_t>(word >> 8);
  const char32_t key = base_key != 0 ? base_key : code;
  return key < 0x80 ? ascii_scan_code(static_cast<uint8_t>(key)) : 0;
}

// The bytes after ESC that open a string: OSC, DCS, APC, PM and SOS.
bool opens_string(uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// A decimal field of an SGR list, -1 when empty or not a number up to 255.
int colour_field(std::string_view field) {
  if (field.empty() || field.size() > 3) return -1;
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 255 ? v : -1;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The 24-bit background colour in the SGR parameters of a DECRQSS answer, in either form
// ("0;48;2;1;2;3", or "0;48:2::1:2:3" with the colour space's place), -1 when it holds none.
int background_of_sgr(std::string_view sgr) {
  const std::vector<std::string_view> groups = split(sgr, ';');
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::vector<std::string_view> parts = split(groups[i], ':');
    if (colour_field(parts[0]) != 48) continue;
    std::array<int, 3> rgb{-1, -1, -1};
    if (parts.size() == 1 && i + 4 < groups.size() && colour_field(groups[i + 1]) == 2) {
      for (int k = 0; k < 3; ++k) rgb[k] = colour_field(groups[i + 2 + k]);
    } else if ((parts.size() == 5 || parts.size() == 6) && colour_field(parts[1]) == 2) {
      for (int k = 0; k < 3; ++k) rgb[k] = colour_field(parts[parts.size() - 3 + k]);
    }
    if (rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0) return rgb[0] << 16 | rgb[1] << 8 | rgb[2];
  }
  return -1;
}

InputEvent key_event(uint16_t word) {
  return {InputEvent::Kind::key, word, static_cast<uint8_t>(word >> 8), 0};
}

}  // namespace

void InputDecoder::feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out) {
  for (uint8_t b : bytes) feed(b, out);
}

void InputDecoder::feed(uint8_t byte, std::vector<InputEvent>& out) {
  switch (state_) {
    case State::ground: ground(byte, out); break;
    case State::escape: escape(byte, out); break;
    case State::csi: csi(byte, out); break;
    case State::ss3: ss3(byte, out); break;
    case State::utf8: utf8(byte, out); break;
    case State::string: string(byte, out); break;
    case State::string_escape:
      // ST (ESC \\) ends the string; any other byte ends it unfinished and follows the ESC.
      state_ = State::ground;
      if (byte == '\\') {
        dispatch_string(out);
      } else {
        state_ = State::escape;
        escape(byte, out);
      }
      break;
  }
}

bool InputDecoder::escape_pending() const {
  const bool opened = state_ == State::csi || state_ == State::ss3 || state_ == State::string;
  return state_ == State::escape || (opened && params_.empty() && !params_overflow_);
}

bool InputDecoder::awaiting_end() const {
  return in_paste_ || (state_ != State::ground && !escape_pending());
}

void InputDecoder::end_unfinished() {
  in_paste_ = false;
  if (escape_pending()) return;  // expire() decides what a lone Esc was
  state_ = State::ground;
  utf8_ = {};
}

void InputDecoder::expire(std::vector<InputEvent>& out) {
  if (!escape_pending()) return;
  const State was = state_;
  state_ = State::ground;
  if (in_paste_) return;  // a paste is text: its stray Esc bytes are no keys
  // ESC alone was the Esc key; ESC [, ESC O or a string's opening with nothing after was Alt
  // with that key.
  const uint8_t second = was == State::csi ? '[' : was == State::ss3 ? 'O' : string_kind_;
  const uint16_t word = was == State::escape ? escape_key : alt_key(second);
  if (word != 0) emit_key(word, out);
}

void InputDecoder::emit_key(uint16_t word, std::vector<InputEvent>& out) {
  out.push_back(key_event(word));
}

void InputDecoder::ground(uint8_t byte, std::vector<InputEvent>& out) {
  if (in_paste_) {
    // Pasted text is typed in; an Esc may begin the end mark.
    if (byte == esc) {
      paste_.interrupt();
      state_ = State::escape;
    } else if (byte >= 0x80 && high_bytes_ != nullptr) {
      // The paste's text in the terminal's own set: typed as the character it stands for.
      std::string utf8;
      if (const char32_t code_point = (*high_bytes_)[byte - 0x80]; code_point != 0)
        append_utf8(utf8, code_point);
      paste_.feed(utf8, out);
    } else {
      paste_.feed(byte, out);
    }
    return;
  }
  if (byte == esc) {
    state_ = State::escape;
  } else if (byte == 0x0D) {
    emit_key(enter_key, out);
  } else if (byte == 0x7F || byte == 0x08) {
    emit_key(backspace_key, out);
  } else if (byte < 0x80) {
    emit_key(character_key(byte), out);
  } else {
    high_byte(byte, out);
  }
}

void InputDecoder::escape(uint8_t byte, std::vector<InputEvent>& out) {
  state_ = State::ground;
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    params_.clear();
    params_overflow_ = false;
    return;
  }
  if (in_paste_) {  // inside a paste only the end mark counts; anything else goes
    ground(byte, out);
    return;
  }
  if (opens_string(byte)) {  // a terminal's reply: consumed whole, it types nothing
    state_ = State::string;
    string_kind_ = byte;
    params_.clear();
    params_overflow_ = false;
    return;
  }
  if (byte == esc) {  // Esc, then perhaps a sequence
    emit_key(escape_key, out);
    state_ = State::escape;
  } else if (byte >= 0x20 && byte <= 0x7E) {  // Meta sends Alt+key as ESC key
    if (const uint16_t word = alt_key(byte)) emit_key(word, out);
  } else if (byte == 0x7F || byte == 0x08) {
    emit_key(key_word(scan::backspace, 0), out);
  } else if (byte == 0x0D) {
    emit_key(key_word(scan::enter, 0), out);
  } else {
    // Esc followed by a control code or text: two keystrokes, the Esc key and that byte.
    if (byte < 0x20) emit_key(escape_key, out);
    ground(byte, out);
  }
}

void InputDecoder::csi(uint8_t byte, std::vector<InputEvent>& out) {
  if (byte >= 0x20 && byte <= 0x3F) {
    if (params_.size() < max_params)
      params_ += static_cast<char>(byte);
    else
      params_overflow_ = true;
    return;
  }
  if (byte == 0x7F) return;  // DEL inside a sequence is ignored
  state_ = State::ground;
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!params_overflow_) dispatch_csi(byte, out);
    return;
  }
  // Any other byte cuts the sequence short: the sequence is dropped, the byte read afresh.
  ground(byte, out);
}

void InputDecoder::ss3(uint8_t byte, std::vector<InputEvent>& out) {
  if (byte >= 0x30 && byte <= 0x3F) {  // modifier digits some terminals put in
    if (params_.size() < max_params) params_ += static_cast<char>(byte);
    return;
  }
  state_ = State::ground;
  if (byte < 0x20) {
    ground(byte, out);
    return;
  }
  if (in_paste_) return;
  uint16_t word = 0;
  if (byte == 'M')
    word = enter_key;  // keypad Enter
  else if (byte >= 'j' && byte <= 'y')
    word = character_key(static_cast<uint8_t>(byte - 0x40));
  else
    word = final_byte_key(byte, 0);
  if (word != 0) emit_key(word, out);
}

void InputDecoder::utf8(uint8_t byte, std::vector<InputEvent>& out) {
  switch (utf8_.feed(byte)) {
    case Utf8Decoder::Step::more: state_ = State::utf8; break;
    case Utf8Decoder::Step::character:
      state_ = State::ground;
      typed(utf8_.code_point(), out);
      break;
    case Utf8Decoder::Step::invalid: state_ = State::ground; break;  // dropped
    case Utf8Decoder::Step::cut_short:
      // What came so far is dropped; the byte that broke the sequence is read afresh.
      state_ = State::ground;
      ground(byte, out);
      break;
  }
}

void InputDecoder::string(uint8_t byte, std::vector<InputEvent>& out) {
  if (byte == esc) {
    state_ = State::string_escape;
  } else if (byte == bel && string_kind_ == ']') {  // xterm's other end of an OSC
    state_ = State::ground;
    dispatch_string(out);
  } else if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB abandon it
    state_ = State::ground;
  } else if (params_.size() < max_params) {
    params_ += static_cast<char>(byte);
  } else {
    params_overflow_ = true;  // the rest is consumed, not kept
  }
}

void InputDecoder::dispatch_string(std::vector<InputEvent>& out) {
  // Of all strings only the DECRQSS answer for the colours set means something here.
  constexpr std::string_view sgr_answer = "1$r";
  if (string_kind_ != 'P' || params_overflow_ || !params_.starts_with(sgr_answer) ||
      !params_.ends_with('m'))
    return;
  const std::string_view sgr = std::string_view(params_).substr(3, params_.size() - 4);
  out.push_back({InputEvent::Kind::colour_report, 0, 0, background_of_sgr(sgr)});
}

void InputDecoder::high_byte(uint8_t byte, std::vector<InputEvent>& out) {
  if (high_bytes_ == nullptr) {
    utf8(byte, out);
  } else if (const char32_t code_point = (*high_bytes_)[byte - 0x80]; code_point != 0) {
    typed(code_point, out);
  }
}

void InputDecoder::typed(char32_t code_point, std::vector<InputEvent>& out) {
  if (const auto byte = unicode_to_cp437(code_point)) emit_key(character_key(*byte), out);
}

void InputDecoder::dispatch_csi(uint8_t final_byte, std::vector<InputEvent>& out) {
  const Params p = parse_params(params_);
  if (p.marker == '?') {
    if (final_byte == 'u')
      out.push_back({InputEvent::Kind::kitty_flags_report, 0, 0, p.get(0, 0, 0)});
    else if (final_byte == 'c')
      out.push_back({InputEvent::Kind::device_attributes, 0, 0, p.get(0, 0, 0)});
    else if (final_byte == 'y' && p.intermediate == '$' && p.get(0, 0, 0) == 2026)
      out.push_back({InputEvent::Kind::sync_update_report, 0, 0, p.get(1, 0, 0)});
    return;
  }
  if (p.marker != 0 || p.intermediate != 0) return;  // nothing a keyboard sends

  if (final_byte == '~') {
    const int n = p.get(0, 0, 0);
    if (n == 200) {
      in_paste_ = true;
      paste_ = {};
      return;
    }
    if (n == 201) {
      in_paste_ = false;
      return;
    }
  }
  if (in_paste_) return;

  const int mods = p.get(1, 0, 1) - 1;
  const int event_type = p.get(1, 1, 1);  // kitty: 1 press, 2 repeat, 3 release
  uint16_t word = 0;
  uint8_t scan_code = 0;  // port 0x60's make code, also for keys with no BIOS word (Shift)
  if (final_byte == 'u') {
    // code:shifted key:base layout key ; modifiers:event type ; text as code points
    const char32_t code = static_cast<char32_t>(p.get(0, 0, 0));
    const char32_t shifted_key = static_cast<char32_t>(p.get(0, 1, 0));
    const char32_t base_key = static_cast<char32_t>(p.get(0, 2, 0));
    const char32_t text = static_cast<char32_t>(p.get(2, 0, 0));
    if (code >= kitty_left_shift && code <= kitty_right_alt) {
      scan_code = modifier_scan[code - kitty_left_shift];
    } else {
      word = kitty_key(code, mods < 0 ? 0 : mods, shifted_key, text);
      scan_code = kitty_scan(code, base_key, word);
    }
  } else if (final_byte == '~') {
    word = tilde_key(p.get(0, 0, 0), mods < 0 ? 0 : mods);
    scan_code = static_cast<uint8_t>(word >> 8);
  } else {
    word = final_byte_key(final_byte, mods < 0 ? 0 : mods);
    scan_code = static_cast<uint8_t>(word >> 8);
  }
  if (event_type == 3) {
    if (scan_code != 0) out.push_back({InputEvent::Kind::key_release, 0, scan_code, 0, true});
  } else if (event_type == 1 || event_type == 2) {
    if (word != 0)
      out.push_back({InputEvent::Kind::key, word, scan_code, 0, true});
    else if (scan_code != 0)
      out.push_back({InputEvent::Kind::key_down, 0, scan_code, 0, true});
    // Text of more than one character (a composed sequence): the rest typed after the key.
    if (final_byte == 'u' && word != 0)
      for (int part = 1; part < max_parts; ++part)
        if (const int more = p.get(2, part, 0); more > 0) typed(static_cast<char32_t>(more), out);
  }
}

}  // namespace pc::terminal
