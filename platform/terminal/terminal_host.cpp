// The terminal front end: runs the machine on the real clock, sleeping in epoll on the
// terminal and the signal pipe until each deadline, feeds typed keys to the keyboard as it
// has room, draws each frame, and on every way out leaves the terminal as it found it with
// the program's last screen on the normal screen.
#include "platform/terminal/terminal_host.hpp"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#if QUARN_AUDIO
#include "platform/audio/audio_output.hpp"
#endif
#include "platform/kept_messages.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/realtime/input_event.hpp"
#include "platform/realtime/posix/poll_timeout.hpp"
#include "platform/realtime/real_clock.hpp"
#include "platform/realtime/waiter.hpp"
#include "platform/terminal/input_decoder.hpp"
#include "platform/terminal/screen_renderer.hpp"
#include "platform/terminal/terminal_charset.hpp"
#include "platform/terminal/terminal_session.hpp"

namespace pc {
namespace {

using realtime::InputEvent;
using realtime::Nanoseconds;
using realtime::RealClock;

constexpr int input_fd = 0;
constexpr int output_fd = 1;
constexpr Nanoseconds escape_timeout = 10'000'000;  // a lone Esc: no byte after it for 10 ms
// A paste or a terminal's reply that stops arriving before its end mark: no byte for 0.5 s.
constexpr Nanoseconds unfinished_timeout = 500'000'000;
constexpr Nanoseconds probe_timeout = 500'000'000;  // a terminal that never answers
constexpr const char* not_a_terminal =
    "quarnapp: needs a terminal (standard input and output must be a terminal)\n";
constexpr const char* dumb_terminal =
    "quarnapp: needs a terminal that can show a full screen (TERM is dumb or not set)\n";

// A terminal that cannot move its cursor or show colours (TERM=dumb, as editors' shell
// windows set it), or one that does not say what it is: escape sequences would show as
// garbage there, so the program refuses it as it refuses a non-terminal.
bool dumb_terminal_named() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return true;
  return std::strncmp(term, "dumb", 4) == 0;
}

// A termination signal arrived: unwinds the program to run_in_terminal.
struct Interrupted {
  int signal_number;
};

struct Features {
  bool kitty = false;
  bool synchronized_update = false;
  bool truecolor = false;  // COLORTERM says so, or the terminal kept a 24-bit colour
};

// The machine's waits go to the one waiter of the real clock; this host brings what only a
// terminal has: its input bytes and their decoding, the signal pipe, the screen renderer.
class TerminalHost : public Host, realtime::FrontEnd {
 public:
  TerminalHost(terminal::TerminalSession& session, Features features,
               const terminal::TerminalCharset& charset)
      : session_(session),
        renderer_({features.truecolor, features.synchronized_update, &charset}),
        waiter_(*this) {
    waiter_.feeder().set_releases_reported(features.kitty);
    decoder_.set_high_bytes(charset.high_bytes());
    const char* stats = std::getenv("QUARN_TERMINAL_STATS");
    if (stats != nullptr && *stats != '\0') stats_path_ = stats;
    // The two descriptors are watched for the whole run: a sleep then costs the kernel no
    // look at the terminal, as a poll() each time would (the machine sleeps tens of times a
    // second). Where epoll cannot watch them, poll() does.
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {input_fd, session_.signal_fd()}) {
      epoll_event watch{};
      watch.events = EPOLLIN;
      watch.data.fd = fd;
      if (epoll_fd_ >= 0 && epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &watch) != 0) stop_epoll();
    }
  }
  ~TerminalHost() override { stop_epoll(); }
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  void attach(Machine& machine) {
    machine_ = &machine;
    waiter_.attach(machine);
    measure();
  }

  // Keys that came in while the terminal was being probed, and the decoder that read them
  // (an Esc it holds is still to be told from a sequence).
  void take_early_input(const std::vector<InputEvent>& events,
                        const terminal::InputDecoder& decoder) {
    for (const InputEvent& e : events) waiter_.feeder().push(e);
    decoder_ = decoder;
    last_input_ = RealClock::monotonic_now();
  }

  MachineTime wait_until(MachineTime deadline, bool waiting_for_key) override {
    return waiter_.wait_until(deadline, waiting_for_key);
  }

  void report_lead_to(std::function<void(Nanoseconds)> lead_changed) {
    waiter_.report_lead_to(std::move(lead_changed));
  }

  void present(const Frame& frame) override {
    ++frames_;
    if (too_small_) return;
    const std::string out = renderer_.render(frame);
    if (!out.empty()) {
      terminal::write_all(output_fd, out);
      bytes_sent_ += out.size();
    }
    // For the benchmark: what repainting the whole screen every frame would have sent,
    // sampled every eighth frame, and rendered again only when the picture has changed, so
    // that measuring costs next to nothing (the benchmark measures the program's CPU too).
    if (!stats_path_.empty() && frames_ % 8 == 0)
      full_repaint_estimate_ += 8 * full_repaint_size(frame);
  }

  void deliver_input(MachineTime now) override { waiter_.deliver_input(now); }

  void write_stats() const {
    if (stats_path_.empty()) return;
    std::ofstream out(stats_path_);
    out << "frames " << frames_ << "\nbytes_sent " << bytes_sent_ << "\nfull_repaint_bytes "
        << full_repaint_estimate_ << "\n";
  }

  bool truecolor() const { return renderer_.options().truecolor; }

 private:
  std::size_t full_repaint_size(const Frame& frame) {
    const bool same = frame.cells == estimated_.cells &&
                      frame.cursor_row == estimated_.cursor_row &&
                      frame.cursor_column == estimated_.cursor_column &&
                      frame.cursor_shape == estimated_.cursor_shape;
    if (!same || frames_ == 8) {
      estimated_ = frame;
      estimated_size_ = terminal::ScreenRenderer(renderer_.options()).render(frame).size();
    }
    return estimated_size_;
  }

  // ---- What the waiter asks of the terminal ----
  void attend() override { handle_signals(); }

  // A lone Esc: no byte has come after it for 10 ms, so it was the Esc key. A paste or a
  // reply that has stopped arriving before its end: none for half a second.
  std::optional<Nanoseconds> take_due(Nanoseconds now) override {
    if (decoder_.escape_pending()) {
      if (now - last_input_ < escape_timeout) return last_input_ + escape_timeout;
      decoder_.expire(events_);
      take_events();
    }
    if (!decoder_.awaiting_end()) return std::nullopt;
    if (now - last_input_ < unfinished_timeout) return last_input_ + unfinished_timeout;
    decoder_.end_unfinished();
    return std::nullopt;
  }

  // In epoll on the terminal and the signal pipe (or poll() where epoll cannot watch them).
  void sleep_for(Nanoseconds wait) override {
    const timespec timeout = realtime::poll_timeout(wait);
    if (epoll_fd_ < 0) {
      pollfd fds[2] = {{input_fd, POLLIN, 0}, {session_.signal_fd(), POLLIN, 0}};
      if (ppoll(fds, 2, &timeout, nullptr) <= 0) return;
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input(fds[0].revents);
      return;
    }
    epoll_event ready[2];
    const int n = epoll_pwait2(epoll_fd_, ready, 2, &timeout, nullptr);
    if (n < 0 && errno == ENOSYS) stop_epoll();  // a kernel before 5.11
    for (int i = 0; i < n; ++i) {
      const uint32_t events = ready[i].events;
      if (ready[i].data.fd != input_fd || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) continue;
      read_input(static_cast<short>((events & EPOLLIN ? POLLIN : 0) |
                                    (events & EPOLLHUP ? POLLHUP : 0) |
                                    (events & EPOLLERR ? POLLERR : 0)));
    }
  }

  void take_events() {
    for (const InputEvent& e : events_) waiter_.feeder().push(e);
    events_.clear();
  }

  void stop_epoll() {
    if (epoll_fd_ >= 0) close(epoll_fd_);
    epoll_fd_ = -1;
  }

  // True when something was read.
  bool read_input(short revents) {
    uint8_t bytes[4096];
    const ssize_t n = read(input_fd, bytes, sizeof bytes);
    if (n <= 0) {
      // The terminal hung up (and no SIGHUP reached us first): end as if one had.
      const bool gone =
          n < 0 ? errno != EINTR && errno != EAGAIN : (revents & (POLLHUP | POLLERR)) != 0;
      if (gone) throw Interrupted{SIGHUP};
      return false;
    }
    terminal::TerminalSession::mend_typed_before_raw_mode(bytes, static_cast<std::size_t>(n));
    last_input_ = RealClock::monotonic_now();
    decoder_.feed({bytes, static_cast<std::size_t>(n)}, events_);
    take_events();
    return true;
  }

  void handle_signals() {
    const terminal::PendingSignals pending = session_.take_signals();
    if (pending.terminate != 0) throw Interrupted{pending.terminate};
    if (pending.stop) {
      // What was typed before the stop is the program's: read it before the shell can.
      while (read_input(0)) {
      }
      session_.stop_now();
      session_.resume();
      renderer_.invalidate();
      measure();
    } else if (pending.continued) {
      session_.resume();
      renderer_.invalidate();
      measure();
    } else if (pending.resized) {
      measure();
    }
  }

  // Re-measures the terminal: a notice while it is smaller than 80 x 25, the program again
  // in full once it is large enough.
  void measure() {
    winsize size{};
    int columns = 0, rows = 0;
    if (ioctl(output_fd, TIOCGWINSZ, &size) == 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    // A size of 0 means the terminal does not say; take it to be large enough.
    const bool small = columns > 0 && rows > 0 && (columns < screen_columns || rows < screen_rows);
    if (small) {
      if (!too_small_ || columns != columns_ || rows != rows_)
        terminal::write_all(output_fd, terminal::render_size_notice(columns, rows));
    } else {
      renderer_.set_terminal_size(columns, rows);  // the picture stays in the middle
      renderer_.invalidate();  // a resize may have moved or cleared what was shown
      if (machine_ != nullptr && machine_->frames_presented() > 0) {
        const std::string out = renderer_.render(machine_->last_frame());
        terminal::write_all(output_fd, out);
        bytes_sent_ += out.size();
      }
    }
    too_small_ = small;
    columns_ = columns;
    rows_ = rows;
  }

  terminal::TerminalSession& session_;
  terminal::ScreenRenderer renderer_;
  realtime::Waiter waiter_;
  terminal::InputDecoder decoder_;
  std::vector<InputEvent> events_;
  Machine* machine_ = nullptr;
  Nanoseconds last_input_ = 0;
  bool too_small_ = false;
  int columns_ = 0, rows_ = 0;
  uint64_t frames_ = 0;
  uint64_t bytes_sent_ = 0;
  uint64_t full_repaint_estimate_ = 0;
  Frame estimated_{};  // the last frame whose full repaint was rendered, and its size
  std::size_t estimated_size_ = 0;
  std::string stats_path_;
  int epoll_fd_ = -1;
};

