// show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]
//   [--every-frame]:
// the whole scripted show on the headless machine, from the first frame to the exit screen
// (its cursor blinking), in the show's real time. OUT.gif is an animated GIF of the VGA
// picture, the exit screen held three seconds. A video (the container chosen by the
// extension) shows every frame at its machine time, scaled by N (2) with square dots, and the
// music the program plays, the exit screen held one second; a frame that repeats the one
// before only lengthens it, unless --every-frame. Prints what it made.
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opl2/emulated_chip.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/scripted_show.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/video_recorder.hpp"

namespace {

constexpr int exit_screen_frames = 210;        // three seconds
constexpr int video_exit_screen_frames = 70;   // one second

int usage() {
  std::fputs("usage: show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]\n"
             "                      [--every-frame]\n"
             "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n"
             "  N    scales a video's picture by a whole number, square dots (default 2: 1440 x 800)\n"
             "  S    records only the first S seconds of the show into a video\n"
             "  --every-frame  a video frame for each of the display's 70.087 a second, even where it\n"
             "                 repeats the one before (by default a repeat lengthens the frame before)\n",
             stderr);
  return 2;
}

// The time the last frame ends: it stands for one frame period, like every other.
pc::MachineTime end_of(const std::vector<pc::Frame>& frames) {
  return 2 * frames.back().time - frames[frames.size() - 2].time;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The show as a video with its music, from one run with the chip attached: the chip's samples
// and the frames come from the same machine clock.
int record_video(const char* out_path, const video::VideoFormat& format, const show::Applicant& applicant,
                 video::RecordingOptions options, double seconds) {
  const int scale = options.scale;
  const auto started = std::chrono::steady_clock::now();
  video::log_only_ffmpeg_errors();
  pc::VectorSink sound;
  pc::EmulatedChip chip(sound);
  std::vector<pc::Frame> frames = show::run_scripted_show(applicant, video_exit_screen_frames, &chip);
  pc::MachineTime end = end_of(frames);
  if (seconds > 0 && seconds * pc::crystal_hz < end) {
    end = static_cast<pc::MachineTime>(std::llround(seconds * pc::crystal_hz));
    std::erase_if(frames, [end](const pc::Frame& frame) { return frame.time >= end; });
  }
  chip.advance_to(end);
  // The samples that start before the end, sample k at k x 288 crystal ticks.
  sound.samples.resize((end + pc::ticks_per_chip_sample - 1) / pc::ticks_per_chip_sample);
  const double run_seconds = seconds_since(started);

  video::VideoRecorder recorder(out_path, format, options);
  recorder.add_chip_samples(sound.samples);
  pc::VgaPicture picture;
  for (const pc::Frame& frame : frames) {
    pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
    recorder.add_picture(picture, frame.time);
  }
  recorder.finish(end);
  const double total_seconds = seconds_since(started);
  const double show_seconds = static_cast<double>(end) / pc::crystal_hz;
  std::printf("%s: %zu frames of the display (%jd video frames) and the music, %.3f s, %d x %d %.*s %.*s + %.*s, "
              "%ju bytes; made in %.1f s (the run %.1f s), %.1f times real time\n",
              out_path, frames.size(), static_cast<intmax_t>(recorder.video_frames()), show_seconds, pc::vga_picture_width * scale, pc::vga_picture_height * scale,
              static_cast<int>(format.video_codec.size()), format.video_codec.data(),
              static_cast<int>(format.pixel_format.size()), format.pixel_format.data(),
              static_cast<int>(format.audio_codec.size()), format.audio_codec.data(),
              static_cast<uintmax_t>(std::filesystem::file_size(out_path)), total_seconds, run_seconds,
              show_seconds / total_seconds);
  return 0;
}

bool parse_number(const char* text, double& number) {
  char* end = nullptr;
  number = std::strtod(text, &end);
  return *text != '\0' && *end == '\0' && number > 0 && number < 24 * 3600;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out_path = nullptr;
  const char* applicant_path = nullptr;
  double scale = 2, seconds = 0;
  bool every_frame = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return usage(), 0;
    if (arg == "--applicant" && i + 1 < argc) {
      applicant_path = argv[++i];
    } else if (arg == "--scale" && i + 1 < argc) {
      if (!parse_number(argv[++i], scale) || scale != std::floor(scale) || scale > 16) {
        std::fputs("show-recording: --scale wants a whole number from 1 to 16\n", stderr);
        return 2;
      }
    } else if (arg == "--every-frame") {
      every_frame = true;
    } else if (arg == "--seconds" && i + 1 < argc) {
      if (!parse_number(argv[++i], seconds)) {
        std::fputs("show-recording: --seconds wants a number of seconds above 0\n", stderr);
        return 2;
      }
    } else if (!arg.empty() && arg[0] != '-' && !out_path) {
      out_path = argv[i];
    } else {
      return usage();
    }
  }
  if (!out_path) return usage();
  const std::optional<video::VideoFormat> video_format = video::video_format_for(out_path);
  std::string extension = std::filesystem::path(out_path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool wants_gif = extension == ".gif";
  if (!video_format && !wants_gif) {
    std::fprintf(stderr, "show-recording: %s: the name must end in .gif, .webm, .mkv or .mp4\n", out_path);
    return 2;
  }
  if (wants_gif && (scale != 2 || seconds != 0 || every_frame)) {
    std::fputs("show-recording: --scale, --seconds and --every-frame are for videos; the GIF is the whole show at "
               "720 x 400\n", stderr);
    return 2;
  }

  try {
    const show::Applicant applicant =
        applicant_path ? show::read_applicant_file(applicant_path) : show::built_in_applicant();
    if (video_format) {
      return record_video(out_path, *video_format, applicant,
                          {.scale = static_cast<int>(scale), .every_frame = every_frame}, seconds);
    }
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
    const pc::MachineTime end = end_of(frames);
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
