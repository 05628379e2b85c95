// show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]
//   [--every-frame]: the whole scripted show on the headless machine, from the first frame to
// the exit screen (its cursor blinking), in the show's real time. OUT.gif is an animated GIF
// of the VGA picture, the exit screen held three seconds. A video (the container chosen by the
// extension) shows every frame at its machine time, scaled by N (2) with square dots, and the
// music the program plays, the exit screen held one second; a frame that repeats the one
// before only lengthens it, unless --every-frame. Prints what it made.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opl2/emulated_chip.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/command_line.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/video_recorder.hpp"

namespace {

constexpr const char* usage =
    "usage: show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]\n"
    "                      [--every-frame]\n"
    "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n"
    "  a video (.webm, .mkv, .mp4) has the music as well; for videos only:\n"
    "  N    scales the picture by a whole number, square dots (default 2: 1440 x 800)\n"
    "  S    records only the first S seconds of the show\n"
    "  --every-frame  a video frame for each of the display's 70.087 a second, even where it\n"
    "                 repeats the one before (by default a repeat lengthens the frame before)\n";

// The time the last frame ends: it stands for one frame period, like every other.
pc::MachineTime end_of(const std::vector<pc::Frame>& frames) {
  return 2 * frames.back().time - frames[frames.size() - 2].time;
}

int record_gif(const std::vector<pc::Frame>& frames, const char* output) {
  tool_images::AnimatedGif gif(output);
  pc::VgaPicture picture;
  for (const pc::Frame& frame : frames) {
    pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
    gif.add(picture, frame.time);
  }
  const pc::MachineTime end = end_of(frames);
  if (!gif.finish(end)) {
    std::fprintf(stderr, "show-recording: cannot write %s\n", output);
    return 1;
  }
  std::printf("%s: %zu frames of the display, %.2f s, in %d GIF frames of %.2f s, %ju bytes\n", output,
              frames.size(), static_cast<double>(end - frames.front().time) / pc::crystal_hz, gif.frames_written(),
              gif.centiseconds_written() / 100.0, static_cast<uintmax_t>(std::filesystem::file_size(output)));
  return 0;
}

// The options only a video takes, picked out of the command line before the show tools'
// common parsing sees it.
struct VideoOptions {
  video::RecordingOptions recording;
  double seconds = 0;  // 0: the whole show
  bool given = false;
};

bool parse_number(const char* text, double& number) {
  char* end = nullptr;
  number = std::strtod(text, &end);
  return *text != '\0' && *end == '\0' && number > 0 && number < 24 * 3600;
}

// Takes the video options out of argv; false (said on stderr) when one is wrong.
bool take_video_options(int& argc, char** argv, VideoOptions& options) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    double number = 0;
    if (arg == "--applicant" && i + 1 < argc) {
      argv[kept++] = argv[i++];
      argv[kept++] = argv[i];
    } else if (arg == "--scale" || arg == "--seconds") {
      if (i + 1 == argc || !parse_number(argv[++i], number) ||
          (arg == "--scale" && (number != std::floor(number) || number > 16))) {
        std::fputs(arg == "--scale" ? "show-recording: --scale wants a whole number from 1 to 16\n"
                                    : "show-recording: --seconds wants a number of seconds above 0\n",
                   stderr);
        return false;
      }
      if (arg == "--scale") options.recording.scale = static_cast<int>(number);
      else options.seconds = number;
      options.given = true;
    } else if (arg == "--every-frame") {
      options.recording.every_frame = true;
      options.given = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return true;
}

// The output path the common parser will find: the first argument that is not an option.
std::optional<std::string> output_extension(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--applicant") {
      ++i;
    } else if (!arg.empty() && arg[0] != '-') {
      std::string extension = std::filesystem::path(arg).extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return extension;
    }
  }
  return std::nullopt;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  VideoOptions options;
  if (!take_video_options(argc, argv, options)) return 2;
  const std::optional<std::string> extension = output_extension(argc, argv);
  const std::optional<video::VideoFormat> format =
      extension ? video::video_format_for("x" + *extension) : std::nullopt;
  if (extension && !format && *extension != ".gif") {
    std::fputs("show-recording: the output's name must end in .gif, .webm, .mkv or .mp4\n", stderr);
    return 2;
  }
  if (extension && !format && options.given) {
    std::fputs("show-recording: --scale, --seconds and --every-frame are for videos; the GIF is the whole "
               "show at 720 x 400\n", stderr);
    return 2;
  }
  if (!format) {
    return show::run_show_tool({.name = "show-recording", .usage = usage, .exit_screen_frames = 210,  // 3 s
                                .draw = record_gif},
                               argc, argv);
  }

  // A video: the chip plays the program's music on the machine's clock during the same run
  // that gives the frames.
  video::log_only_ffmpeg_errors();
  pc::VectorSink sound;
  pc::EmulatedChip chip(sound);
  const auto record_video = [&](const std::vector<pc::Frame>& shown, const char* output) {
    const double run_seconds = seconds_since(started);
    pc::MachineTime end = end_of(shown);
    std::vector<pc::Frame> frames = shown;
    if (options.seconds > 0 && options.seconds * pc::crystal_hz < end) {
      end = static_cast<pc::MachineTime>(std::llround(options.seconds * pc::crystal_hz));
      std::erase_if(frames, [end](const pc::Frame& frame) { return frame.time >= end; });
    }
    chip.advance_to(end);
    // The samples that start before the end, sample k at k x 288 crystal ticks.
    sound.samples.resize((end + pc::ticks_per_chip_sample - 1) / pc::ticks_per_chip_sample);

    std::optional<video::VideoRecorder> recorder;
    try {
      recorder.emplace(output, *format, options.recording);
      recorder->add_chip_samples(sound.samples);
      pc::VgaPicture picture;
      for (const pc::Frame& frame : frames) {
        pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
        recorder->add_picture(picture, frame.time);
      }
      recorder->finish(end);
    } catch (...) {
      recorder.reset();
      std::error_code ignored;
      std::filesystem::remove(output, ignored);  // no half-written video left behind
      throw;
    }
    const double total_seconds = seconds_since(started);
    const double show_seconds = static_cast<double>(end) / pc::crystal_hz;
    const int scale = options.recording.scale;
    std::printf("%s: %zu frames of the display (%jd video frames) and the music, %.3f s, %d x %d %.*s %.*s + %.*s, "
                "%ju bytes; made in %.1f s (the run %.1f s), %.1f times real time\n",
                output, frames.size(), static_cast<intmax_t>(recorder->video_frames()), show_seconds,
                pc::vga_picture_width * scale, pc::vga_picture_height * scale,
                static_cast<int>(format->video_codec.size()), format->video_codec.data(),
                static_cast<int>(format->pixel_format.size()), format->pixel_format.data(),
                static_cast<int>(format->audio_codec.size()), format->audio_codec.data(),
                static_cast<uintmax_t>(std::filesystem::file_size(output)), total_seconds, run_seconds,
                show_seconds / total_seconds);
    return 0;
  };
  return show::run_show_tool({.name = "show-recording", .usage = usage, .exit_screen_frames = 70,  // 1 s
                              .sound_chip = &chip, .draw = record_video},
                             argc, argv);
}
