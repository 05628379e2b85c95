// A recording's file written by libavformat's muxer of the format's name (MP4), which keeps
// each picture's duration in its own time base.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tools/video/container_writer.hpp"
#include "tools/video/video_format.hpp"

struct AVFormatContext;
struct AVStream;

namespace video {

class LibavformatWriter : public ContainerWriter {
 public:
  // Throws VideoError where libavformat has no muxer `muxer`.
  LibavformatWriter(const std::filesystem::path& file, std::string_view muxer,
                    std::span<const Option> options);

  bool wants_global_header() const override;
  void start(const AVCodecContext& video, const AVCodecContext& audio) override;
  void write(Stream stream, AVPacket& packet) override;
  void finish(int64_t end) override;

 private:
  struct CloseMuxer {
    void operator()(AVFormatContext* muxer) const;
  };
  std::string name_;
  std::span<const Option> options_;
  // Held so that a recorder that throws half way still closes and frees it.
  std::unique_ptr<AVFormatContext, CloseMuxer> muxer_;
  const AVCodecContext* encoders_[2] = {};
  AVStream* streams_[2] = {};
};

}  // namespace video
