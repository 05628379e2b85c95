// The headless machine: a Host on a virtual clock. A wait returns at once at its deadline,
// or earlier at the time a scripted keyboard event falls due; frames go into a log, or to
// the caller as they come.
#include "platform/headless.hpp"

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/dos_files.hpp"
#include "platform/key_words.hpp"
#include "platform/keyboard.hpp"

namespace pc {

namespace {

constexpr MachineTime default_time_limit = 120 * crystal_hz;

}  // namespace

struct HeadlessMachine::Impl : Host {
  // A keyboard event: the scan code byte changes, and a make puts its word in the buffer.
  struct KeyEvent {
    uint8_t scan_code;
    bool puts_word;
    uint16_t word;
  };

  Machine machine{*this};
  std::filesystem::path directory;
  std::multimap<MachineTime, KeyEvent> events;  // equal times keep the order given
  struct WaitingKey {
    uint16_t word;
    MachineTime after;  // from the moment the program waits for it
  };
  std::deque<WaitingKey> when_waiting;
  MachineTime waiting_key_make = 0;       // when the last waiting key given goes down
  std::deque<uint16_t> waiting_for_room;  // typed, not yet in the 15-word buffer
  std::vector<Frame> frames;
  std::function<void(const Frame&)> each_frame;  // when set, frames go there, not into frames
  MachineTime time_limit = default_time_limit;

  void key_event(MachineTime when, KeyEvent event) { events.emplace(when, event); }

  void deliver_input(MachineTime now) override {
    while (!events.empty() && events.begin()->first <= now) {
      const KeyEvent e = events.begin()->second;
      events.erase(events.begin());
      machine.keyboard().set_scan_code(e.scan_code);
      if (e.puts_word) waiting_for_room.push_back(e.word);
    }
    while (!waiting_for_room.empty() && machine.keyboard().put(waiting_for_room.front())) {
      waiting_for_room.pop_front();
    }
  }

  bool key_words_to_come() const {
    for (const auto& [when, e] : events) {
      if (e.puts_word) return true;
    }
    return !waiting_for_room.empty();
  }

  void check_time_limit(MachineTime t) const {
    if (t > time_limit)
      throw std::runtime_error("headless machine: the program ran past its time limit");
  }

  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override {
    const MachineTime now = machine.now();
    check_time_limit(deadline);
    if (waiting_for_key && machine.keyboard().empty()) {
      // The next waiting key is given once the one given before has come (its make may lie
      // some time ahead).
      if (!when_waiting.empty() && waiting_key_make <= now) {
        const auto [word, after] = when_waiting.front();
        when_waiting.pop_front();
        waiting_key_make = now + after;
        const auto make = static_cast<uint8_t>(word >> 8);
        key_event(now + after, {make, true, word});
        key_event(now + after + default_hold,
                  {static_cast<uint8_t>(make | scan::break_bit), false, 0});
        if (after == 0) return now;
      }
      if (!key_words_to_come()) {
        throw std::runtime_error("headless machine: the program waits for a key, none is scripted");
      }
    }
    if (!events.empty() && events.begin()->first < deadline) {
      return std::max(now, events.begin()->first);
    }
    return deadline;
  }

  // Frames come however the program spends its time, so a busy loop that never waits is
  // stopped here.
  void present(const Frame& frame) override {
    check_time_limit(frame.time);
    if (each_frame)
      each_frame(frame);
    else
      frames.push_back(frame);
  }
};

HeadlessMachine::HeadlessMachine() : impl_(std::make_unique<Impl>()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quarn-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("headless machine: cannot make a temporary directory");
  }
  impl_->directory = pattern;
}

HeadlessMachine::~HeadlessMachine() {
  std::error_code ignored;
  std::filesystem::remove_all(impl_->directory, ignored);
}

void HeadlessMachine::attach_sound_chip(SoundChip* chip) { impl_->machine.attach_sound_chip(chip); }

void HeadlessMachine::key_at(MachineTime when, uint16_t key_word, MachineTime hold) {
  const auto make = static_cast<uint8_t>(key_word >> 8);
  impl_->key_event(when, {make, true, key_word});
  impl_->key_event(when + hold, {static_cast<uint8_t>(make | scan::break_bit), false, 0});
}

void HeadlessMachine::key_when_waiting(uint16_t key_word, MachineTime after) {
  impl_->when_waiting.push_back({key_word, after});
}

void HeadlessMachine::text_when_waiting(std::string_view cp437_text, MachineTime after) {
  for (char ch : cp437_text) key_when_waiting(character_key(static_cast<uint8_t>(ch)), after);
}

void HeadlessMachine::esc_down_at(MachineTime when) {
  impl_->key_event(when, {scan::escape, true, escape_key});
}

void HeadlessMachine::esc_up_at(MachineTime when) {
  impl_->key_event(when, {scan::escape | scan::break_bit, false, 0});
}

std::filesystem::path HeadlessMachine::directory() const { return impl_->directory; }

void HeadlessMachine::fail_write_number(int n) { impl_->machine.dos_files().fail_write_number(n); }

void HeadlessMachine::fail_create() { impl_->machine.dos_files().fail_create(); }
void HeadlessMachine::short_write_number(int n) {
  impl_->machine.dos_files().short_write_number(n);
}
void HeadlessMachine::fail_close() { impl_->machine.dos_files().fail_close(); }

void HeadlessMachine::send_frames_to(std::function<void(const Frame&)> each_frame) {
  impl_->each_frame = std::move(each_frame);
}

void HeadlessMachine::set_time_limit(MachineTime limit) { impl_->time_limit = limit; }

int HeadlessMachine::run(void (*program)()) {
  struct WorkingDirectory {
    std::filesystem::path previous = std::filesystem::current_path();
    explicit WorkingDirectory(const std::filesystem::path& to) {
      std::filesystem::current_path(to);
    }
    ~WorkingDirectory() {
      std::error_code ignored;
      std::filesystem::current_path(previous, ignored);
    }
  } working_directory(impl_->directory);
  return impl_->machine.run(program);
}

const std::vector<Frame>& HeadlessMachine::frames() const { return impl_->frames; }
Machine& HeadlessMachine::machine() { return impl_->machine; }
MachineTime HeadlessMachine::now() const { return impl_->machine.now(); }
std::vector<std::string> HeadlessMachine::kept_messages() const {
  return impl_->machine.kept_messages();
}
std::string HeadlessMachine::printed() const { return impl_->machine.printed(); }

uint8_t frame_char(const Frame& frame, int row, int column) {
  return frame.cells[(row * screen_columns + column) * 2];
}

uint8_t frame_attribute(const Frame& frame, int row, int column) {
  return frame.cells[(row * screen_columns + column) * 2 + 1];
}

std::string frame_row_text(const Frame& frame, int row) {
  std::string text(screen_columns, ' ');
  for (int c = 0; c < screen_columns; ++c) text[c] = static_cast<char>(frame_char(frame, row, c));
  return text;
}

}  // namespace pc
