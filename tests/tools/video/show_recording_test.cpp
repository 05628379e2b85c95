// show-recording's videos of the scripted show, read back: a whole show lasts the show's
// machine time and shows its closing and exit screens as the VGA picture does, with the
// program's music; in every container each picture lasts its machine time, key frames come
// at least every 2 s and a seek into a held screen shows it; the first seconds in MP4 hold
// song-render's samples; bad arguments are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.hpp"
#include "platform/opl2/emulated_chip.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tests/tools/video/sound_match.hpp"
#include "tests/tools/video/video_reader.hpp"
#include "tools/common/wav_file.hpp"
#include "tools/show/scripted_show.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path tools = QUARN_BINARY_DIR;
constexpr int video_exit_screen_frames = 70;

class ShowRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("quarn-video-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  int run(const std::string& tool, const std::string& arguments) {
    return std::system(((tools / tool).string() + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  static int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

  fs::path directory_;
};

double psnr_against(const std::vector<uint8_t>& decoded, const pc::Frame& frame) {
  pc::VgaPicture picture;
  pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
  std::vector<uint8_t> rgb(picture.size() * 3);
  pc::vga_picture_to_rgb(picture, rgb);
  double sum = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    const double d = static_cast<double>(decoded[i]) - rgb[i];
    sum += d * d;
  }
  return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(rgb.size())));
}

bool starts(const pc::Frame& frame, int row, int column, const std::string& text) {
  return pc::frame_row_text(frame, row).compare(column, text.size(), text) == 0;
}

TEST_F(ShowRecording, AWholeShowLastsItsMachineTimeAndShowsItsScreensWithTheMusic) {
  // The same show, run here with the chip, for what the video should hold.
  pc::VectorSink sound;
  pc::EmulatedChip chip(sound);
  const std::vector<pc::Frame> frames =
      show::run_scripted_show(show::built_in_applicant(), video_exit_screen_frames, &chip);
  const pc::MachineTime end = 2 * frames.back().time - frames[frames.size() - 2].time;
  chip.advance_to(end);
  const double seconds = static_cast<double>(end) / pc::crystal_hz;

  // The closing screen in its last frame before the scroll-out's first step, and the exit
  // screen at the end.
  std::size_t closing = 0;
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    if (frames[i + 1].display_start == 80 && starts(frames[i + 1], 12, 19, "Zip Up")) {
      closing = i;
      break;
    }
  }
  ASSERT_GT(closing, 0u) << "no closing screen in the show";
  const std::size_t exit_screen = frames.size() - 1;
  const auto halfway = [&](std::size_t k) {
    const pc::MachineTime next = k + 1 < frames.size() ? frames[k + 1].time : end;
    return (static_cast<double>(frames[k].time) + static_cast<double>(next)) / 2 / pc::crystal_hz;
  };

  const fs::path file = directory_ / "show.webm";
  ASSERT_EQ(run("show-recording", "'" + file.string() + "' --scale 1"), 0);
  const video_test::DecodedVideo video =
      video_test::read_video(file, {halfway(closing), halfway(exit_screen)}, true);
  std::printf("whole show: %.3f s of machine time, video %.3f s, %jd bytes\n", seconds,
              video.duration, static_cast<intmax_t>(fs::file_size(file)));

  EXPECT_EQ(video.width, 720);
  EXPECT_EQ(video.height, 400);
  EXPECT_NEAR(video.duration, seconds, 0.001);  // Matroska keeps times in whole milliseconds
  ASSERT_EQ(video.shown.size(), 2u);
  for (const auto& [index, what] :
       {std::pair{closing, "closing screen"}, std::pair{exit_screen, "exit screen"}}) {
    const std::size_t i = index == closing ? 0 : 1;
    const double psnr = psnr_against(video.shown[i].rgb, frames[index]);
    EXPECT_GE(psnr, 35.0) << what;
    std::printf("%s (frame %zu): PSNR %.2f dB\n", what, index, psnr);
  }

  sound.samples.resize(pc::chip_samples_before(end));
  const video_test::SoundMatch match =
      video_test::best_lag(video_test::to_chip_rate(video.sound), sound.samples, 40);
  EXPECT_EQ(match.lag, 0);
  EXPECT_GE(match.correlation, 0.95);
  std::printf("whole show sound: best lag %d, correlation %.4f\n", match.lag, match.correlation);
}

