// A recording of the machine's screen and sound as one video file: VGA pictures at their
// machine times and the sound chip's samples, encoded by FFmpeg's libraries and written to the
// format's container (container_writer.hpp).
// Picture times are kept in crystal ticks, so no frame's time is rounded to a frame rate;
// the sound starts at machine time zero with the picture. A picture that repeats the one
// before makes no new video frame unless asked: the one before stays on for longer, so the
// video shows at every moment what the machine showed, in a fraction of the frames. Each
// picture is stored with its own duration, and a key frame comes at least every 2 s (a held
// picture stored again for it), so that a seek anywhere finds the picture of that moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>

#include "platform/machine.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/video/video_format.hpp"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace video {

class ChipAudioFrames;
class ContainerWriter;
class PictureFrames;

// The audio of every recording, whatever the container.
constexpr int audio_rate = 48'000;

struct RecordingOptions {
  int scale = 2;             // each dot a scale x scale square
  bool every_frame = false;  // a video frame for every picture, repeated or not (70.087 a second)
};

class VideoRecorder {
 public:
  // Creates `file` in `format`. Throws VideoError.
  VideoRecorder(const std::filesystem::path& file, const VideoFormat& format,
                RecordingOptions options = {});
  ~VideoRecorder();
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  // The picture shown from `shown_at` until the next one's time (or the end); times rise.
  void add_picture(const pc::VgaPicture& picture, pc::MachineTime shown_at);
  // The chip's next samples, sample k of the whole sequence starting at k x 288 crystal ticks.
  void add_chip_samples(std::span<const int16_t> samples);
  // The recording ends at `end` (after the last picture's time): the file is completed.
  void finish(pc::MachineTime end);

  int64_t video_frames() const { return pictures_sent_; }  // sent to the encoder so far

 private:
  struct Encoder;
  void send_held_picture(pc::MachineTime until);
  void send_picture(pc::MachineTime start, pc::MachineTime end, bool key);
  void send_audio_before(pc::MachineTime time);
  void send(Encoder& encoder, AVFrame* frame);
  void take_picture_times(AVPacket& packet);

  std::unique_ptr<ContainerWriter> container_;
  std::unique_ptr<PictureFrames> pictures_;
  std::unique_ptr<ChipAudioFrames> audio_;
  std::unique_ptr<Encoder> video_encoder_, audio_encoder_;
  // Held so that a constructor that throws half way still frees it.
  struct FreePacket {
    void operator()(AVPacket* packet) const;
  };
  std::unique_ptr<AVPacket, FreePacket> packet_;
  bool finished_ = false;
  bool every_frame_ = false;
  // The last picture waits for the next different one (or the end), which ends its duration.
  std::unique_ptr<pc::VgaPicture> held_picture_;
  bool holding_ = false;
  pc::MachineTime held_time_ = 0;
  pc::MachineTime last_key_frame_ = 0;
  bool key_frame_sent_ = false;
  std::map<int64_t, pc::MachineTime> picture_ends_;  // by start, of pictures sent to the encoder
  int64_t pictures_sent_ = 0;
};

}  // namespace video
