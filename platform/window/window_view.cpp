// Drawing the picture: the rasterizer's dots, redrawn where the frame changed, copied to the
// window at a whole scale with no smoothing (square dots), or smoothed into 4:3. Through a
// renderer the changed rectangles go into a texture of 720 x 400 that the renderer scales;
// on the window's surface they are scaled here and only they are sent to the window system.
#include "platform/window/window_view.hpp"

#include <algorithm>

#include "platform/vga/vga_palette.hpp"
#include "platform/window/window_icon.hpp"

namespace pc::window {
namespace {

// The changed cells as rectangles of dots: in each row the run from its first changed cell
// to its last, rows below each other with the same run joined into one rectangle.
std::vector<SDL_Rect> changed_rectangles(const VgaCells& changed) {
  std::vector<SDL_Rect> rectangles;
  for (int row = 0; row < screen_rows; ++row) {
    int first = -1, last = -1;
    for (int column = 0; column < screen_columns; ++column) {
      if (!changed[static_cast<std::size_t>(row * screen_columns + column)]) continue;
      if (first < 0) first = column;
      last = column;
    }
    if (first < 0) continue;
    const SDL_Rect run{first * vga_cell_width, row * vga_cell_height,
                       (last - first + 1) * vga_cell_width, vga_cell_height};
    SDL_Rect* above = rectangles.empty() ? nullptr : &rectangles.back();
    if (above != nullptr && above->x == run.x && above->w == run.w &&
        above->y + above->h == run.y) {
      above->h += run.h;
    } else {
      rectangles.push_back(run);
    }
  }
  return rectangles;
}

constexpr SDL_Rect whole_picture{0, 0, vga_picture_width, vga_picture_height};

// The desktop beside its panels, where the window opens.
SDL_Rect usable_desktop(int display) {
  SDL_Rect desktop{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &desktop) != 0) SDL_GetDisplayBounds(display, &desktop);
  return desktop;
}

}  // namespace

WindowView::~WindowView() {
  if (dots_ != nullptr) SDL_FreeSurface(dots_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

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
  // The program's icon, for the desktop's task bar and window switcher; SDL copies it.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(window_icon_pixels.data()), window_icon_size, window_icon_size, 32,
      4 * window_icon_size, SDL_PIXELFORMAT_ARGB8888);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  const Placement smallest = window_size(1, shape_);
  SDL_SetWindowMinimumSize(window_, smallest.width, smallest.height);
  // Presenting waits for the display's refresh where the renderer can, so a picture is never
  // shown half old and half new; SDL_RENDER_DRIVER picks another renderer. Where SDL's
  // software renderer is asked for, square dots are drawn on the window's surface instead,
  // which is what that renderer draws on, but here only what changed is scaled and sent on.
  // Either way the surface goes straight to the window: by default SDL would hand it on to
  // an OpenGL texture, which without a graphics card is OpenGL drawn in software again.
  const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  const bool software = driver != nullptr && SDL_strcasecmp(driver, "software") == 0;
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!software || shape_ != PictureShape::square_dots) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      if (shape_ != PictureShape::square_dots)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr && shape_ != PictureShape::square_dots) {
      error = SDL_GetError();
      return false;
    }
  }
  if (renderer_ == nullptr) return open_surface(error);

  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                               vga_picture_width, vga_picture_height);
  if (texture_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(
      texture_, shape_ == PictureShape::square_dots ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  rgb_.assign(3 * picture_.size(), 0);
  update_texture(whole_picture);
  redraw();
  return true;
}

bool WindowView::open_surface(std::string& error) {
  const SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) {
    error = SDL_GetError();
    return false;
  }
  // The dots in the surface's own format where it has 32 bits a pixel, so that scaling them
  // onto it is a plain copy; converted on the way otherwise.
  const Uint32 format = surface->format->BytesPerPixel == 4
                            ? surface->format->format
                            : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
  dots_ = SDL_CreateRGBSurfaceWithFormat(0, vga_picture_width, vga_picture_height, 32, format);
  if (dots_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetSurfaceBlendMode(dots_, SDL_BLENDMODE_NONE);
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    const uint32_t rgb = vga_palette[i];
    colours_[i] = SDL_MapRGB(dots_->format, static_cast<Uint8>(rgb >> 16),
                             static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb));
  }
  update_surface(whole_picture);
  redraw();
  return true;
}

