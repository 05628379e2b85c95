// The file a recording is written to, behind one small interface: the encoders' packets go
// in, with their times in each encoder's time base, and the container stores them in its own.
// libavformat writes MP4; WebM and MKV are written by libmatroska (matroska_writer.hpp).
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVPacket;

namespace video {

enum class Stream { video, audio };

class ContainerWriter {
 public:
  virtual ~ContainerWriter() = default;

  // Whether the encoders are to put their setup into the file's head (AV_CODEC_FLAG_GLOBAL_HEADER).
  virtual bool wants_global_header() const = 0;
  // Creates the file and writes its head, describing the streams by their opened encoders.
  virtual void start(const AVCodecContext& video, const AVCodecContext& audio) = 0;
  // A packet as its encoder made it, times in that encoder's time base. A picture's duration
  // is exact: it reaches the next picture's start, the last one's the recording's end.
  virtual void write(Stream stream, AVPacket& packet) = 0;
  // Every packet written: completes and closes the file. `end` is the recording's end in the
  // video encoder's time base.
  virtual void finish(int64_t end) = 0;
};

}  // namespace video