// The answers to the front end's queries. A terminal answers each query it knows before
// it answers the device attributes request that ends every round.
struct Answers {
  std::optional<int> kitty_flags;
  std::optional<int> synchronized_update;
  std::optional<int> background;   // the 24-bit background the colours answer holds, -1 none
  bool device_attributes = false;  // the terminal answered: a VT100 kind, line drawing and all
};

// xterm takes 24-bit colours from its children without saying so (it removes COLORTERM from
// their environment), and so do others: the probe sets an odd background, asks for the
// colours set (DECRQSS), and sets them back. A terminal that keeps 24 bits answers with it.
constexpr int probe_background = 0x010203;
constexpr char colour_query[] = "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";

bool colorterm_says_truecolor() {
  const char* colorterm = std::getenv("COLORTERM");
  return colorterm != nullptr &&
         (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// Sends `queries` and a device attributes request and reads the answers until that request
// is answered (or half a second has gone by). Keys typed meanwhile are kept in `early`.
Answers ask_terminal(terminal::TerminalSession& session, std::string_view queries,
                     terminal::InputDecoder& decoder, std::vector<InputEvent>& early) {
  Answers answers;
  terminal::write_all(output_fd, std::string(queries) + "\x1b[c");
  std::vector<InputEvent> events;
  const Nanoseconds give_up = RealClock::monotonic_now() + probe_timeout;
  bool answered = false;
  while (!answered) {
    const Nanoseconds left = give_up - RealClock::monotonic_now();
    if (left <= 0 || terminal::TerminalSession::termination_requested()) break;
    pollfd fds[2] = {{input_fd, POLLIN, 0}, {session.signal_fd(), POLLIN, 0}};
    const timespec timeout = realtime::poll_timeout(left);
    if (ppoll(fds, 2, &timeout, nullptr) <= 0 || !(fds[0].revents & POLLIN)) continue;
    uint8_t bytes[1024];
    const ssize_t n = read(input_fd, bytes, sizeof bytes);
    if (n <= 0) break;
    terminal::TerminalSession::mend_typed_before_raw_mode(bytes, static_cast<std::size_t>(n));
    decoder.feed({bytes, static_cast<std::size_t>(n)}, events);
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::kitty_flags_report && !answered)
        answers.kitty_flags = e.value;
      else if (e.kind == InputEvent::Kind::sync_update_report)
        answers.synchronized_update = e.value;
      else if (e.kind == InputEvent::Kind::colour_report)
        answers.background = e.value;
      else if (e.kind == InputEvent::Kind::device_attributes)
        answered = true;
      else
        early.push_back(e);
    }
    events.clear();
  }
  answers.device_attributes = answered;
  return answers;
}

