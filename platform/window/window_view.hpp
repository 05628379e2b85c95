// The window itself: an SDL2 window with the VGA picture of a frame in it, placed as
// picture_placement says, presented in step with the desktop's refresh where the renderer
// can wait for it. Lives on the thread that opened it.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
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

  void show(const Frame& frame);  // draws the frame's picture and presents it
  void redraw();                  // presents the last picture again (exposed, resized)
  void toggle_fullscreen();
  uint32_t id() const { return SDL_GetWindowID(window_); }
  SDL_Window* window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  PictureShape shape_ = PictureShape::square_dots;
  bool frame_fitted_ = false;
  VgaPicture picture_{};
  std::vector<uint8_t> rgb_;
};

}  // namespace pc::window
