// VGA pictures into encoder frames: nearest-neighbour scaling here, colour conversion in
// libswscale.
#include "tools/video/picture_frames.hpp"

#include <algorithm>
#include <array>

#include "tools/video/ffmpeg_error.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace video {

void scale_picture_to_rgb(const pc::VgaPicture& picture, int scale, std::span<uint8_t> rgb) {
  constexpr int line_bytes = pc::vga_picture_width * 3;
  std::vector<uint8_t> unscaled(static_cast<std::size_t>(line_bytes) * pc::vga_picture_height);
  pc::vga_picture_to_rgb(picture, unscaled);
  const std::size_t scaled_line_bytes = static_cast<std::size_t>(line_bytes) * scale;
  for (int y = 0; y < pc::vga_picture_height; ++y) {
    const uint8_t* in = unscaled.data() + static_cast<std::size_t>(y) * line_bytes;
    uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * scale * scaled_line_bytes;
    for (int x = 0; x < pc::vga_picture_width; ++x) {
      for (int copy = 0; copy < scale; ++copy) std::copy_n(in + 3 * x, 3, out + 3 * (x * scale + copy));
    }
    for (int copy = 1; copy < scale; ++copy) std::copy_n(out, scaled_line_bytes, out + copy * scaled_line_bytes);
  }
}

ColourTags recording_colours() {
  return {.primaries = AVCOL_PRI_BT709, .transfer = AVCOL_TRC_BT709, .matrix = AVCOL_SPC_BT709,
          .range = AVCOL_RANGE_MPEG};
}

PictureFrames::PictureFrames(int scale, int pixel_format)
    : scale_(scale),
      width_(pc::vga_picture_width * scale),
      height_(pc::vga_picture_height * scale),
      pixel_format_(pixel_format),
      rgb_(static_cast<std::size_t>(width_) * height_ * 3) {
  // Same size in and out: libswscale only converts the colours. Accurate rounding keeps each
  // of the 16 colours on the same code values wherever it stands.
  to_pixel_format_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_,
                                    static_cast<AVPixelFormat>(pixel_format),
                                    SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                    nullptr, nullptr, nullptr);
  if (!to_pixel_format_) fail("libswscale cannot convert RGB to the encoder's pixel format");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(to_pixel_format_, bt709, /*srcRange full*/ 1, bt709,
                           /*dstRange limited*/ 0, 0, 1 << 16, 1 << 16);
}

PictureFrames::~PictureFrames() { sws_freeContext(to_pixel_format_); }

AVFrame* PictureFrames::frame_of(const pc::VgaPicture& picture) {
  scale_picture_to_rgb(picture, scale_, rgb_);
  AVFrame* frame = av_frame_alloc();
  if (!frame) fail("out of memory for a video frame");
  frame->format = pixel_format_;
  frame->width = width_;
  frame->height = height_;
  const ColourTags colours = recording_colours();
  frame->color_primaries = static_cast<AVColorPrimaries>(colours.primaries);
  frame->color_trc = static_cast<AVColorTransferCharacteristic>(colours.transfer);
  frame->colorspace = static_cast<AVColorSpace>(colours.matrix);
  frame->color_range = static_cast<AVColorRange>(colours.range);
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    fail("out of memory for a video frame");
  }
  const uint8_t* source[] = {rgb_.data()};
  const int source_stride[] = {width_ * 3};
  sws_scale(to_pixel_format_, source, source_stride, 0, height_, frame->data, frame->linesize);
  return frame;
}

}  // namespace video
