// Moves queued keystrokes into the BIOS key buffer as room frees, and releases each key on
// port 0x60 a key press after it went down when the terminal does not report releases.
#include "platform/terminal/key_feeder.hpp"

#include "platform/terminal/key_words.hpp"

namespace pc::terminal {

void KeyFeeder::push(const InputEvent& event) {
  using Kind = InputEvent::Kind;
  if (event.kind == Kind::key || event.kind == Kind::key_down || event.kind == Kind::key_release)
    queue_.push_back(event);
}

bool KeyFeeder::pump(MachineTime now, KeySink& sink) {
  using Kind = InputEvent::Kind;
  bool changed = false;
  if (release_due_ && now >= *release_due_) {
    sink.set_scan_code(held_scan_ | scan::break_bit);
    release_due_.reset();
    changed = true;
  }
  while (!queue_.empty()) {
    const InputEvent& event = queue_.front();
    if (event.kind == Kind::key) {
      if (sink.room() == 0) break;
      sink.put(event.word);
      // The key before is let go as this one goes down, as fingers do on a real keyboard.
      if (release_due_) {
        sink.set_scan_code(held_scan_ | scan::break_bit);
        release_due_.reset();
      }
      if (event.scan != 0) {
        sink.set_scan_code(event.scan);
        if (!(terminal_reports_releases_ && event.from_sequence)) {
          held_scan_ = event.scan;
          release_due_ = now + synthetic_hold;
        }
      }
    } else if (event.kind == Kind::key_down) {
      sink.set_scan_code(event.scan);
    } else {
      sink.set_scan_code(event.scan | scan::break_bit);
    }
    queue_.pop_front();
    changed = true;
  }
  return changed;
}

}  // namespace pc::terminal
