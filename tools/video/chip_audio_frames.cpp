// Chip samples through libswresample into encoder frames.
#include "tools/video/chip_audio_frames.hpp"

#include <algorithm>
#include <cstring>

#include "platform/machine.hpp"
#include "tools/video/ffmpeg_error.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace video {

ChipAudioFrames::ChipAudioFrames(int output_rate, int sample_format, int frame_size)
    : output_rate_(output_rate), sample_format_(sample_format), frame_size_(frame_size) {
  if (sample_format != AV_SAMPLE_FMT_FLT && sample_format != AV_SAMPLE_FMT_FLTP) {
    fail("the audio encoder takes neither packed nor planar 32-bit float samples");
  }
  // The chip's rate is the crystal's / 288, 49,715.9 Hz, not the 49,716 a WAV header rounds it
  // to: both rates are given 288 times over, so that the ratio is exact and a note of the
  // last minute of a show is still on its sample.
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;  // FFmpeg 5.1 takes it unqualified
  check_av(swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_FLT,
                               output_rate * static_cast<int>(pc::ticks_per_chip_sample), &mono,
                               AV_SAMPLE_FMT_S16, static_cast<int>(pc::crystal_hz), 0, nullptr),
           "libswresample cannot resample the chip's samples");
  check_av(swr_init(resampler_), "libswresample cannot start");
}

ChipAudioFrames::~ChipAudioFrames() { swr_free(&resampler_); }

void ChipAudioFrames::take_resampled(int max_samples, const uint8_t** input, int input_samples) {
  const std::size_t before = pending_.size();
  pending_.resize(before + static_cast<std::size_t>(max_samples));
  uint8_t* output[] = {reinterpret_cast<uint8_t*>(pending_.data() + before)};
  const int got = check_av(swr_convert(resampler_, output, max_samples, input, input_samples),
                           "libswresample failed");
  pending_.resize(before + static_cast<std::size_t>(got));
}

void ChipAudioFrames::add(std::span<const int16_t> chip_samples) {
  if (chip_samples.empty()) return;
  const int count = static_cast<int>(chip_samples.size());
  const uint8_t* input[] = {reinterpret_cast<const uint8_t*>(chip_samples.data())};
  take_resampled(swr_get_out_samples(resampler_, count), input, count);
}

void ChipAudioFrames::finish(int64_t total_samples) {
  // The resampler holds back the last few samples for its filter; a null input lets them out.
  take_resampled(swr_get_out_samples(resampler_, 0) + 64, nullptr, 0);
  pending_.resize(
      first_pending_ + static_cast<std::size_t>(std::max<int64_t>(0, total_samples - emitted_)),
      0.0f);
  finished_ = true;
}

AVFrame* ChipAudioFrames::next_frame(int64_t before) {
  const std::size_t available = pending_.size() - first_pending_;
  if (emitted_ >= before || available == 0) return nullptr;
  if (!finished_ && available < static_cast<std::size_t>(frame_size_)) return nullptr;
  const int count = static_cast<int>(std::min<std::size_t>(available, frame_size_));
  AVFrame* frame = av_frame_alloc();
  if (!frame) fail("out of memory for an audio frame");
  frame->format = sample_format_;
  frame->sample_rate = output_rate_;
  frame->nb_samples = count;
  frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  if (av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    fail("out of memory for an audio frame");
  }
  std::memcpy(frame->data[0], pending_.data() + first_pending_, sizeof(float) * count);
  first_pending_ += static_cast<std::size_t>(count);
  // Dropped from the front only now and then: a whole show's sound may be waiting behind.
  if (first_pending_ > pending_.size() / 2) {
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(first_pending_));
    first_pending_ = 0;
  }
  frame->pts = emitted_;
  emitted_ += count;
  return frame;
}

}  // namespace video