// Asks the terminal what it can do: the kitty keyboard protocol, synchronized update (DECRQM
// for mode 2026) and 24-bit colour; whether it answers at all tells a VT100 kind, with the
// line-drawing set. With the protocol, pushes its flags and asks which it took: the text of
// each key, in the applicant's layout, needs flag 16 (or at least flag 4's shifted keys); a
// terminal that took neither gets the event flags alone, and sends text as text.
Features probe_terminal(terminal::TerminalSession& session, terminal::TerminalCharset& charset,
                        terminal::InputDecoder& decoder, std::vector<InputEvent>& early) {
  Features features;
  const Answers first =
      ask_terminal(session, std::string("\x1b[?u\x1b[?2026$p") + colour_query, decoder, early);
  charset.set_line_drawing(first.device_attributes);
  features.synchronized_update = first.synchronized_update && *first.synchronized_update >= 1 &&
                                 *first.synchronized_update <= 3;
  features.truecolor = colorterm_says_truecolor() || first.background == probe_background;
  if (!first.kitty_flags) return features;
  features.kitty = true;
  session.push_kitty_flags();
  const Answers taken = ask_terminal(session, "\x1b[?u", decoder, early);
  constexpr int report_text = 16, report_alternate_keys = 4;
  if (taken.kitty_flags && (*taken.kitty_flags & (report_text | report_alternate_keys)) == 0)
    session.push_kitty_event_flags_only();
  return features;
}

}  // namespace

