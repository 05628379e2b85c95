// show-recording OUT.gif [--applicant FILE]: the whole scripted show on the headless machine,
// from the first frame to the exit screen (held three seconds, its cursor blinking), as an
// animated GIF of the VGA picture in the show's real time. Prints the frames, length and size.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/command_line.hpp"
#include "tools/show/scripted_show.hpp"

namespace {

constexpr int exit_screen_frames = 210;  // three seconds

void usage(std::FILE* to) {
  std::fputs("usage: show-recording OUT.gif [--applicant FILE]\n"
             "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  const show::CommandLine command_line = show::parse_command_line(argc, argv);
  if (command_line.parsed != show::CommandLine::Parsed::run) {
    usage(command_line.parsed == show::CommandLine::Parsed::help ? stdout : stderr);
    return command_line.parsed == show::CommandLine::Parsed::help ? 0 : 2;
  }

  try {
    const show::Applicant applicant = show::chosen_applicant(command_line);
    const std::vector<pc::Frame> frames = show::run_scripted_show(applicant, exit_screen_frames);

    tool_images::AnimatedGif gif(command_line.output);
    if (!gif.ok()) {
      std::fprintf(stderr, "show-recording: cannot write %s\n", command_line.output);
      return 1;
    }
    pc::VgaPicture picture;
    for (const pc::Frame& frame : frames) {
      pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
      gif.add(picture, frame.time);
    }
    // The last frame stands for one frame period, like every other.
    const pc::MachineTime end = 2 * frames.back().time - frames[frames.size() - 2].time;
    if (!gif.finish(end)) {
      std::fprintf(stderr, "show-recording: cannot write %s\n", command_line.output);
      return 1;
    }
    std::printf("%s: %zu frames of the display, %.2f s, in %d GIF frames of %.2f s, %ju bytes\n", command_line.output,
                frames.size(), static_cast<double>(end - frames.front().time) / pc::crystal_hz, gif.frames_written(),
                gif.centiseconds_written() / 100.0, static_cast<uintmax_t>(std::filesystem::file_size(command_line.output)));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show-recording: %s\n", e.what());
    return 1;
  }
}