pc::VgaPicture picture_of(const pc::Frame& frame) {
  pc::VgaPicture picture;
  pc::draw_vga_picture(frame, picture, pc::blink_phase(frame.number));
  return picture;
}

// Where the video's end is read: the last picture's end, or the video stream's end as the
// container gives it (MP4: libavformat 59 ends the last sample of a track that starts with an
// empty edit, the 13 ms before the first picture, that much early, although the file times it
// right).
enum class VideoEnd { last_picture, stream };

struct SeekCase {
  const char* file;
  VideoEnd end_from;
  double frame_rate;  // what libavformat reads as the stream's; 0: the container has none
};

TEST_F(ShowRecording,
       EachPictureLastsItsMachineTimeKeyFramesComeEveryTwoSecondsAndSeeksLandInHeldScreens) {
  // The show as show-recording runs it, with the chip (the program's pace depends on it).
  pc::VectorSink sound;
  pc::EmulatedChip chip(sound);
  const std::vector<pc::Frame> frames =
      show::run_scripted_show(show::built_in_applicant(), video_exit_screen_frames, &chip);
  const auto seconds_of = [](pc::MachineTime t) { return static_cast<double>(t) / pc::crystal_hz; };
  const double end = seconds_of(2 * frames.back().time - frames[frames.size() - 2].time);
  // The moments the picture changes, and the closing screen as it stands until the scroll-out.
  std::vector<double> changes = {seconds_of(frames.front().time)};
  std::size_t scroll_out = 0;
  pc::VgaPicture before = picture_of(frames.front());
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const pc::VgaPicture picture = picture_of(frames[i]);
    if (picture != before) changes.push_back(seconds_of(frames[i].time));
    if (scroll_out == 0 && frames[i].display_start == 80 && starts(frames[i], 12, 19, "Zip Up"))
      scroll_out = i;
    before = picture;
  }
  ASSERT_GT(scroll_out, 0u) << "no scroll-out in the show";
  // The closing screen stands from the change before the scroll-out's first step.
  const double held_until = seconds_of(frames[scroll_out].time);
  const double held_from = *(std::find(changes.begin(), changes.end(), held_until) - 1);
  ASSERT_GE(held_until - held_from, 2.5)
      << "the closing screen is not held long enough for the test";
  const pc::Frame& closing_screen = frames[scroll_out - 1];
  const pc::Frame& first_step = frames[scroll_out];

  // The display's 70.087 frames a second; MP4 has no field for it (libavformat reads the
  // rate of its time base there).
  // clang-format off
  const SeekCase cases[] = {
      {.file = "held.webm", .end_from = VideoEnd::last_picture, .frame_rate = 70.087},
      {.file = "held.mkv", .end_from = VideoEnd::last_picture, .frame_rate = 70.087},
      {.file = "held.mp4", .end_from = VideoEnd::stream, .frame_rate = 0},
  };
  // clang-format on
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = directory_ / c.file;
    ASSERT_EQ(run("show-recording", "'" + file.string() + "' --scale 1"), 0);
    const video_test::VideoPackets video = video_test::read_video_packets(file);
    ASSERT_FALSE(video.packets.empty());
    // Matroska keeps times in whole milliseconds, MP4 in crystal ticks.
    constexpr double rounding = 0.0005 + 1e-9;

    // The pictures follow each other without a gap, from the first frame to the show's end:
    // the file stores each one's duration, which reaches the next picture's start (both
    // rounded alike to the file's time base), and the video ends with the show.
    EXPECT_NEAR(video.packets.front().time, changes.front(), rounding);
    std::size_t gaps = 0;
    for (std::size_t i = 0; i + 1 < video.packets.size(); ++i) {
      const video_test::VideoPacket &now = video.packets[i], &next = video.packets[i + 1];
      if (std::abs(now.time + now.duration - next.time) > 1e-6 && gaps++ == 0) {
        ADD_FAILURE() << "the picture at " << now.time << " s lasts " << now.duration
                      << " s, the next starts at " << next.time << " s";
      }
    }
    EXPECT_EQ(gaps, 0u) << "pictures whose duration does not reach the next";
    const video_test::VideoPacket& last = video.packets.back();
    if (c.end_from == VideoEnd::last_picture) {
      EXPECT_NEAR(last.time + last.duration, end, rounding)
          << "the last picture, at " << last.time << " s";
    } else {
      EXPECT_NEAR(video.end, end, rounding) << "where the container says the video ends";
    }
    if (c.frame_rate > 0) {
      EXPECT_NEAR(video.frame_rate, c.frame_rate, 0.001) << "the stream's frame rate";
    }

    // A picture starts at each change of the show's picture; any other start is a key frame
    // that stores a held picture again.
    std::size_t next_change = 0, unexplained = 0, missed = 0;
    for (const video_test::VideoPacket& packet : video.packets) {
      while (next_change < changes.size() && changes[next_change] < packet.time - rounding) {
        if (missed++ == 0)
          ADD_FAILURE() << "no picture starts at " << changes[next_change] << " s, a change";
        ++next_change;
      }
      if (next_change < changes.size() &&
          std::abs(changes[next_change] - packet.time) <= rounding) {
        ++next_change;
      } else if (!packet.key) {
        ++unexplained;
      }
    }
    EXPECT_EQ(missed, 0u) << "changes of the show's picture where no picture starts";
    EXPECT_EQ(unexplained, 0u) << "pictures that start where the show's picture does not change";

    // Key frames: the first picture, then at most 2 s apart and at most 2 s before the end.
    EXPECT_TRUE(video.packets.front().key);
    double last_key = video.packets.front().time;
    for (const video_test::VideoPacket& packet : video.packets) {
      if (!packet.key) continue;
      EXPECT_LE(packet.time - last_key, 2.0 + rounding)
          << "key frames at " << last_key << " and " << packet.time << " s";
      last_key = packet.time;
    }
    EXPECT_LE(end - last_key, 2.0 + rounding) << "the last key frame, at " << last_key << " s";

    // Seeks into the held closing screen show it: halfway through, the picture on screen, as
    // a player shows it; half a second in, the first picture from then on, as ffmpeg -ss
    // shows it (with a key frame every 2 s, one stands within 2 s of any moment).
    const struct {
      double time;
      video_test::SeekShows shows;
    } seeks[] = {{(held_from + held_until) / 2, video_test::SeekShows::picture_on_screen},
                 {held_from + 0.5, video_test::SeekShows::first_picture_from}};
    for (const auto& seek : seeks) {
      const video_test::DecodedPicture shown =
          video_test::seek_picture(file, seek.time, seek.shows);
      const double psnr = psnr_against(shown.rgb, closing_screen);
      EXPECT_GE(psnr, 35.0) << "a seek to " << seek.time << " s shows the picture of " << shown.time
                            << " s";
      EXPECT_GT(psnr, psnr_against(shown.rgb, first_step) + 3) << "a seek to " << seek.time << " s";
    }
    std::printf(
        "%s: %zu pictures, key frames every 2 s at most, the closing screen held %.3f to %.3f s\n",
        c.file, video.packets.size(), held_from, held_until);
  }
}

