// Turns the bytes a terminal sends into keystrokes of the PC keyboard: BIOS key words, key
// releases where the kitty keyboard protocol reports them, and the terminal's answers to the
// front end's feature queries. Pure: bytes in, events out; the caller owns time and I/O.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/realtime/input_event.hpp"
#include "platform/realtime/paste_typer.hpp"
#include "platform/utf8.hpp"

namespace pc::terminal {

using realtime::InputEvent;

class InputDecoder {
 public:
  void feed(std::span<const uint8_t> bytes, std::vector<InputEvent>& out);
  void feed(uint8_t byte, std::vector<InputEvent>& out);

  // A terminal whose character set is not UTF-8: what each byte 0x80-0xFF stands for (0 for
  // nothing), from TerminalCharset::high_bytes(). Null, as at the start: UTF-8.
  void set_high_bytes(const std::array<char32_t, 128>* table) { high_bytes_ = table; }

  // True while an Esc byte waits to learn whether a sequence follows it. The caller calls
  // expire() once no byte has come for about 10 ms: the Esc was the Esc key after all.
  bool escape_pending() const;
  void expire(std::vector<InputEvent>& out);

  bool in_paste() const { return in_paste_; }

  // True while a bracketed paste or a terminal's string reply (OSC, DCS, APC, PM, SOS) waits
  // for its end mark. The caller calls end_unfinished() once no byte has come for about half
  // a second: a paste or reply cut short must not swallow the keys typed after it.
  bool awaiting_end() const;
  void end_unfinished();

 private:
  enum class State : uint8_t { ground, escape, csi, ss3, utf8, string, string_escape };

  void ground(uint8_t byte, std::vector<InputEvent>& out);
  void escape(uint8_t byte, std::vector<InputEvent>& out);
  void csi(uint8_t byte, std::vector<InputEvent>& out);
  void ss3(uint8_t byte, std::vector<InputEvent>& out);
  void utf8(uint8_t byte, std::vector<InputEvent>& out);
  void high_byte(uint8_t byte, std::vector<InputEvent>& out);
  void string(uint8_t byte, std::vector<InputEvent>& out);
  void dispatch_string(std::vector<InputEvent>& out);
  void dispatch_csi(uint8_t final_byte, std::vector<InputEvent>& out);
  void typed(char32_t code_point, std::vector<InputEvent>& out);
  void emit_key(uint16_t word, std::vector<InputEvent>& out);

  State state_ = State::ground;
  bool in_paste_ = false;
  realtime::PasteTyper paste_;  // what the bytes between the paste marks type
  std::string params_;          // CSI parameter and intermediate bytes; a string's body
  bool params_overflow_ = false;
  uint8_t string_kind_ = 0;  // the byte after ESC that opened a string: ] P _ ^ X
  Utf8Decoder utf8_;         // a character's bytes, which may come in separate reads
  const std::array<char32_t, 128>* high_bytes_ = nullptr;
};

}  // namespace pc::terminal
