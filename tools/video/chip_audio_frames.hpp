// The sound chip's samples (49,716 Hz, 16-bit mono, sample 0 at machine time 0) resampled by
// libswresample to the audio encoder's rate and cut into frames of the encoder's size, each
// stamped with its first sample's number, so that output sample 0 stays at machine time 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct AVFrame;
struct SwrContext;

namespace video {

class ChipAudioFrames {
 public:
  // sample_format: the encoder's AVSampleFormat, 32-bit float packed or planar (mono, so the
  // same bytes either way); frame_size: samples in each frame but the last.
  ChipAudioFrames(int output_rate, int sample_format, int frame_size);
  ~ChipAudioFrames();
  ChipAudioFrames(const ChipAudioFrames&) = delete;
  ChipAudioFrames& operator=(const ChipAudioFrames&) = delete;

  void add(std::span<const int16_t> chip_samples);
  // No more samples: the output ends after exactly `total_samples` (cut, or filled with
  // silence if the resampler gave fewer), and the last frame may be shorter.
  void finish(int64_t total_samples);

  // The next frame if it is complete (or the last one, after finish) and starts before
  // output sample `before`; nullptr otherwise. The caller owns the frame.
  AVFrame* next_frame(int64_t before);

 private:
  void take_resampled(int max_samples, const uint8_t** input, int input_samples);

  int output_rate_;
  int sample_format_;
  int frame_size_;
  SwrContext* resampler_ = nullptr;
  std::vector<float> pending_;  // resampled; from first_pending_ on not yet in a frame
  std::size_t first_pending_ = 0;
  int64_t emitted_ = 0;  // samples handed out in frames
  bool finished_ = false;
};

}  // namespace video