TEST_F(ShowRecording, TheFirstSecondsHoldSongRendersSamples) {
  const fs::path file = directory_ / "start.mp4";
  const fs::path wav = directory_ / "song.wav";
  ASSERT_EQ(run("show-recording", "'" + file.string() + "' --seconds 4"), 0);
  ASSERT_EQ(run("song-render", "--seconds 4 '" + wav.string() + "'"), 0);
  const video_test::DecodedVideo video = video_test::read_video(file, {}, true);
  std::string error;
  const auto song = tools::read_wav(wav, &error);
  ASSERT_TRUE(song) << error;

  EXPECT_EQ(video.width, 1440);
  EXPECT_NEAR(video.duration, 4.0, 1.0 / 70.087);
  const video_test::SoundMatch match =
      video_test::best_lag(video_test::to_chip_rate(video.sound), song->samples, 40);
  EXPECT_EQ(match.lag, 0);
  EXPECT_GE(match.correlation, 0.95);
  std::printf("first 4 s against song-render: best lag %d, correlation %.4f\n", match.lag,
              match.correlation);
}

struct RefusedCase {
  const char* arguments;
};

TEST_F(ShowRecording, RefusesArgumentsItCannotUse) {
  // clang-format off
  const RefusedCase cases[] = {
      {.arguments = "show.avi"},
      {.arguments = "show.webm --scale 0"},
      {.arguments = "show.webm --scale 1.5"},
      {.arguments = "show.webm --seconds -1"},
      {.arguments = "show.gif --scale 3"},
      {.arguments = "show.gif --every-frame"},
  };
  // clang-format on
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(
        exit_code(run("show-recording", "'" + (directory_ / "").string() + "'" + c.arguments)), 2)
        << c.arguments;
  }
  EXPECT_TRUE(fs::is_empty(directory_));
}

}  // namespace
