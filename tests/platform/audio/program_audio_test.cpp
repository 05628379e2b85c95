// The real program in a terminal (tmux), with sound through SDL: with the disk driver its
// audio file holds the embedded song exactly as song-render renders it, a fixed latency
// later; with the dummy driver and with no usable driver the program still runs and ends
// normally. Skips where tmux, the program or song-render are not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_feed.hpp"
#include "tests/support/tmux_server.hpp"
#include "tools/common/wav_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path binary(const char* name) { return fs::path(QUARN_BINARY_DIR) / name; }

// The program in a 100 x 30 pane of a tmux server of our own, in the server's fresh directory,
// with `environment` set; the pane stays after the program has ended and shows its exit code.
class TerminalRun : public test_support::TmuxServer {
 public:
  explicit TerminalRun(const std::string& environment) : TmuxServer("audio") {
    start_session(
        "a", 100, 30,
        "env " + environment + " " + binary("quarnapp").string() + "; echo EXIT=$?; sleep 60");
  }

  std::string screen() const { return tmux("capture-pane -p -t a"); }
  bool wait_for(const std::string& text, std::chrono::milliseconds limit) const {
    return test_support::wait_for([&] { return screen().find(text) != std::string::npos; }, limit,
                                  100ms);
  }
  void press_escape() const { tmux("send-keys -t a Escape"); }
};

bool pieces_missing(std::string* why) {
  if (!test_support::have_tmux())
    *why = "no tmux";
  else if (!fs::exists(binary("quarnapp")))
    *why = "quarnapp not built";
  else if (!fs::exists(binary("song-render")))
    *why = "song-render not built";
  else
    return false;
  return true;
}

// Runs the program until it shows its first question screen, presses Esc and waits for the
// exit line; returns what the pane showed at the end.
std::string run_to_exit(const TerminalRun& run, std::chrono::milliseconds playing) {
  EXPECT_TRUE(run.wait_for("abbreviation", 15s)) << run.screen();
  std::this_thread::sleep_for(playing);
  run.press_escape();
  EXPECT_TRUE(run.wait_for("EXIT=", 15s)) << run.screen();
  return run.screen();
}

TEST(ProgramAudio, RunsWithTheDummyDriverAndWithoutAnyDriver) {
  std::string why;
  if (pieces_missing(&why)) GTEST_SKIP() << why;
  TerminalRun dummy("SDL_AUDIODRIVER=dummy"), none("SDL_AUDIODRIVER=no-such-driver");
  std::string dummy_end = run_to_exit(dummy, 500ms);
  std::string none_end = run_to_exit(none, 500ms);
  EXPECT_NE(dummy_end.find("EXIT=0"), std::string::npos) << dummy_end;
  EXPECT_NE(none_end.find("EXIT=0"), std::string::npos) << none_end;
  // Without a device, one line after the run says so, in SDL's words.
  EXPECT_EQ(dummy_end.find("no sound"), std::string::npos) << dummy_end;
#if QUARN_AUDIO
  EXPECT_NE(none_end.find("quarnapp: no sound: "), std::string::npos) << none_end;
  EXPECT_NE(none_end.find("no-such-driver"), std::string::npos) << none_end;
#endif
}

std::vector<int16_t> read_raw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return samples;
}

// The device takes a callback's samples at a time; the feed's corrections (drops after a
// callback's samples, repeats of its last sample, 32 at most) leave the rest as they came.
constexpr std::size_t callback = pc::AudioFeed::callback_samples, kept = callback - 32;

TEST(ProgramAudio, DiskDriverPlaysTheSongAsSongRenderRendersIt) {
  std::string why;
  if (pieces_missing(&why)) GTEST_SKIP() << why;
#if !QUARN_AUDIO
  GTEST_SKIP() << "built without SDL2: the program has no sound";
#endif
  std::string raw_path, stats_path;
  std::vector<int16_t> played;
  std::string stats;
  {
    TerminalRun run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw QUARN_AUDIO_STATS=stats.txt");
    std::string end = run_to_exit(run, 5s);
    EXPECT_NE(end.find("EXIT=0"), std::string::npos) << end;
    played = read_raw(run.directory() / "out.raw");
    stats = test_support::read_file(run.directory() / "stats.txt");
  }
  EXPECT_NE(stats.find("played"), std::string::npos) << "the device was not closed cleanly";
  ASSERT_GT(played.size(), 5u * 49716) << stats;

  char song_dir[] = "/tmp/quarn-song-XXXXXX";
  ASSERT_NE(::mkdtemp(song_dir), nullptr);
  fs::path song_wav = fs::path(song_dir) / "song.wav";
  ASSERT_EQ(
      std::system((binary("song-render").string() + " --seconds 12 " + song_wav.string()).c_str()),
      0);
  std::string error;
  auto song = tools::read_wav(song_wav, &error);
  fs::remove_all(song_dir);
  ASSERT_TRUE(song) << error;
  const std::vector<int16_t>& s = song->samples;

  // The first sound fixes the lag (the device's silence before the buffer is primed).
  std::size_t first_played = 0, first_song = 0;
  while (first_played < played.size() && played[first_played] == 0) ++first_played;
  while (first_song < s.size() && s[first_song] == 0) ++first_song;
  ASSERT_LT(first_played, played.size());
  long long lag = static_cast<long long>(first_played) - static_cast<long long>(first_song);
  const long long first_lag = lag;

  // Then callback by callback over four seconds of the song: each one's kept samples must
  // be the song's at a lag that moves only by the feed's corrections.
  auto error_at = [&](std::size_t at, long long l) {
    long long from = static_cast<long long>(at) - l;
    if (from < 0 || from + static_cast<long long>(kept) > static_cast<long long>(s.size()))
      return -1.0;
    double e = 0;
    for (std::size_t i = 0; i < kept; ++i) {
      double d = double(played[at + i]) - s[static_cast<std::size_t>(from) + i];
      e += d * d;
    }
    return e;
  };
  std::size_t chunks = 0, exact = 0;
  const std::size_t start = (first_played / callback + 1) * callback;
  const std::size_t end = std::min(played.size(), start + 4 * 49716);
  for (std::size_t at = start; at + callback <= end; at += callback) {
    long long best = lag;
    double best_error = -1;
    for (long long d = -40; d <= 40; ++d) {
      double e = error_at(at, lag + d);
      if (e >= 0 && (best_error < 0 || e < best_error)) best_error = e, best = lag + d;
    }
    if (best_error != 0) {  // an underrun re-primes the buffer: look further
      for (long long d = -8192; d <= 8192 && best_error != 0; ++d) {
        double e = error_at(at, lag + d);
        if (e == 0) best_error = 0, best = lag + d;
      }
    }
    ++chunks;
    if (best_error == 0) {
      ++exact;
      lag = best;
    }
  }
  // The lag grows or shrinks by the samples the feed repeated or dropped to follow the disk
  // driver's clock (it runs a few percent fast).
  std::printf(
      "\ndisk driver: %zu of %zu callbacks exactly the song; first sound %lld samples "
      "(%.1f ms) into the file, %lld after four seconds\n%s",
      exact, chunks, first_lag, first_lag / 49.716, lag, stats.c_str());
  std::fflush(stdout);
  ASSERT_GT(chunks, 4 * 49716 / callback * 3 / 4);
  EXPECT_GE(exact, chunks * 97 / 100);
}

}  // namespace
