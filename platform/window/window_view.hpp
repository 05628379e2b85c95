// The window itself: an SDL2 window with the VGA picture of a frame in it, placed as
// picture_placement says, presented in step with the desktop's refresh where the renderer
// can wait for it. Of each frame only the cells that changed are drawn and sent on. Lives on
// the thread that opened it.
#pragma once

#include <SDL2/SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "platform/vga/vga_picture.hpp"
#include "platform/window/picture_placement.hpp"
#include "platform/window/window_options.hpp"

namespace pc::window {

class WindowView {
 public:
  WindowView() = default;
  ~WindowView();
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  // Opens the window as large as its picture's shape allows on the desktop. False, with the
  // reason in `error`, when there is no window to be had.
  bool open(const WindowOptions& options, std::string& error);
  // Called on the window's events until the window manager has framed it (SDL knows the
  // frame only some time after the window is shown): a frame that reaches past the desktop
  // makes the window as large as fits inside it, centred again.
  void fit_frame_to_desktop();

  void show(const Frame& frame);  // draws what changed of the frame's picture and presents it
  void redraw();                  // presents the whole picture again (exposed, resized)
  void toggle_fullscreen();
  uint32_t id() const { return SDL_GetWindowID(window_); }
  SDL_Window* window() const { return window_; }

 private:
  bool open_surface(std::string& error);
  void update_texture(const SDL_Rect& dots);
  void update_surface(const SDL_Rect& dots);
  SDL_Rect on_surface(const SDL_Rect& dots) const;

  SDL_Window* window_ = nullptr;
  PictureShape shape_ = PictureShape::square_dots;
  bool frame_fitted_ = false;
  VgaPicture picture_{};
  std::optional<Frame> shown_;  // the frame the picture is of
  BlinkPhase shown_blink_{};

  // With a renderer (the desktop's graphics), the picture goes into a texture as RGB, and
  // the renderer scales the whole texture into the window at every present.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint8_t> rgb_;

  // Without one (SDL's software renderer asked for, or no renderer to be had), square dots
  // are drawn straight onto the window's surface, and only the changed rectangles are sent to
  // the window system.
  SDL_Surface* dots_ = nullptr;         // the picture, one pixel a dot, in the surface's format
  std::array<uint32_t, 16> colours_{};  // the palette in that format
  Placement placed_{};                  // where the picture stands on the surface
  int surface_width_ = 0, surface_height_ = 0;  // the surface's size at the last whole draw
};

}  // namespace pc::window
