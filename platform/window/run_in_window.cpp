// Two threads: this one owns SDL (events, the window, drawing), as the window system wants;
// the machine runs the program on the other, so that drawing and waiting for the display's
// refresh never hold up the machine's clock. They meet only in WindowHost.
#include "platform/window/run_in_window.hpp"

#include <SDL2/SDL.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_output.hpp"
#include "platform/machine.hpp"
#include "platform/window/window_host.hpp"
#include "platform/window/window_keys.hpp"
#include "platform/window/window_signals.hpp"
#include "platform/window/window_view.hpp"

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

void push_event(Uint32 type) {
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
    std::fprintf(stderr, "quarnapp: cannot open a window (%s); run it without --window to use the terminal\n",
                 SDL_GetError());
    return 2;
  }
  const Uint32 frame_event = SDL_RegisterEvents(2);
  const Uint32 finished_event = frame_event + 1;

  std::string error;
  auto view = std::make_unique<WindowView>();
  if (!view->open(options, error)) {
    view.reset();
    SDL_Quit();
    std::fprintf(stderr, "quarnapp: cannot open a window (%s); run it without --window to use the terminal\n",
                 error.c_str());
    return 2;
  }
  install_termination_handlers();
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
  std::thread machine_thread([&] {
    run_machine(machine, host, program, result);
    push_event(finished_event);
  });

  KeyTranslator keys;
  std::vector<InputEvent> events;
  bool repeating = false;  // the last key-down was the keyboard's typematic repeat
  bool finished = false;
  while (!finished) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) continue;
    events.clear();
    if (event.type == frame_event) {
      if (const std::optional<Frame> frame = host.take_frame()) view->show(*frame);
    } else if (event.type == finished_event) {
      finished = true;
    } else if (event.type == SDL_QUIT) {
      host.request_close();
    } else if (event.type == SDL_WINDOWEVENT) {
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) host.request_close();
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
      keys.text(event.text.text, events);  // the text of the key-down just before
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_MIDDLE) {
      paste(host, true);
    }
    host.send_input(events, repeating && event.type != SDL_KEYUP);
  }
  machine_thread.join();

  SDL_StopTextInput();
  view.reset();
  chip.reset();
  SDL_Quit();
  if (result.failure) std::rethrow_exception(result.failure);
  const int signal_number = result.signal_number != 0 ? result.signal_number : termination_signal();
  if (signal_number != 0) die_of(signal_number);
  restore_default_handlers();
  if (!result.program_ended) return closed_exit_code;
  return result.return_code;
}

}  // namespace pc::window
