// Two threads: this one owns SDL (events, the window, drawing), as the window system wants;
// the machine runs the program on the other, so that drawing and waiting for the display's
// refresh never hold up the machine's clock. They meet only in WindowHost.
#include "platform/window/run_in_window.hpp"

#include <SDL2/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.hpp"
#include "platform/kept_messages.hpp"
#include "platform/machine.hpp"
#include "platform/window/window_host.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/window_signals.hpp"
#include "platform/window/window_view.hpp"
#include "platform/window/x_connection.hpp"

namespace pc::window {
namespace {

// What the machine's thread leaves for this one.
struct RunResult {
  bool program_ended = false;
  int return_code = 0;
  int signal_number = 0;
  bool closed = false;
  std::exception_ptr failure;
};

// What the ending on a lost X connection needs of the run while it is on, and whether that
// ending is under way (from then on nothing is handed to SDL from the machine's thread).
struct RunInProgress {
  Machine* machine = nullptr;
  std::unique_ptr<AudioChip>* chip = nullptr;
  std::thread::id window_thread;
  std::atomic<bool> machine_done{false};
};
std::atomic<RunInProgress*> run_in_progress{nullptr};
std::atomic<bool> display_lost{false};

// The connection to the window's display broke, inside Xlib on whichever thread met it: it
// ends as on a hangup, as the terminal does when its terminal goes away. The machine unwinds
// at its next wait, which is soon; on the window's thread that is waited for (a little, in
// case the machine is held up in SDL), so that the sound closes and the kept messages are
// said as at any ending. Then the process dies of SIGHUP.
[[noreturn]] void end_on_lost_connection(const char* display_name) {
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();  // another thread is ending the process
  }
  display_lost.store(true);
  note_termination(SIGHUP);
  RunInProgress* run = run_in_progress.load();
  if (run != nullptr && std::this_thread::get_id() == run->window_thread) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!run->machine_done.load() && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (run->machine_done.load()) {
      run->chip->reset();
      say_kept_messages(*run->machine);
    }
  }
  std::fprintf(
      stderr,
      "quarnapp: lost the connection to the display %s (its X server ended, or a program killed "
      "the window); ended as on a hangup\n",
      display_name);
  die_of(SIGHUP);
}

// Waits for one key: the DOS prompt under the program's last screen.
void wait_for_a_key() { bios_read_key(); }

void run_machine(Machine& machine, WindowHost& host, void (*program)(), RunResult& result) {
  try {
    result.return_code = machine.run(program);
    result.program_ended = true;
    host.forget_keys();
    machine.run(wait_for_a_key);
  } catch (const Interrupted& interrupted) {
    result.signal_number = interrupted.signal_number;
    result.closed = interrupted.signal_number == 0;
  } catch (...) {
    result.failure = std::current_exception();
  }
}