void WindowView::show(const Frame& frame) {
  const BlinkPhase blink = blink_phase(frame.number);
  std::vector<SDL_Rect> changed = {whole_picture};
  if (shown_) {
    changed = changed_rectangles(redraw_vga_picture(*shown_, shown_blink_, frame, blink, picture_));
  } else {
    draw_vga_picture(frame, picture_, blink);
  }
  const bool first = !shown_;
  shown_ = frame;
  shown_blink_ = blink;
  if (changed.empty()) return;

  if (renderer_ != nullptr) {
    for (const SDL_Rect& dots : changed) update_texture(dots);
    redraw();
    return;
  }
  for (const SDL_Rect& dots : changed) update_surface(dots);
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // A surface made anew (the window was resized) is drawn whole.
  if (first || surface == nullptr || surface->w != surface_width_ ||
      surface->h != surface_height_) {
    redraw();
    return;
  }
  std::vector<SDL_Rect> targets;
  for (const SDL_Rect& dots : changed) {
    SDL_Rect source = dots, target = on_surface(dots);
    SDL_BlitScaled(dots_, &source, surface, &target);
    targets.push_back(on_surface(dots));
  }
  SDL_UpdateWindowSurfaceRects(window_, targets.data(), static_cast<int>(targets.size()));
}

void WindowView::update_texture(const SDL_Rect& dots) {
  for (int y = dots.y; y < dots.y + dots.h; ++y) {
    const std::size_t start =
        static_cast<std::size_t>(y) * vga_picture_width + static_cast<std::size_t>(dots.x);
    for (std::size_t i = start; i < start + static_cast<std::size_t>(dots.w); ++i) {
      const uint32_t colour = vga_palette[picture_[i] & 0x0F];
      rgb_[3 * i] = static_cast<uint8_t>(colour >> 16);
      rgb_[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
      rgb_[3 * i + 2] = static_cast<uint8_t>(colour);
    }
  }
  const std::size_t first =
      static_cast<std::size_t>(dots.y) * vga_picture_width + static_cast<std::size_t>(dots.x);
  SDL_UpdateTexture(texture_, &dots, &rgb_[3 * first], 3 * vga_picture_width);
}

void WindowView::update_surface(const SDL_Rect& dots) {
  for (int y = dots.y; y < dots.y + dots.h; ++y) {
    const uint8_t* from =
        picture_.data() + static_cast<std::ptrdiff_t>(y) * vga_picture_width + dots.x;
    auto* to =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dots_->pixels) + y * dots_->pitch) +
        dots.x;
    for (int x = 0; x < dots.w; ++x) to[x] = colours_[from[x] & 0x0F];
  }
}

// Where a rectangle of dots stands on the window's surface, each dot a square of the scale.
SDL_Rect WindowView::on_surface(const SDL_Rect& dots) const {
  const int scale = placed_.width / vga_picture_width;
  return {placed_.x + dots.x * scale, placed_.y + dots.y * scale, dots.w * scale, dots.h * scale};
}

void WindowView::redraw() {
  if (renderer_ != nullptr) {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const Placement p = place_picture(width, height, shape_);
    const SDL_Rect target{p.x, p.y, p.width, p.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  surface_width_ = surface->w;
  surface_height_ = surface->h;
  placed_ = place_picture(surface->w, surface->h, shape_);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect source = whole_picture, target = on_surface(whole_picture);
  SDL_BlitScaled(dots_, &source, surface, &target);
  SDL_UpdateWindowSurface(window_);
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
