// A recording's WebM or MKV file, written with libmatroska. libavformat 59 (FFmpeg 5.1) drops
// the duration of every video packet it writes to Matroska, so that no picture, a held screen
// least of all, had a length of its own there. Here each picture is a BlockGroup with its
// BlockDuration, a cluster starts at each key frame, the cues point at the key frames, and
// the segment lasts as long as the recording.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tools/video/container_writer.hpp"

namespace video {

class MatroskaWriter : public ContainerWriter {
 public:
  // `doc_type`: "webm" (VP9 and Opus, as browsers play them) or "matroska".
  MatroskaWriter(const std::filesystem::path& file, std::string_view doc_type);
  ~MatroskaWriter() override;

  bool wants_global_header() const override { return true; }  // codec setup in the track
  void start(const AVCodecContext& video, const AVCodecContext& audio) override;
  void write(Stream stream, AVPacket& packet) override;
  void finish(int64_t end) override;

 private:
  // A block in the file's ticks (milliseconds), waiting until the other stream has come as
  // far, so that the blocks go into the file in the order of their times.
  struct Block {
    Stream stream;
    int64_t time = 0, duration = 0;  // a picture's duration; none for sound
    bool key = false;                // a key frame
    int64_t discard_padding = 0;     // nanoseconds of sound at the end that are not played
    struct FreePacket {
      void operator()(AVPacket* packet) const;
    };
    std::unique_ptr<AVPacket, FreePacket> packet;
  };
  struct File;  // libmatroska's elements
  void write_ready_blocks(bool all);
  void write_block(Block& block);
  void close_cluster();

  std::string name_, doc_type_;
  std::unique_ptr<File> file_;
  std::deque<Block> video_blocks_, audio_blocks_;
};

}  // namespace video
