// Animated GIF files of a sequence of VGA pictures on the machine's clock, written through
// giflib: 720 x 400 with the 16 palette colours, looping.
//
// Browsers slow down GIF frames shorter than two hundredths of a second, and the display
// shows 70 frames a second, so pictures are merged into spans of at least 2/100 s. Span
// boundaries are rounded to whole hundredths from the first picture's time, each from the
// exact machine time, so the rounding never adds up and the animation keeps the real time.
// A span shows the screen as it stood at its start; a picture that stood only between two
// span starts is not shown. Pictures equal to the one before lengthen its span, and each
// stored frame holds only the rectangle that changed from the one before.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/machine.hpp"
#include "platform/vga/vga_picture.hpp"

namespace tool_images {

class AnimatedGif {
 public:
  // Opens `path` for writing (ok() tells whether it could).
  explicit AnimatedGif(const std::filesystem::path& path);
  ~AnimatedGif();  // an animation not finished is closed and its file removed
  AnimatedGif(const AnimatedGif&) = delete;
  AnimatedGif& operator=(const AnimatedGif&) = delete;

  bool ok() const;
  // `picture` stands on the screen from machine time `time` on. Times never go down.
  void add(const pc::VgaPicture& picture, pc::MachineTime time);
  // The last picture stands until `end`; writes the rest and closes the file. False when
  // anything could not be written (the file is then removed).
  bool finish(pc::MachineTime end);

  int frames_written() const;        // GIF frames so far
  int centiseconds_written() const;  // their delays added up

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tool_images
