// 16-bit mono PCM WAV files: written as the samples come (the sizes are filled in at the
// end), written whole, and read back, plain or gzip-compressed, for reference renders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// RIFF sizes are 32 bits: the most samples one file holds beside its 36 bytes of header.
constexpr uint64_t wav_max_samples = (UINT32_MAX - 36) / 2;

class WavWriter {
 public:
  // Check ok() after opening; on a failed write the later writes do nothing.
  WavWriter(const std::filesystem::path& path, uint32_t rate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool ok() const { return file_ && !failed_; }
  void write(std::span<const int16_t> samples);
  // Fills in the sizes and closes the file; false if anything failed on the way.
  bool finish();

 private:
  std::FILE* file_ = nullptr;
  uint32_t rate_;
  uint64_t samples_ = 0;
  bool failed_ = false;
};

bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples, uint32_t rate);

struct WavData {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};
// Reads a 16-bit mono PCM file, plain or gzip-compressed; anything else gives nothing and
// the reason in `error`.
std::optional<WavData> read_wav(const std::filesystem::path& path, std::string* error);

}  // namespace tools
