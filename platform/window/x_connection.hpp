// The window's X connection going away: the X server ends, another program kills the
// connection (xkill, xdotool windowkill) or destroys the window. Xlib's own handlers would
// exit(1) on the window's thread while the machine ran on; these hand the news to the front
// end, which ends the run as on a hangup.
#pragma once

#include <SDL2/SDL.h>

namespace pc::window {

// Takes over Xlib's error handlers for the window (nothing where SDL draws through another
// video driver than X11). `connection_lost` is called on whichever thread met the broken
// connection, inside Xlib, and must not return: the connection is of no use any more.
void watch_x_connection(SDL_Window* window, void (*connection_lost)(const char* display_name));
// Gives Xlib its handlers back, once SDL has closed its connections: the errors that the
// requests on a window that is gone meet may come in as late as that.
void stop_watching_x_connection();

// Whether the X server has said the window is gone (another program destroyed it), either
// in an event SDL passed on (SDL_SYSWMEVENT) or by refusing a request on it. From then on
// the errors that requests on the window meet are expected and ignored.
bool x_window_gone(const SDL_Event& event);
bool x_window_gone();

}  // namespace pc::window
