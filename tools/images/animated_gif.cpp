// The animated GIF writer: spans on the hundredths grid, changed rectangles, giflib's
// streaming encoder.
#include "tools/images/animated_gif.hpp"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>

#include "platform/vga/vga_palette.hpp"

namespace tool_images {
namespace {

constexpr int longest_delay = 65535;  // the GIF delay field is 16 bits of hundredths

struct Rectangle {
  int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every dot where `a` and `b` differ (a single dot when none
// does, as a GIF frame cannot be empty).
Rectangle changed_rectangle(const pc::VgaPicture& a, const pc::VgaPicture& b) {
  int left = pc::vga_picture_width, right = -1, top = pc::vga_picture_height, bottom = -1;
  for (int y = 0; y < pc::vga_picture_height; ++y) {
    const uint8_t* row_a = a.data() + y * pc::vga_picture_width;
    const uint8_t* row_b = b.data() + y * pc::vga_picture_width;
    if (std::memcmp(row_a, row_b, pc::vga_picture_width) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int x = 0;
    while (row_a[x] == row_b[x]) ++x;
    left = std::min(left, x);
    x = pc::vga_picture_width - 1;
    while (row_a[x] == row_b[x]) --x;
    right = std::max(right, x);
  }
  if (bottom < 0) return {0, 0, 1, 1};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

struct AnimatedGif::Impl {
  std::filesystem::path path;
  GifFileType* gif = nullptr;
  bool failed = false;
  bool started = false;
  pc::MachineTime first_time = 0;
  pc::VgaPicture canvas{};   // what the GIF shows after the frames written so far
  pc::VgaPicture pending{};  // the picture of the span not yet written
  int pending_start = 0;     // its start, hundredths from the first picture
  pc::VgaPicture latest{};   // the last picture added
  int latest_start = 0;
  int frames = 0;
  int centiseconds = 0;

  int hundredths(pc::MachineTime time) const {
    return static_cast<int>(((time - first_time) * 100 + pc::crystal_hz / 2) / pc::crystal_hz);
  }

  void write_frame(const pc::VgaPicture& picture, int delay, bool whole) {
    const Rectangle r = whole ? Rectangle{0, 0, pc::vga_picture_width, pc::vga_picture_height}
                              : changed_rectangle(canvas, picture);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
            GIF_OK ||
        EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, nullptr) != GIF_OK) {
      failed = true;
      return;
    }
    std::array<GifPixelType, pc::vga_picture_width> line{};
    for (int y = r.top; y < r.top + r.height; ++y) {
      std::copy_n(picture.data() + y * pc::vga_picture_width + r.left, r.width, line.data());
      if (EGifPutLine(gif, line.data(), r.width) != GIF_OK) {
        failed = true;
        return;
      }
    }
    canvas = picture;
    ++frames;
    centiseconds += delay;
  }

  // Writes the pending span, `length` hundredths long (split where the delay field is full).
  void write_pending(int length) {
    if (gif == nullptr || failed) return;
    bool whole = frames == 0;
    while (length > longest_delay) {
      write_frame(pending, longest_delay, whole);
      whole = false;
      length -= longest_delay;
    }
    write_frame(pending, length, whole);
  }

  // Before time `now`: if the latest picture differs from the pending span's, the span ends
  // at the first boundary 2/100 s or more after its start where the latest picture stood.
  void close_span_before(int now) {
    if (latest == pending) return;
    const int boundary = std::max(latest_start, pending_start + 2);
    if (boundary >= now) return;  // the latest picture never stood at a span start
    write_pending(boundary - pending_start);
    pending = latest;
    pending_start = boundary;
  }

  void write_header() {
    ColorMapObject* colours = GifMakeMapObject(16, nullptr);
    if (colours == nullptr) {
      failed = true;
      return;
    }
    for (int i = 0; i < 16; ++i) {
      colours->Colors[i] = {static_cast<GifByteType>(pc::vga_palette[i] >> 16),
                            static_cast<GifByteType>(pc::vga_palette[i] >> 8),
                            static_cast<GifByteType>(pc::vga_palette[i])};
    }
    EGifSetGifVersion(gif, true);  // GIF89a: the frame delays are extensions
    const bool described = EGifPutScreenDesc(gif, pc::vga_picture_width, pc::vga_picture_height, 4,
                                             0, colours) == GIF_OK;
    GifFreeMapObject(colours);
    // The Netscape application block: loop for ever.
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop_for_ever[] = {1, 0, 0};
    failed = !described || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
             EGifPutExtensionBlock(gif, sizeof netscape, netscape) != GIF_OK ||
             EGifPutExtensionBlock(gif, sizeof loop_for_ever, loop_for_ever) != GIF_OK ||
             EGifPutExtensionTrailer(gif) != GIF_OK;
  }

  bool close(bool keep) {
    bool closed = true;
    if (gif != nullptr) {
      int error = 0;
      closed = EGifCloseFile(gif, &error) == GIF_OK;
      gif = nullptr;
    }
    const bool written = keep && closed && !failed;
    if (!written) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    return written;
  }
};

AnimatedGif::AnimatedGif(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  // Opened here rather than by giflib, which would make the file readable by its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int error = 0;
  impl_->gif = fd < 0 ? nullptr : EGifOpenFileHandle(fd, &error);
  if (impl_->gif == nullptr) {
    if (fd >= 0) ::close(fd);
    impl_->failed = true;
    return;
  }
  impl_->write_header();
}

AnimatedGif::~AnimatedGif() {
  if (impl_->gif != nullptr) impl_->close(false);
}

bool AnimatedGif::ok() const { return impl_->gif != nullptr && !impl_->failed; }

void AnimatedGif::add(const pc::VgaPicture& picture, pc::MachineTime time) {
  Impl& g = *impl_;
  if (!g.started) {
    g.started = true;
    g.first_time = time;
    g.pending = g.latest = picture;
    return;
  }
  const int now = g.hundredths(time);
  g.close_span_before(now);
  g.latest = picture;
  g.latest_start = now;
}

bool AnimatedGif::finish(pc::MachineTime end) {
  Impl& g = *impl_;
  if (g.started) {
    const int last = g.hundredths(end);
    g.close_span_before(last);
    g.write_pending(std::max(last - g.pending_start, 2));
  }
  return g.close(true);
}

int AnimatedGif::frames_written() const { return impl_->frames; }
int AnimatedGif::centiseconds_written() const { return impl_->centiseconds; }

}  // namespace tool_images
