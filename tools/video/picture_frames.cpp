// VGA pictures into encoder frames: nearest-neighbour scaling here, colour conversion in
// libswscale.
#include "tools/video/picture_frames.hpp"

#include <algorithm>
#include <array>

#include "platform/vga/vga_palette.hpp"
#include "tools/video/ffmpeg_error.hpp"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace video {

PictureFrames::PictureFrames(int scale, int pixel_format)
    : scale_(scale),
      width_(pc::vga_picture_width * scale),
      height_(pc::vga_picture_height * scale),
      pixel_format_(pixel_format) {
  if (pixel_format != AV_PIX_FMT_YUV444P) fail("pictures are made in 8-bit planar 4:4:4 only");
  // The 16 colours go through libswscale once, each as a block of a strip, and every dot is
  // then looked up: the same code values as converting each frame, at a fraction of the work.
  constexpr int block = 8, strip_width = 16 * block;
  std::array<uint8_t, strip_width * block * 3> strip{};
  for (int y = 0; y < block; ++y) {
    for (int x = 0; x < strip_width; ++x) {
      const uint32_t colour = pc::vga_palette[x / block];
      uint8_t* rgb = &strip[3 * (y * strip_width + x)];
      rgb[0] = static_cast<uint8_t>(colour >> 16), rgb[1] = static_cast<uint8_t>(colour >> 8),
      rgb[2] = static_cast<uint8_t>(colour);
    }
  }
  SwsContext* to_yuv =
      sws_getContext(strip_width, block, AV_PIX_FMT_RGB24, strip_width, block, AV_PIX_FMT_YUV444P,
                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
  if (!to_yuv) fail("libswscale cannot convert RGB to the encoder's pixel format");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(to_yuv, bt709, /*srcRange full*/ 1, bt709, /*dstRange limited*/ 0, 0,
                           1 << 16, 1 << 16);
  std::array<std::array<uint8_t, strip_width * block>, 3> planes{};
  const uint8_t* source[] = {strip.data()};
  const int source_stride[] = {strip_width * 3};
  uint8_t* destination[] = {planes[0].data(), planes[1].data(), planes[2].data()};
  const int destination_stride[] = {strip_width, strip_width, strip_width};
  sws_scale(to_yuv, source, source_stride, 0, block, destination, destination_stride);
  sws_freeContext(to_yuv);
  for (int colour = 0; colour < 16; ++colour) {
    for (int plane = 0; plane < 3; ++plane) {
      palette_planes_[plane][colour] =
          planes[plane][(block / 2) * strip_width + colour * block + block / 2];
    }
  }
}

AVFrame* PictureFrames::frame_of(const pc::VgaPicture& picture) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) fail("out of memory for a video frame");
  frame->format = pixel_format_;
  frame->width = width_;
  frame->height = height_;
  tag_recording_colours(*frame);
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    fail("out of memory for a video frame");
  }
  // Each dot becomes a scale x scale block of its colour's code values in every plane.
  for (int plane = 0; plane < 3; ++plane) {
    const std::array<uint8_t, 16>& values = palette_planes_[plane];
    for (int y = 0; y < pc::vga_picture_height; ++y) {
      const uint8_t* dots = picture.data() + y * pc::vga_picture_width;
      uint8_t* line =
          frame->data[plane] + static_cast<std::ptrdiff_t>(y) * scale_ * frame->linesize[plane];
      for (int x = 0; x < pc::vga_picture_width; ++x)
        std::fill_n(line + x * scale_, scale_, values[dots[x] & 0x0F]);
      for (int copy = 1; copy < scale_; ++copy)
        std::copy_n(line, width_, line + copy * frame->linesize[plane]);
    }
  }
  return frame;
}

}  // namespace video
