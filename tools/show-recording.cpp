// show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] [--seconds S]
//   [--every-frame]: the whole scripted show on the headless machine, from the first frame to
// the exit screen (its cursor blinking), in the show's real time. OUT.gif is an animated GIF
// of the VGA picture, the exit screen held three seconds. A video (the container chosen by the
// extension) shows every frame at its machine time, scaled by N (2) with square dots, and the
// music the program plays, the exit screen held one second; a frame that repeats the one
// before only lengthens it, unless --every-frame. Each frame and sample goes into the file as
// the show presents it, so nothing of the show piles up in memory. Prints what it made.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/opl2/emulated_chip.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/animated_gif.hpp"
#include "tools/show/command_line.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/video_recorder.hpp"

namespace {

const tools::CommandLineSyntax syntax = show::command_line_syntax(
    "show-recording",
    "usage: show-recording OUT.gif|OUT.webm|OUT.mkv|OUT.mp4 [--applicant FILE] [--scale N] "
    "[--seconds S]\n"
    "                      [--every-frame]\n",
    "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n"
    "  a video (.webm, .mkv, .mp4) has the music as well; for videos only:\n"
    "  N    scales the picture by a whole number, square dots (default 2: 1440 x 800)\n"
    "  S    records only the first S seconds of the show\n"
    "  --every-frame  a video frame for each of the display's 70.087 a second, even where it\n"
    "                 repeats the one before (by default a repeat lengthens the frame before)\n",
    "OUT",
    {{.name = "--scale",
      .value = "N",
      .number = tools::NumberRange{.lowest = 1, .highest = 16, .whole = true}},
     {.name = "--seconds",
      .value = "S",
      .number = tools::NumberRange{.lowest = 0, .highest = 24 * 3600, .above_lowest = true}},
     {.name = "--every-frame"}});

// The show's times as its frames go by. The last frame stands for one frame period, like
// every other.
struct ShowSpan {
  std::size_t frames = 0;
  pc::MachineTime first = 0, previous = 0, last = 0;

  void add(const pc::Frame& frame) {
    if (frames++ == 0) first = frame.time;
    previous = last;
    last = frame.time;
  }
  pc::MachineTime end() const { return 2 * last - previous; }
};

int record_gif(const show::PlayShow& play, const char* output) {
  tool_images::AnimatedGif gif(output);
  pc::VgaPicture picture;
  ShowSpan span;
  play([&](const pc::Frame& frame) {
    pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
    gif.add(picture, frame.time);
    span.add(frame);
  });
  const pc::MachineTime end = span.end();
  if (!gif.finish(end)) {
    std::fprintf(stderr, "show-recording: cannot write %s\n", output);
    return 1;
  }
  std::printf("%s: %zu frames of the display, %.2f s, in %d GIF frames of %.2f s, %ju bytes\n",
              output, span.frames, static_cast<double>(end - span.first) / pc::crystal_hz,
              gif.frames_written(), gif.centiseconds_written() / 100.0,
              static_cast<uintmax_t>(std::filesystem::file_size(output)));
  return 0;
}

// The chip's samples on to the recorder as they are rendered, those from `limit` on dropped.
class RecorderSink : public pc::SampleSink {
 public:
  explicit RecorderSink(uint64_t limit) : limit_(limit) {}
  void to(video::VideoRecorder* recorder) { recorder_ = recorder; }
  void take(std::span<const int16_t> samples) override {
    const uint64_t room = limit_ - std::min(taken_, limit_);
    const auto kept =
        samples.first(static_cast<std::size_t>(std::min<uint64_t>(room, samples.size())));
    if (recorder_ != nullptr) recorder_->add_chip_samples(kept);
    taken_ += kept.size();
  }

 private:
  uint64_t limit_;
  uint64_t taken_ = 0;
  video::VideoRecorder* recorder_ = nullptr;
};

// Thrown out of the show once a recording of its first seconds has all its frames.
struct RecordingComplete {};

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
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const std::string extension = extension_of(line.argument(0));
  const std::optional<video::VideoFormat> format = video::video_format_for("x" + extension);
  if (!format && extension != ".gif") {
    return tools::refuse_command_line(syntax,
                                      "the output's name must end in .gif, .webm, .mkv or .mp4");
  }
  const bool video_options =
      line.has("--scale") || line.has("--seconds") || line.has("--every-frame");
  if (!format && video_options) {
    return tools::refuse_command_line(syntax,
                                      "--scale, --seconds and --every-frame are for videos; the "
                                      "GIF is the whole show at 720 x 400");
  }
  if (!format) {
    return show::run_show_tool(
        {.name = "show-recording", .exit_screen_frames = 210, .draw = record_gif},  // 3 s
        line);
  }
  video::RecordingOptions recording;
  recording.scale = static_cast<int>(line.number("--scale", recording.scale));
  recording.every_frame = line.has("--every-frame");
  const double seconds = line.number("--seconds", 0);  // 0: the whole show

  // A video: the chip plays the program's music on the machine's clock during the same run
  // that gives the frames, and both go to the recorder as they come.
  video::log_only_ffmpeg_errors();
  constexpr pc::MachineTime whole_show = ~pc::MachineTime{0};
  const pc::MachineTime limit =
      seconds > 0 ? static_cast<pc::MachineTime>(std::llround(seconds * pc::crystal_hz))
                  : whole_show;
  RecorderSink sound(limit == whole_show ? ~uint64_t{0} : pc::chip_samples_before(limit));
  pc::EmulatedChip chip(sound);
  const auto record_video = [&](const show::PlayShow& play, const char* output) {
    std::optional<video::VideoRecorder> recorder;
    ShowSpan span;
    pc::MachineTime end = limit;
    try {
      recorder.emplace(output, *format, recording);
      sound.to(&*recorder);
      pc::VgaPicture picture;
      try {
        play([&](const pc::Frame& frame) {
          if (frame.time >= limit) throw RecordingComplete{};
          pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
          recorder->add_picture(picture, frame.time);
          span.add(frame);
        });
        end = std::min(limit, span.end());
      } catch (const RecordingComplete&) {
      }
      chip.advance_to(end);
      recorder->finish(end);
    } catch (...) {
      sound.to(nullptr);
      recorder.reset();
      std::error_code ignored;
      std::filesystem::remove(output, ignored);  // no half-written video left behind
      throw;
    }
    const double total_seconds = seconds_since(started);
    const double show_seconds = static_cast<double>(end) / pc::crystal_hz;
    const int scale = recording.scale;
    std::printf(
        "%s: %zu frames of the display (%jd video frames) and the music, %.3f s, %d x %d %.*s %.*s "
        "+ %.*s, "
        "%ju bytes; made in %.1f s, %.1f times real time\n",
        output, span.frames, static_cast<intmax_t>(recorder->video_frames()), show_seconds,
        pc::vga_picture_width * scale, pc::vga_picture_height * scale,
        static_cast<int>(format->video_codec.size()), format->video_codec.data(),
        static_cast<int>(format->pixel_format.size()), format->pixel_format.data(),
        static_cast<int>(format->audio_codec.size()), format->audio_codec.data(),
        static_cast<uintmax_t>(std::filesystem::file_size(output)), total_seconds,
        show_seconds / total_seconds);
    return 0;
  };
  return show::run_show_tool({.name = "show-recording",
                              .exit_screen_frames = 70,
                              .sound_chip = &chip,
                              .draw = record_video},  // 1 s
                             line);
}