// SDL falls back to video drivers that show nothing (offscreen, dummy) when it reaches no
// desktop; the run would go on with nobody to see it. Such a driver counts only when the
// person named it (SDL_VIDEODRIVER, which may list several).
bool shows_nothing(const char* driver) {
  return driver != nullptr &&
         (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
}

bool named_by_the_person(const char* driver) {
  const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (named == nullptr) return false;
  const std::string_view list = named;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    const std::string name(list.substr(start, end - start));
    if (SDL_strcasecmp(name.c_str(), driver) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Where SDL looked for a desktop, for the line that says it found none.
std::string no_desktop_reason() {
  std::string where;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    where += std::string(where.empty() ? "" : ", ") + variable + "=" + value;
  }
  return where.empty() ? "no desktop: neither DISPLAY nor WAYLAND_DISPLAY is set"
                       : "no desktop reached at " + where;
}

void say_no_window(const std::string& reason) {
  std::fprintf(stderr,
               "quarnapp: cannot open a window (%s); run it without --window to use the terminal\n",
               reason.c_str());
}

void push_event(Uint32 type) {
  if (display_lost.load()) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

// The clipboard (Shift+Insert) or the primary selection (the middle button), typed in.
void paste(WindowHost& host, bool primary) {
  char* text = primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText();
  if (text == nullptr) return;
  std::vector<InputEvent> events;
  paste_events(text, events);
  SDL_free(text);
  host.send_input(events);
}

}  // namespace

int run_in_window(void (*program)(), const WindowOptions& options) {
  // Our own handlers end the run; SDL's would only queue a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window that loses focus in full screen stays as it is.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    say_no_window(SDL_GetError());
    return 2;
  }
  if (const char* driver = SDL_GetCurrentVideoDriver();
      shows_nothing(driver) && !named_by_the_person(driver)) {
    SDL_Quit();
    say_no_window(no_desktop_reason());
    return 2;
  }
  const Uint32 frame_event = SDL_RegisterEvents(2);
  const Uint32 finished_event = frame_event + 1;

  std::string error;
  auto view = std::make_unique<WindowView>();
  if (!view->open(options, error)) {
    view.reset();
    SDL_Quit();
    say_no_window(error);
    return 2;
  }
  install_termination_handlers();
  watch_x_connection(view->window(), end_on_lost_connection);
  SDL_StartTextInput();

  // Without an audio device the machine has no sound card and the program runs silently.
  std::unique_ptr<AudioChip> chip = open_audio_chip();
  WindowHost host([frame_event] { push_event(frame_event); });
  Machine machine(host);
  host.attach(machine);
  if (chip) {
    machine.attach_sound_chip(chip.get());
    host.report_lead_to([&chip](realtime::Nanoseconds lead) { chip->set_lead(lead); });
  }

  RunResult result;
  RunInProgress run{
      .machine = &machine, .chip = &chip, .window_thread = std::this_thread::get_id()};
  run_in_progress.store(&run);
  std::thread machine_thread([&] {
    run_machine(machine, host, program, result);
    run.machine_done.store(true);
    push_event(finished_event);
  });

  KeyTranslator keys;
  std::vector<InputEvent> events;
  bool repeating = false;  // the last key-down was the keyboard's typematic repeat
  bool finished = false;
  bool window_gone = false;
  while (!finished) {
    SDL_Event event;
    // SDL wakes its wait with a message to the window: once the window is gone, it looks for
    // the machine's events now and then instead.
    if ((window_gone ? SDL_WaitEventTimeout(&event, 10) : SDL_WaitEvent(&event)) == 0) continue;
    events.clear();
    if (event.type == frame_event) {
      if (const std::optional<Frame> frame = host.take_frame()) view->show(*frame);
    } else if (event.type == finished_event) {
      finished = true;
    } else if (event.type == SDL_QUIT) {
      host.request_close();
    } else if (event.type == SDL_WINDOWEVENT) {
      view->fit_frame_to_desktop();
      if (event.window.event == SDL_WINDOWEVENT_CLOSE)
        host.request_close();
      else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
               event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        view->redraw();
    } else if (event.type == SDL_KEYDOWN) {
      const WindowAction action = window_action(event.key.keysym);
      if (action == WindowAction::toggle_fullscreen) {
        if (!event.key.repeat) view->toggle_fullscreen();
      } else if (action == WindowAction::paste_clipboard) {
        if (!event.key.repeat) paste(host, false);
      } else {
        keys.key_down(event.key.keysym, events);
      }
      repeating = event.key.repeat != 0;
    } else if (event.type == SDL_KEYUP) {
      keys.key_up(event.key.keysym, events);
      repeating = false;
    } else if (event.type == SDL_TEXTINPUT) {
      keys.text(event.text.text, events);  // the key-down's own text, or text alone
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_MIDDLE) {
      paste(host, true);
    }
    host.send_input(events, repeating && event.type != SDL_KEYUP);
    // Another program destroyed the window: the run ends as on a hangup.
    if (!window_gone && x_window_gone(event)) {
      window_gone = true;
      note_termination(SIGHUP);
    }
  }
  machine_thread.join();

  // With the window gone, every request SDL would make to tear it down meets an error, some
  // of them only once SDL has put Xlib's fatal handler back: the process ends without them.
  if (!window_gone) {
    SDL_StopTextInput();
    view.reset();
  }
  chip.reset();
  if (!window_gone) {
    SDL_Quit();
    stop_watching_x_connection();
  }
  run_in_progress.store(nullptr);
  if (result.failure) std::rethrow_exception(result.failure);
  say_kept_messages(machine);
  if (window_gone)
    std::fputs("quarnapp: another program destroyed the window; ended as on a hangup\n", stderr);
  // A window gone has noted a hangup, if no signal came first.
  const int signal_number = result.signal_number != 0 ? result.signal_number : termination_signal();
  if (signal_number != 0) die_of(signal_number);
  restore_default_handlers();
  if (!result.program_ended) return closed_exit_code;
  return result.return_code;
}

}  // namespace pc::window
