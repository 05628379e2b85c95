// Xlib's error handlers for the window's connection. An I/O error (the server or the
// connection gone) cannot be returned from, so it is handed on to the front end's ending; a
// protocol error about the window itself (it no longer exists) marks the window gone. Other
// errors go on to the handler that was there before (SDL's, which ends in Xlib's own).
#include "platform/window/x_connection.hpp"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace pc::window {
namespace {

Display* watched_display = nullptr;
Window watched_window = 0;
void (*lost_connection)(const char* display_name) = nullptr;
XErrorHandler earlier_error_handler = nullptr;
XIOErrorHandler earlier_io_error_handler = nullptr;
std::atomic<bool> window_gone{false};

int on_error(Display* display, XErrorEvent* error) {
  const bool no_such_window = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (no_such_window && error->resourceid == watched_window) window_gone.store(true);
  if (window_gone.load()) return 0;
  return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

int on_io_error(Display* display) {
  lost_connection(DisplayString(display));
  return 0;  // not reached: the ending does not return
}

}  // namespace

void watch_x_connection(SDL_Window* window, void (*connection_lost)(const char* display_name)) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  watched_display = info.info.x11.display;
  watched_window = info.info.x11.window;
  lost_connection = connection_lost;
  window_gone.store(false);
  earlier_error_handler = XSetErrorHandler(on_error);
  earlier_io_error_handler = XSetIOErrorHandler(on_io_error);
  // The window's own DestroyNotify, which SDL passes on only as a system event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void stop_watching_x_connection() {
  if (watched_display == nullptr) return;
  XSetErrorHandler(earlier_error_handler);
  XSetIOErrorHandler(earlier_io_error_handler);
  watched_display = nullptr;
  watched_window = 0;
}

bool x_window_gone(const SDL_Event& event) {
  const SDL_SysWMmsg* message = event.type == SDL_SYSWMEVENT ? event.syswm.msg : nullptr;
  if (message != nullptr && message->subsystem == SDL_SYSWM_X11) {
    const XEvent& x_event = message->msg.x11.event;
    if (x_event.type == DestroyNotify && x_event.xdestroywindow.window == watched_window &&
        watched_window != 0)
      window_gone.store(true);
  }
  return window_gone.load();
}

bool x_window_gone() { return window_gone.load(); }

}  // namespace pc::window
