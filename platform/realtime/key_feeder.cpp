// Moves queued keystrokes into the BIOS key buffer as room frees, and releases each key on
// port 0x60 a key press after it went down when the front end does not report releases. A
// typed key's make code stays a frame at least, so that a press and its release that came
// in one read still show as a press. An Esc behind other keys shows on port 0x60 at once.
#include "platform/realtime/key_feeder.hpp"

#include "platform/key_words.hpp"

namespace pc::realtime {

namespace {

bool is_escape(const InputEvent& event) {
  return event.kind == InputEvent::Kind::key && event.scan == scan::escape;
}

}  // namespace

void KeyFeeder::push(const InputEvent& event) {
  using Kind = InputEvent::Kind;
  if (event.kind == Kind::key || event.kind == Kind::key_down || event.kind == Kind::key_release) {
    queue_.push_back(event);
    if (is_escape(event)) ++queued_escapes_;
  }
}

std::optional<MachineTime> KeyFeeder::next_due() const {
  if (hold_until_ && !queue_.empty() && (!release_due_ || *hold_until_ < *release_due_))
    return hold_until_;
  return release_due_;
}

void KeyFeeder::make(const InputEvent& event, MachineTime now, KeySink& sink) {
  sink.set_scan_code(event.scan);
  // A paste is text handed over at once, with no Esc in it: its keys go at full speed.
  if (!event.pasted) hold_until_ = now + make_hold;
  if (!(releases_reported_ && event.from_sequence)) {
    held_scan_ = event.scan;
    release_due_ = now + synthetic_hold;
  }
}

bool KeyFeeder::pump(MachineTime now, KeySink& sink) {
  using Kind = InputEvent::Kind;
  bool changed = false;
  if (hold_until_ && now >= *hold_until_) hold_until_.reset();
  if (release_due_ && now >= *release_due_) {
    sink.set_scan_code(held_scan_ | scan::break_bit);
    release_due_.reset();
    changed = true;
  }
  // On the PC an Esc's make code is on port 0x60 the moment it goes down, whatever waits in
  // the key buffer before it: so an Esc behind a backlog shows now, and the keys before it,
  // pressed earlier, go in after it without touching the port.
  if (!escape_made_ && queued_escapes_ > 0) {
    for (std::size_t i = 1; i < queue_.size(); ++i) {
      if (!is_escape(queue_[i])) continue;
      release_due_.reset();
      make(queue_[i], now, sink);
      escape_made_ = true;
      before_escape_ = i;
      changed = true;
      break;
    }
  }
  while (!queue_.empty()) {
    const InputEvent& event = queue_.front();
    // Keys before an Esc already made, and that Esc itself, leave port 0x60 to the Esc.
    const bool port_kept = escape_made_;
    const bool changes_port = !port_kept && (event.kind != Kind::key || event.scan != 0);
    if (changes_port && hold_until_) break;  // the key before is still going down
    if (event.kind == Kind::key) {
      if (sink.room() == 0) break;
      sink.put(event.word);
      // The key before is let go as this one goes down, as fingers do on a real keyboard.
      if (release_due_ && !port_kept) {
        sink.set_scan_code(held_scan_ | scan::break_bit);
        release_due_.reset();
      }
      if (changes_port && event.scan != 0) make(event, now, sink);
    } else if (changes_port && event.kind == Kind::key_down) {
      sink.set_scan_code(event.scan);
      hold_until_ = now + make_hold;
    } else if (changes_port) {
      sink.set_scan_code(event.scan | scan::break_bit);
    }
    if (escape_made_ && before_escape_-- == 0) escape_made_ = false;  // that was the Esc
    if (is_escape(event)) --queued_escapes_;
    queue_.pop_front();
    changed = true;
  }
  return changed;
}

}  // namespace pc::realtime
