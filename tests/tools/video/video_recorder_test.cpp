// Recordings read back through libavformat and libavcodec: the streams each container
// holds, the length, which picture shows at a time and how close it is to the VGA picture,
// and the sound against the chip's own samples, in step at lag 0.
#include "tools/video/video_recorder.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "data/song/embedded_song.hpp"
#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/pc.hpp"
#include "player/player.hpp"
#include "tests/tools/video/sound_match.hpp"
#include "tests/tools/video/video_reader.hpp"
#include "tools/video/ffmpeg_error.hpp"
#include "tools/video/video_format.hpp"

namespace {

namespace fs = std::filesystem;

// A run of the machine that plays the song (as the program starts it) and writes a number on
// the screen that goes up every fourth frame, beside a chart of all 16 x 8 colour pairs and
// the blinking cursor, so that some frames repeat the one before and some do not, and the
// colours of small text can be checked.
pc::HeadlessMachine* running = nullptr;
constexpr pc::MachineTime span = 3 * pc::crystal_hz;

void numbered_frames() {
  player_start(embedded_song_module(), &system_player_state, 0);
  pc::bios_set_video_mode(3);
  pc::bios_set_cursor_shape(0x06, 0x07);
  uint8_t* text = pc::text_memory();
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      uint8_t* cell = text + 2 * (80 * (2 + background) + 8 + 4 * foreground);
      for (int i = 0; i < 3; ++i) {
        cell[2 * i] = "Aa\xDB"[i];
        cell[2 * i + 1] = static_cast<uint8_t>(background << 4 | foreground);
      }
    }
  }
  for (unsigned count = 0; running->now() < span; ++count) {
    char number[16];
    std::snprintf(number, sizeof number, "step %06u", count / 4);
    for (int i = 0; number[i]; ++i) {
      text[2 * (80 * 14 + 30 + i)] = static_cast<uint8_t>(number[i]);
      text[2 * (80 * 14 + 30 + i) + 1] = 0x1E;
    }
    while ((pc::port_in(0x3DA) & 0x08) == 0) {
    }
    while ((pc::port_in(0x3DA) & 0x08) != 0) {
    }
  }
  pc::dos_terminate(0);
}

struct MachineRun {
  std::vector<pc::Frame> frames;  // those that start before the end
  std::vector<int16_t> samples;   // the chip's, from machine time 0
};

const MachineRun& numbered_run() {
  static const MachineRun run = [] {
    video::log_only_ffmpeg_errors();
    pc::HeadlessMachine machine;
    pc::VectorSink sink;
    pc::EmulatedChip chip(sink);
    machine.attach_sound_chip(&chip);
    running = &machine;
    machine.run(numbered_frames);
    chip.advance_to(span);
    MachineRun result;
    for (const pc::Frame& frame : machine.frames())
      if (frame.time < span) result.frames.push_back(frame);
    result.samples = sink.samples;
    result.samples.resize(pc::chip_samples_before(span));
    return result;
  }();
  return run;
}

pc::VgaPicture picture_of(const pc::Frame& frame) {
  pc::VgaPicture picture;
  pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
  return picture;
}

void record(const fs::path& file, const MachineRun& run, video::RecordingOptions options) {
  const auto format = video::video_format_for(file);
  ASSERT_TRUE(format);
  video::VideoRecorder recorder(file, *format, options);
  for (const pc::Frame& frame : run.frames) recorder.add_picture(picture_of(frame), frame.time);
  recorder.add_chip_samples(run.samples);
  recorder.finish(span);
}

