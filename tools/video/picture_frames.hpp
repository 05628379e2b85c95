// A VGA picture made into a frame for the video encoder: scaled up by a whole number with
// square dots (each dot an N x N block, nothing blended, so the 9-dot cells stay sharp), in
// the encoder's pixel format, the 16 colours converted from RGB by libswscale.
#pragma once

#include <array>
#include <cstdint>

#include "platform/vga/vga_picture.hpp"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace video {

// The colours of the encoded frames: BT.709 in limited range, as players assume for HD video
// that does not say otherwise (and this says so as well, in the stream's tags). Sets them on
// an AVFrame or an AVCodecContext, which name them alike.
template <typename Tagged>
void tag_recording_colours(Tagged& tagged) {
  tagged.color_primaries = AVCOL_PRI_BT709;
  tagged.color_trc = AVCOL_TRC_BT709;
  tagged.colorspace = AVCOL_SPC_BT709;
  tagged.color_range = AVCOL_RANGE_MPEG;
}

class PictureFrames {
 public:
  PictureFrames(int scale, int pixel_format);  // pixel_format: AV_PIX_FMT_YUV444P

  int width() const { return width_; }
  int height() const { return height_; }
  // A new frame (the caller owns it) holding `picture`, with no time set.
  AVFrame* frame_of(const pc::VgaPicture& picture);

 private:
  int scale_, width_, height_, pixel_format_;
  std::array<std::array<uint8_t, 16>, 3> palette_planes_{};  // Y, U, V code value of each colour
};

}  // namespace video
