// The containers a recording can be written in, chosen by the file's extension, and for each
// the codecs, pixel format and encoder settings used.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace video {

// Encoder or muxer options, as FFmpeg's key=value pairs.
struct Option {
  std::string_view key, value;
};

// What writes the container: libavformat, or libmatroska where libavformat's muxer drops the
// pictures' durations (Matroska, in FFmpeg 5.1).
enum class ContainerLibrary { libavformat, libmatroska };

struct VideoFormat {
  std::string_view extension;  // ".webm"
  ContainerLibrary written_by;
  std::string_view muxer;         // libavformat's name of the container; Matroska's DocType
  std::string_view video_codec;   // libavcodec's name of the encoder
  std::string_view pixel_format;  // libavutil's name of the encoded pixel format
  std::span<const Option> video_options;
  std::string_view audio_codec;
  std::string_view audio_sample_format;
  int audio_bit_rate;
  std::span<const Option> muxer_options;  // for libavformat's muxer
};

// The format for a file name by its extension (.webm, .mkv, .mp4, in any case), or none.
std::optional<VideoFormat> video_format_for(const std::filesystem::path& file);

}  // namespace video
