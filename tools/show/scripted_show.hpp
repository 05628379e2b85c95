// The whole show on the headless machine, as the tools draw it: the program from power-on to
// the exit screen, with the applicant typing at a person's pace. Pictures, the recording and
// the video all come from this one run, so they show the same show.
#pragma once

#include <functional>
#include <vector>

#include "platform/machine.hpp"
#include "tools/show/applicant.hpp"

namespace show {

// The typing pace, in frames of the display (70 a second): a key every few frames, a pause
// before each answer, and a look at the closing screen before the key that ends it.
constexpr int frames_between_keys = 7;
constexpr int frames_before_answer = 35;
constexpr int frames_on_closing_screen = 210;

// Runs the program with `applicant` typing its answers field by field and hands every frame
// to `each_frame` as it comes, in order; none is kept. Characters beyond a field's length
// are typed at once, for the editor to cut. The program's last steps (the end of the colour
// sweep, the cursor shown) come after its last frame, so `exit_screen_frames` more frames
// follow it: the exit screen as it stands when the program has ended, as a DOS screen stays
// under the prompt, the frames numbered and timed on (the cursor blinks). With `sound_chip`,
// the chip plays the program's music on the same clock; the caller renders it up to the last
// frame's time when the run has returned.
void play_scripted_show(const Applicant& applicant, int exit_screen_frames,
                        pc::SoundChip* sound_chip,
                        const std::function<void(const pc::Frame&)>& each_frame);

// The same show, every frame kept and returned in order.
std::vector<pc::Frame> run_scripted_show(const Applicant& applicant, int exit_screen_frames,
                                         pc::SoundChip* sound_chip = nullptr);

}  // namespace show
