// A VGA picture made into a frame for the video encoder: scaled up by a whole number with
// square dots (each dot an N x N block, nothing blended, so the 9-dot cells stay sharp), in
// the encoder's pixel format, the 16 colours converted from RGB by libswscale.
#pragma once

#include <cstdint>
#include <array>
#include <span>

#include "platform/vga/vga_picture.hpp"

struct AVFrame;

namespace video {

// The colours of the encoded frames: BT.709 in limited range, as players assume for HD video
// that does not say otherwise (and this says so as well, in the stream's tags).
struct ColourTags {
  int primaries, transfer, matrix, range;  // AVColorPrimaries, ..., AVColorRange
};
ColourTags recording_colours();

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
