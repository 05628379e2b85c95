// Drawing the picture: the rasterizer's dots as RGB into a 720 x 400 texture, copied to the
// window at a whole scale with no smoothing (square dots), or smoothed into 4:3.
#include "platform/window/window_view.hpp"

#include <algorithm>

namespace pc::window {

WindowView::~WindowView() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

namespace {

// The desktop beside its panels, where the window opens.
SDL_Rect usable_desktop(int display) {
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &desktop) != 0) SDL_GetDisplayBounds(display, &desktop);
  return desktop;
}

}  // namespace

bool WindowView::open(const WindowOptions& options, std::string& error) {
  shape_ = options.shape;
  const SDL_Rect desktop = usable_desktop(0);
  const Placement size = window_size_on(desktop.w, desktop.h, shape_);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (window_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  const Placement smallest = window_size(1, shape_);
  SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
  // Presenting waits for the display's refresh where the renderer can, so a picture is never
  // shown half old and half new; SDL_RENDER_DRIVER picks another renderer. The software
  // renderer puts its picture straight into the window: by default SDL would hand it on to
  // an OpenGL texture, which without a graphics card is OpenGL drawn in software again.
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (driver != nullptr && SDL_strcasecmp(driver, "software") == 0)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                               vga_picture_width, vga_picture_height);
  if (texture_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(texture_, shape_ == PictureShape::square_dots ? SDL_ScaleModeNearest
                                                                        : SDL_ScaleModeLinear);
  rgb_.assign(3 * picture_.size(), 0);
  redraw();
  return true;
}

void WindowView::show(const Frame& frame) {
  draw_vga_picture(frame, picture_, blink_phase(frame.number));
  vga_picture_to_rgb(picture_, rgb_);
  SDL_UpdateTexture(texture_, nullptr, rgb_.data(), 3 * vga_picture_width);
  redraw();
}

void WindowView::redraw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement p = place_picture(width, height, shape_);
  const SDL_Rect target{p.x, p.y, p.width, p.height};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void WindowView::fit_frame_to_desktop() {
  if (frame_fitted_) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) {
    frame_fitted_ = true;  // a video driver that cannot tell
    return;
  }
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return;  // not framed yet, or never
  frame_fitted_ = true;
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return;
  const SDL_Rect desktop = usable_desktop(std::max(0, SDL_GetWindowDisplayIndex(window_)));
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  const int room_width = desktop.w - left - right, room_height = desktop.h - top - bottom;
  if (width <= room_width && height <= room_height) return;
  const Placement size = window_size_on(room_width, room_height, shape_);
  SDL_SetWindowSize(window_, size.width, size.height);
  SDL_SetWindowPosition(window_, desktop.x + left + std::max(0, room_width - size.width) / 2,
                        desktop.y + top + std::max(0, room_height - size.height) / 2);
}

void WindowView::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace pc::window
