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
#include "tools/show/scripted_show.hpp"

namespace {

constexpr int exit_screen_frames = 210;  // three seconds

int usage() {
  std::fputs("usage: show-recording OUT.gif [--applicant FILE]\n"
             "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out_path = nullptr;
  const char* applicant_path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return usage(), 0;
    if (arg == "--applicant" && i + 1 < argc) {
      applicant_path = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && !out_path) {
      out_path = argv[i];
    } else {
      return usage();
    }
  }
  if (!out_path) return usage();

  try {
    const show::Applicant applicant =
        applicant_path ? show::read_applicant_file(applicant_path) : show::built_in_applicant();
    const std::vector<pc::Frame> frames = show::run_scripted_show(applicant, exit_screen_frames);

    tool_images::AnimatedGif gif(out_path);
    if (!gif.ok()) {
      std::fprintf(stderr, "show-recording: cannot write %s\n", out_path);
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
      std::fprintf(stderr, "show-recording: cannot write %s\n", out_path);
      return 1;
    }
    std::printf("%s: %zu frames of the display, %.2f s, in %d GIF frames of %.2f s, %ju bytes\n", out_path,
                frames.size(), static_cast<double>(end - frames.front().time) / pc::crystal_hz, gif.frames_written(),
                gif.centiseconds_written() / 100.0, static_cast<uintmax_t>(std::filesystem::file_size(out_path)));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "show-recording: %s\n", e.what());
    return 1;
  }
}
