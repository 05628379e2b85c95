// The scripted run: the applicant's keys queued on the headless machine with their pauses.
#include "tools/show/scripted_show.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "app/loaded_data.hpp"
#include "app/run_application.hpp"
#include "platform/crt_timing.hpp"
#include "platform/headless.hpp"
#include "screen/question_screens.hpp"

namespace show {
namespace {

// Plays the program with a scripted typist. The keys for all the fields are queued with their
// pauses before the machine starts; the run then consumes them, and copies of the exit screen
// follow its last frame. This constant turns pauses counted in frames into machine time,
// multiplying before dividing so that less than one tick is lost.
constexpr pc::MachineTime ticks_per_frame =
    pc::crystal_hz * pc::crt_dots_per_frame / pc::crt_dot_hz;

constexpr pc::MachineTime frames_long(int n) { return n * ticks_per_frame; }

// Only queues the keys. For "ABCDE" in a field of 3 the pauses are 35, 7, 7, 0 and 0 frames, then
// 7 before Enter; an empty answer is Enter alone after 35.
void type_answer(pc::HeadlessMachine& machine, const std::string& answer, const FieldSpec& field) {
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const int pause = i == 0                     ? frames_before_answer
                      : i < field.maximum_length ? frames_between_keys
                                                 : 0;
    machine.text_when_waiting(std::string_view(answer).substr(i, 1), frames_long(pause));
  }
  machine.text_when_waiting(
      "\r", frames_long(answer.empty() ? frames_before_answer : frames_between_keys));
}

}  // namespace

void play_scripted_show(const Applicant& applicant, int exit_screen_frames,
                        pc::SoundChip* sound_chip,
                        const std::function<void(const pc::Frame&)>& each_frame) {
  pc::HeadlessMachine machine;
  if (sound_chip != nullptr) machine.attach_sound_chip(sound_chip);
  machine.send_frames_to(each_frame);
  // Runs on through both loops, so the fields must be visited in the order of the applicant's
  // answers.
  std::size_t answer = 0;
  for (const FieldSpec& field : general_fields)
    type_answer(machine, applicant.answers[answer++], field);
  for (const FieldSpec& field : artist_fields)
    type_answer(machine, applicant.answers[answer++], field);
  machine.text_when_waiting(" ", frames_long(frames_on_closing_screen));
  // Every answer full at the pace above runs for 80 s of machine time.
  machine.set_time_limit(600 * pc::crystal_hz);
  restore_loaded_data();
  machine.run(run_application);

  pc::Frame frame = machine.machine().current_frame();  // the exit screen
  const uint64_t last_number = machine.machine().last_frame().number;
  // Numbers go on from the last frame of the run: after 500, two exit frames are 501 and 502. The
  // same object is handed over each time, so a receiver that keeps frames must copy them.
  for (int i = 1; i <= exit_screen_frames; ++i) {
    frame.number = last_number + i;
    frame.time = pc::crt_retrace_start(frame.number);
    each_frame(frame);
  }
}

std::vector<pc::Frame> run_scripted_show(const Applicant& applicant, int exit_screen_frames,
                                         pc::SoundChip* sound_chip) {
  std::vector<pc::Frame> frames;
  play_scripted_show(applicant, exit_screen_frames, sound_chip,
                     [&frames](const pc::Frame& frame) { frames.push_back(frame); });
  return frames;
}

}  // namespace show
