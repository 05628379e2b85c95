// A VGA picture made into a frame for the video encoder: scaled up by a whole number with
// square dots (each dot an N x N block, nothing blended, so the 9-dot cells stay sharp), then
// converted from RGB into the encoder's pixel format by libswscale.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/vga/vga_picture.hpp"

struct AVFrame;
struct SwsContext;

namespace video {

// The picture scaled by `scale` as RGB triples, 3 x (720 scale) x (400 scale) bytes.
void scale_picture_to_rgb(const pc::VgaPicture& picture, int scale, std::span<uint8_t> rgb);

// The colours of the encoded frames: BT.709 in limited range, as players assume for HD video
// that does not say otherwise (and this says so as well, in the stream's tags).
struct ColourTags {
  int primaries, transfer, matrix, range;  // AVColorPrimaries, ..., AVColorRange
};
ColourTags recording_colours();

class PictureFrames {
 public:
  PictureFrames(int scale, int pixel_format);  // pixel_format: an AVPixelFormat
  ~PictureFrames();
  PictureFrames(const PictureFrames&) = delete;
  PictureFrames& operator=(const PictureFrames&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // A new frame (the caller owns it) holding `picture`, with no time set.
  AVFrame* frame_of(const pc::VgaPicture& picture);

 private:
  int scale_, width_, height_, pixel_format_;
  std::vector<uint8_t> rgb_;
  SwsContext* to_pixel_format_ = nullptr;
};

}  // namespace video