// Mean squared error of a decoded picture against the VGA picture, each of whose dots covers
// scale x scale pixels; the VGA picture is turned into RGB by the rasterizer's own function.
double mean_squared_error(const std::vector<uint8_t>& decoded, const pc::VgaPicture& picture,
                          int scale) {
  std::vector<uint8_t> rgb(picture.size() * 3);
  pc::vga_picture_to_rgb(picture, rgb);
  const int width = pc::vga_picture_width * scale;
  double sum = 0;
  for (int y = 0; y < pc::vga_picture_height * scale; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double d = decoded[3 * (static_cast<std::size_t>(y) * width + x) + c] -
                         rgb[3 * ((y / scale) * pc::vga_picture_width + x / scale) + c];
        sum += d * d;
      }
    }
  }
  return sum / (static_cast<double>(width) * pc::vga_picture_height * scale * 3);
}

double psnr(double mse) { return 10 * std::log10(255.0 * 255.0 / mse); }

fs::path temporary(const char* name) {
  return fs::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

struct ContainerCase {
  const char* file;
  bool every_frame;
  const char* video_codec;
  const char* profile;
  const char* audio_codec;
};

class EachContainer : public testing::TestWithParam<ContainerCase> {};

TEST_P(EachContainer, ReadsBackInStepWithTheMachine) {
  const ContainerCase& c = GetParam();
  const MachineRun& run = numbered_run();
  const fs::path file = temporary(c.file);
  constexpr int scale = 2;
  record(file, run, {.scale = scale, .every_frame = c.every_frame});

  // Frames well inside the span, asked for halfway through their time on screen: one that
  // repeats the frame before, one that changes it, and the last but one.
  const std::vector<std::size_t> chosen = {21, 100, run.frames.size() - 2};
  std::vector<double> times;
  for (std::size_t k : chosen) {
    times.push_back(
        (static_cast<double>(run.frames[k].time) + static_cast<double>(run.frames[k + 1].time)) /
        2 / pc::crystal_hz);
  }
  const video_test::DecodedVideo video = video_test::read_video(file, times, true);
  fs::remove(file);

  EXPECT_EQ(video.video_codec, c.video_codec);
  EXPECT_EQ(video.profile, c.profile);
  EXPECT_EQ(video.pixel_format, "yuv444p");
  EXPECT_EQ(video.width, 1440);
  EXPECT_EQ(video.height, 800);
  EXPECT_EQ(video.audio_codec, c.audio_codec);
  EXPECT_EQ(video.audio_rate, 48'000);
  // A video frame for each frame of the display, or for each that differs from the one before.
  std::vector<pc::VgaPicture> pictures;
  for (const pc::Frame& frame : run.frames) pictures.push_back(picture_of(frame));
  int64_t changes = 1;
  for (std::size_t k = 1; k < pictures.size(); ++k) changes += pictures[k] != pictures[k - 1];
  EXPECT_EQ(video.pictures, c.every_frame ? static_cast<int64_t>(run.frames.size()) : changes);
  EXPECT_LT(changes, static_cast<int64_t>(run.frames.size()) / 2);  // the fixture repeats frames

  const double end = static_cast<double>(span) / pc::crystal_hz;
  EXPECT_NEAR(video.duration, end, 0.001);  // Matroska keeps times in whole milliseconds

  ASSERT_EQ(video.shown.size(), chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    const std::size_t k = chosen[i];
    // The video frame on screen began with frame k, or with the first of the frames before k
    // that k repeats.
    std::size_t first = k;
    while (!c.every_frame && first > 0 && pictures[first - 1] == pictures[k]) --first;
    EXPECT_NEAR(video.shown[i].time, static_cast<double>(run.frames[first].time) / pc::crystal_hz,
                0.0005);
    const double mse = mean_squared_error(video.shown[i].rgb, pictures[k], scale);
    EXPECT_GE(psnr(mse), 35.0) << "frame " << k;
    // It is this picture, not the different one before it or after it.
    for (const int step : {-1, 1}) {
      std::size_t other = k;
      while (other + step < pictures.size() && pictures[other] == pictures[k]) other += step;
      if (pictures[other] == pictures[k]) continue;  // the same to the end of the span
      EXPECT_LT(mse, mean_squared_error(video.shown[i].rgb, pictures[other], scale))
          << "frame " << k << " against " << other;
    }
    std::printf("%s frame %zu: PSNR %.2f dB\n", c.file, k, psnr(mse));
  }

  EXPECT_NEAR(video.sound_start, 0.0, 0.5 / 48'000);
  const video_test::SoundMatch match =
      video_test::best_lag(video_test::to_chip_rate(video.sound), run.samples, 40);
  EXPECT_EQ(match.lag, 0) << "correlation " << match.correlation;
  EXPECT_GE(match.correlation, 0.95);
  // All of the span; AAC in MP4 decodes the padding of its last frame as well.
  EXPECT_GE(video.sound.size(), static_cast<std::size_t>(end * 48'000));
  EXPECT_LT(video.sound.size(), static_cast<std::size_t>(end * 48'000) + 1024);
  std::printf("%s: %jd video frames; sound: best lag %d, correlation %.4f\n", c.file,
              static_cast<intmax_t>(video.pictures), match.lag, match.correlation);
}

INSTANTIATE_TEST_SUITE_P(VideoRecorder, EachContainer,
                         testing::Values(ContainerCase{.file = "show.webm",
                                                       .every_frame = false,
                                                       .video_codec = "vp9",
                                                       .profile = "Profile 1",
                                                       .audio_codec = "opus"},
                                         ContainerCase{.file = "show.mkv",
                                                       .every_frame = true,
                                                       .video_codec = "vp9",
                                                       .profile = "Profile 1",
                                                       .audio_codec = "opus"},
                                         ContainerCase{.file = "show.mp4",
                                                       .every_frame = false,
                                                       .video_codec = "h264",
                                                       .profile = "High 4:4:4 Predictive",
                                                       .audio_codec = "aac"}),
                         [](const testing::TestParamInfo<ContainerCase>& info) {
                           return std::string(
                               fs::path(info.param.file).extension().string().substr(1));
                         });

TEST(VideoRecorder, RefusesWhatItCannotRecord) {
  const auto webm = video::video_format_for("a.webm");
  ASSERT_TRUE(webm);
  EXPECT_THROW(video::VideoRecorder(temporary("no/such/directory/a.webm"), *webm),
               video::VideoError);
  EXPECT_THROW(video::VideoRecorder(temporary("a.webm"), *webm, {.scale = 0}), video::VideoError);
  const fs::path file = temporary("order.webm");
  {
    video::VideoRecorder recorder(file, *webm, {.scale = 1});
    pc::VgaPicture picture{};
    recorder.add_picture(picture, 1000);
    EXPECT_THROW(recorder.add_picture(picture, 1000), video::VideoError);  // not later
    EXPECT_THROW(recorder.finish(999), video::VideoError);  // before the last picture
  }
  fs::remove(file);
}

struct ExtensionCase {
  const char* file;
  const char* muxer;  // none: no video format
};

TEST(VideoFormat, ChosenByTheExtensionInAnyCase) {
  // clang-format off
  const ExtensionCase cases[] = {
      {.file = "show.webm", .muxer = "webm"},  {.file = "SHOW.WEBM", .muxer = "webm"},
      {.file = "a/b.mkv", .muxer = "matroska"}, {.file = "show.Mp4", .muxer = "mp4"},
      {.file = "show.gif", .muxer = nullptr},  {.file = "show", .muxer = nullptr},
      {.file = "show.webm.txt", .muxer = nullptr},
  };
  // clang-format on
  for (const ExtensionCase& c : cases) {
    const auto format = video::video_format_for(c.file);
    if (!c.muxer) {
      EXPECT_FALSE(format) << c.file;
    } else {
      ASSERT_TRUE(format) << c.file;
      EXPECT_EQ(format->muxer, c.muxer) << c.file;
      EXPECT_EQ(format->pixel_format, "yuv444p") << c.file;  // full chroma in every container
    }
  }
}

}  // namespace
