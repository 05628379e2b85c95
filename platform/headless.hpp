// The headless machine for tests and offline tools: the PC model on a virtual clock, with
// keystrokes given by the caller, a log of every frame (or each frame handed on as it comes),
// and a temporary current directory.
// A poll jumps time to the next event at once, so a whole run of the program takes
// milliseconds and every frame and tick happens at an exact, repeatable machine time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.hpp"

namespace pc {

class HeadlessMachine {
 public:
  HeadlessMachine();   // no sound card until one is attached; its own temporary directory
  ~HeadlessMachine();  // removes the temporary directory
  HeadlessMachine(const HeadlessMachine&) = delete;
  HeadlessMachine& operator=(const HeadlessMachine&) = delete;

  // The sound card behind ports 0x388/0x389; nullptr (the default) means no card.
  void attach_sound_chip(SoundChip* chip);

  // ---- Keystrokes ----
  // Key words are BIOS words: scan code << 8 | character code.
  // A keystroke at a machine time: the make code shows on port 0x60 and the word enters the
  // BIOS buffer at `when`; the break code (make | 0x80) follows `hold` later.
  void key_at(MachineTime when, uint16_t key_word, MachineTime hold = default_hold);
  // Keystrokes given one by one whenever the program next waits for a key with an empty
  // buffer (make `after` that moment, break `default_hold` later), in order. A pause of a
  // few frames types at a person's pace; none types as fast as the program takes keys.
  void key_when_waiting(uint16_t key_word, MachineTime after = 0);
  // One keystroke per byte, the word a US keyboard gives for it (character_key).
  void text_when_waiting(std::string_view cp437_text, MachineTime after = 0);
  // Esc held down from `when` (make code 0x01, word 0x011B in the buffer) and, if given,
  // released at `release` (break code 0x81).
  void esc_down_at(MachineTime when);
  void esc_up_at(MachineTime when);

  // ---- Files ----
  std::filesystem::path directory() const;  // the program's current directory during run()
  // Make the n-th call of dos_write (1 = the first of the run) fail, as a full or broken disk.
  void fail_write_number(int n);
  // Make every dos_create fail, as an unwritable directory.
  void fail_create();
  // Make the n-th call of dos_write write only half its bytes and report that count.
  void short_write_number(int n);
  // Make every dos_close report a failure (the file is closed all the same).
  void fail_close();

  // ---- Running ----
  // A run that goes on past this machine time throws std::runtime_error, so that a program
  // that waits for Esc with none scripted cannot hang a test. Default: two minutes.
  void set_time_limit(MachineTime limit);
  // Runs `program` until it terminates (dos_terminate); returns the return code. The program
  // runs with this machine as the current machine and `directory()` as current directory.
  // Throws std::runtime_error if the program waits for a key and none is scripted.
  int run(void (*program)());

  // ---- Frames ----
  // By default every frame is kept for frames(). With a function given (before run), each
  // frame goes to it as it is presented and none is kept, so that a long run takes no more
  // memory than a short one.
  void send_frames_to(std::function<void(const Frame&)> each_frame);

  // ---- What happened ----
  const std::vector<Frame>& frames() const;  // every frame from power-on, in order
  Machine& machine();                        // the devices, for inspection
  MachineTime now() const;
  std::vector<std::string> kept_messages() const;  // pc::host_keep_message texts, in order
  std::string printed() const;                     // all bytes printed by dos_print_string

  static constexpr MachineTime default_hold = crystal_hz / 10;  // 100 ms

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Frame helpers for tests.
uint8_t frame_char(const Frame& frame, int row, int column);
uint8_t frame_attribute(const Frame& frame, int row, int column);
std::string frame_row_text(const Frame& frame, int row);  // the 80 characters of a row

}  // namespace pc
