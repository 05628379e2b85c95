// Flow control between a front end and the PC keyboard: keystrokes wait in the front end's
// own queue and enter the 15-place BIOS key buffer only as it has room, so a long paste loses
// nothing. Also plays the keyboard's part on port 0x60 where the front end reports no releases
// (a terminal without the kitty protocol, a paste).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/crt_timing.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/realtime/input_event.hpp"

namespace pc::realtime {

// What the feeder needs of the machine's keyboard.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual std::size_t room() const = 0;          // free places in the BIOS key buffer
  virtual void put(uint16_t word) = 0;           // a keystroke into the buffer
  virtual void set_scan_code(uint8_t code) = 0;  // the byte port 0x60 reads from now on
};

// The machine's keyboard as the feeder sees it.
class KeyboardSink : public KeySink {
 public:
  explicit KeyboardSink(Keyboard& keyboard) : keyboard_(keyboard) {}
  std::size_t room() const override { return static_cast<std::size_t>(keyboard_.room()); }
  void put(uint16_t word) override { keyboard_.put(word); }
  void set_scan_code(uint8_t code) override { keyboard_.set_scan_code(code); }

 private:
  Keyboard& keyboard_;
};

class KeyFeeder {
 public:
  // How long a key reads as held on port 0x60 when the front end cannot say when it was let
  // go: about an ordinary key press.
  static constexpr MachineTime synthetic_hold = crystal_hz / 10;
  // How long a typed key's make code stays on port 0x60 at least before the next change
  // there (its break, or the next key's make), however close together the front end sent
  // them: one whole frame, so that a poll made once a frame sees it.
  static constexpr MachineTime make_hold =
      (crystal_hz * crt_dots_per_frame + crt_dot_hz - 1) / crt_dot_hz;

  // The front end reports the releases of its keys that come `from_sequence` (a window's, a
  // terminal's with the kitty protocol's event types); keys from plain bytes (a paste) still
  // get a made-up release.
  void set_releases_reported(bool reported) { releases_reported_ = reported; }

  // Key events only (key, key_down, key_release); answers to queries are not keystrokes.
  void push(const InputEvent& event);

  // Moves what fits into the sink at machine time `now` and makes any release that has
  // fallen due. Returns true when the keyboard changed (a word put or port 0x60 set).
  bool pump(MachineTime now, KeySink& sink);

  // When the keyboard next changes by itself: a synthetic release, or the end of a make
  // code's hold that keys wait behind (the host must wake for it).
  std::optional<MachineTime> next_due() const;
  std::size_t waiting() const { return queue_.size(); }

 private:
  std::deque<InputEvent> queue_;
  bool releases_reported_ = false;
  uint8_t held_scan_ = 0;
  std::optional<MachineTime> release_due_;
  std::optional<MachineTime> hold_until_;  // no change of port 0x60 before this time
  // An Esc queued behind other keys whose make code is on port 0x60 already, and how many
  // keys wait before it.
  bool escape_made_ = false;
  std::size_t before_escape_ = 0;
  // Esc keys in the queue, so that a backlog without one is not searched for one.
  std::size_t queued_escapes_ = 0;

  void make(const InputEvent& event, MachineTime now, KeySink& sink);
};

}  // namespace pc::realtime
