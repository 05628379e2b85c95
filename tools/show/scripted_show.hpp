// The whole show on the headless machine, as the tools draw it: the program from power-on to
// the exit screen, with the applicant typing at a person's pace. Pictures, the recording and
// the video all come from this one run, so they show the same show.
#pragma once

#include <vector>

#include "platform/machine.hpp"
#include "tools/show/applicant.hpp"

namespace show {

// The typing pace, in frames of the display (70 a second): a key every few frames, a pause
// before each answer, and a look at the closing screen before the key that ends it.
constexpr int frames_between_keys = 7;
constexpr int frames_before_answer = 35;
constexpr int frames_on_closing_screen = 210;

// Runs the program with `applicant` typing its answers field by field and returns every
// frame, in order. Characters beyond a field's length are typed at once, for the editor to
// cut. With `sound_chip`, the chip plays the program's music on the same clock; the caller
// renders it up to the last frame's time (or further) when the run has returned.
std::vector<pc::Frame> run_scripted_show(const Applicant& applicant, pc::SoundChip* sound_chip = nullptr);

// The exit screen standing after the program has ended, as a DOS screen stays under the
// prompt: `frames` more frames of the last one, numbered and timed on from it, so the cursor
// blinks.
void hold_exit_screen(std::vector<pc::Frame>& frames_of_run, int frames);

}  // namespace show