int run_in_terminal(void (*program)()) {
  if (!isatty(input_fd) || !isatty(output_fd)) {
    std::fputs(not_a_terminal, stderr);
    return 2;
  }
  if (dumb_terminal_named()) {
    std::fputs(dumb_terminal, stderr);
    return 2;
  }
  // Before anything writes a file (the audio system's start-up does too): a file size
  // limit then fails the write, which the program reports, instead of killing it.
  terminal::TerminalSession::ignore_file_size_signal();
  // Sound: the audio output, attached to the machine below. Opened before the terminal is
  // set up, so that whatever the audio system says on opening lands on the normal screen.
  // Without a device (or without SDL) the machine has no sound card and runs silently.
  std::string no_sound;  // why no audio device opened, said once the terminal is restored
#if QUARN_AUDIO
  std::unique_ptr<AudioChip> chip = open_audio_chip(&no_sound);
#else
  std::unique_ptr<SoundChip> chip;
#endif

  terminal::TerminalSession session;
  if (!session.begin()) {
    session.finish();
    std::fputs(not_a_terminal, stderr);
    return 2;
  }
  // The terminal's character set is the locale's: UTF-8, or another whose glyphs and typed
  // bytes are its own.
  terminal::TerminalCharset charset(terminal::locale_codeset());
  // One decoder reads the terminal from the first byte on: keys typed while it is probed
  // come before the run's.
  terminal::InputDecoder decoder;
  decoder.set_high_bytes(charset.high_bytes());
  std::vector<InputEvent> early;
  const Features features = probe_terminal(session, charset, decoder, early);

  TerminalHost host(session, features, charset);
  Machine machine(host);
  host.attach(machine);
  host.take_early_input(early, decoder);
  if (chip) machine.attach_sound_chip(chip.get());  // the sound card at 0x388
#if QUARN_AUDIO
  if (chip) host.report_lead_to([&chip](Nanoseconds lead) { chip->set_lead(lead); });
#endif

  int return_code = 0;
  int signal_number = 0;
  try {
    return_code = machine.run(program);
  } catch (const Interrupted& interrupted) {
    signal_number = interrupted.signal_number;
  } catch (...) {
    session.finish();
    throw;
  }

  session.restore();
  terminal::write_all(output_fd, terminal::render_final_screen(machine.current_frame(),
                                                               host.truecolor(), &charset));
  // A terminal that stopped reading would hold the lines below in a blocking write for good.
  if (!(terminal::TerminalSession::output_abandoned() && isatty(STDERR_FILENO))) {
    say_kept_messages(machine);
    if (!no_sound.empty()) std::fprintf(stderr, "quarnapp: no sound: %s\n", no_sound.c_str());
    if (!host.truecolor())
      std::fprintf(stderr, "quarnapp: %s\n", terminal::sixteen_colour_notice().c_str());
    if (const std::string approximated = charset.approximation_notice(); !approximated.empty())
      std::fprintf(stderr, "quarnapp: %s\n", approximated.c_str());
  }
  host.write_stats();
  session.finish();
  if (signal_number == 0) signal_number = terminal::TerminalSession::termination();
  if (signal_number != 0) terminal::TerminalSession::die_of(signal_number);
  return return_code;
}

}  // namespace pc
