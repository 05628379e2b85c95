// Streams of chip register writes stamped with sample numbers, as text ("SAMPLE REG VAL"
// lines, '#' comments, an optional "# samples: N" length), and their render by our chip.
// Used by the render tools and the accuracy tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace opl2 {

struct StampedWrite {
  uint64_t sample;  // applied before this sample is produced
  uint8_t reg;
  uint8_t value;
};

struct RegisterStream {
  std::vector<StampedWrite> writes;  // in order of application
  uint64_t samples = 596'592;        // intended length; 12 s where the stream does not say
};

// Reads a stream; on a malformed line returns nothing and says where in `error`.
std::optional<RegisterStream> read_register_stream(std::istream& in, std::string* error);
std::optional<RegisterStream> load_register_stream(const std::filesystem::path& path,
                                                   std::string* error);

// Renders `samples` samples of the stream from a freshly reset chip.
std::vector<int16_t> render_register_stream(const RegisterStream& stream, uint64_t samples);

}  // namespace opl2
