// show-recording OUT.gif [--applicant FILE]: the whole scripted show on the headless machine,
// from the first frame to the exit screen (held three seconds, its cursor blinking), as an
// animated GIF of the VGA picture in the show's real time. Prints the frames, length and size.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/command_line.hpp"

namespace {

int record(const std::vector<pc::Frame>& frames, const char* output) {
  tool_images::AnimatedGif gif(output);
  pc::VgaPicture picture;
  for (const pc::Frame& frame : frames) {
    pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
    gif.add(picture, frame.time);
  }
  // The last frame stands for one frame period, like every other.
  const pc::MachineTime end = 2 * frames.back().time - frames[frames.size() - 2].time;
  if (!gif.finish(end)) {
    std::fprintf(stderr, "show-recording: cannot write %s\n", output);
    return 1;
  }
  std::printf("%s: %zu frames of the display, %.2f s, in %d GIF frames of %.2f s, %ju bytes\n", output,
              frames.size(), static_cast<double>(end - frames.front().time) / pc::crystal_hz, gif.frames_written(),
              gif.centiseconds_written() / 100.0, static_cast<uintmax_t>(std::filesystem::file_size(output)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const show::ShowTool tool = {
      .name = "show-recording",
      .usage = "usage: show-recording OUT.gif [--applicant FILE]\n"
               "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n",
      .exit_screen_frames = 210,  // three seconds
      .draw = record,
  };
  return show::run_show_tool(tool, argc, argv);
}
