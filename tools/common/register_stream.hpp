// Streams of chip register writes stamped with sample numbers, as text ("SAMPLE REG VAL"
// lines, '#' comments, an optional "# samples: N" length), read from plain or gzip files,
// and their render by our chip. Used by the render tools, the chip's tests and its benchmark.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct StampedWrite {
  uint64_t sample;  // applied before this sample is produced
  uint8_t reg;
  uint8_t value;
};

struct RegisterStream {
  std::vector<StampedWrite> writes;  // in order of application
  uint64_t samples = 596'592;        // intended length; 12 s where the stream does not say
};

// Parses a stream's text; on a malformed line returns nothing and says where in `error`.
std::optional<RegisterStream> parse_register_stream(std::string_view text, std::string* error);
// Reads a file, plain or gzip-compressed, and parses it.
std::optional<RegisterStream> load_register_stream(const std::filesystem::path& path,
                                                   std::string* error);

// Renders `samples` samples of the stream from a freshly reset chip, handing them to `take`
// a piece at a time (so a caller can write them out as they come).
void render_register_stream(const RegisterStream& stream, uint64_t samples,
                            const std::function<void(std::span<const int16_t>)>& take);
std::vector<int16_t> render_register_stream(const RegisterStream& stream, uint64_t samples);

}  // namespace tools
