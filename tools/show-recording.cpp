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
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/opl2/emulated_chip.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/command_line.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/video_recorder.hpp"

namespace {

const tools::CommandLineSyntax syntax = show::command_line_syntax(
    "show-recording",
    "usage: show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]\n"
    "                      [--every-frame]\n",
    "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n"
    "  a video (.webm, .mkv, .mp4) has the music as well; for videos only:\n"
    "  N    scales the picture by a whole number, square dots (default 2: 1440 x 800)\n"
    "  S    records only the first S seconds of the show\n"
    "  --every-frame  a video frame for each of the display's 70.087 a second, even where it\n"
    "                 repeats the one before (by default a repeat lengthens the frame before)\n",
    "OUT",
    {{.name = "--scale", .value = "N", .number = tools::NumberRange{.lowest = 1, .highest = 16, .whole = true}},
     {.name = "--seconds", .value = "S",
      .number = tools::NumberRange{.lowest = 0, .highest = 24 * 3600, .above_lowest = true}},
     {.name = "--every-frame"}});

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

// The output's extension, in lower case.
std::string extension_of(const char* output) {
  std::string extension = std::filesystem::path(output).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run) return tools::answer_command_line(syntax, line);
  const std::string extension = extension_of(line.argument(0));
  const std::optional<video::VideoFormat> format = video::video_format_for("x" + extension);
  if (!format && extension != ".gif") {
    return tools::refuse_command_line(syntax, "the output's name must end in .gif, .webm, .mkv or .mp4");
  }
  const bool video_options = line.has("--scale") || line.has("--seconds") || line.has("--every-frame");
  if (!format && video_options) {
    return tools::refuse_command_line(
        syntax, "--scale, --seconds and --every-frame are for videos; the GIF is the whole show at 720 x 400");
  }
  if (!format) {
    return show::run_show_tool({.name = "show-recording", .exit_screen_frames = 210, .draw = record_gif},  // 3 s
                               line);
  }
  video::RecordingOptions recording;
  recording.scale = static_cast<int>(line.number("--scale", recording.scale));
  recording.every_frame = line.has("--every-frame");
  const double seconds = line.number("--seconds", 0);  // 0: the whole show

  // A video: the chip plays the program's music on the machine's clock during the same run
  // that gives the frames.
  video::log_only_ffmpeg_errors();
  pc::VectorSink sound;
  pc::EmulatedChip chip(sound);
  const auto record_video = [&](const std::vector<pc::Frame>& shown, const char* output) {
    const double run_seconds = seconds_since(started);
    pc::MachineTime end = end_of(shown);
    std::vector<pc::Frame> frames = shown;
    if (seconds > 0 && seconds * pc::crystal_hz < end) {
      end = static_cast<pc::MachineTime>(std::llround(seconds * pc::crystal_hz));
      std::erase_if(frames, [end](const pc::Frame& frame) { return frame.time >= end; });
    }
    chip.advance_to(end);
    sound.samples.resize(pc::chip_samples_before(end));

    std::optional<video::VideoRecorder> recorder;
    try {
      recorder.emplace(output, *format, recording);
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
    const int scale = recording.scale;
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
  return show::run_show_tool(
      {.name = "show-recording", .exit_screen_frames = 70, .sound_chip = &chip, .draw = record_video},  // 1 s
      line);
}
