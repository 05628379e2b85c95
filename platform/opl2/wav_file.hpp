// 16-bit mono PCM WAV files: writing our renders and reading reference renders back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace opl2 {

bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples,
               uint32_t rate);

struct WavData {
  uint32_t rate = 0;
  std::vector<int16_t> samples;
};
// Reads a 16-bit mono PCM file; anything else gives nothing and the reason in `error`.
std::optional<WavData> read_wav(const std::filesystem::path& path, std::string* error);

}  // namespace opl2
