// The RIFF layout of a 16-bit mono WAV file: "fmt " then "data", little-endian throughout.
#include "platform/opl2/wav_file.hpp"

#include <fstream>
#include <iterator>

namespace opl2 {
namespace {

// Builds a WAV image in memory and writes it in one go, or loads a whole file and walks its chunks
// to get the samples back. The byte helpers fix the order by shifting, low byte first, so the
// result does not depend on the host's byte order. The getters check no bounds; the reader must
// establish that the bytes exist before calling them.
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
uint32_t get16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
}
uint32_t get32(const std::vector<uint8_t>& b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

}  // namespace

bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples,
               uint32_t rate) {
  uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::vector<uint8_t> b;
  b.reserve(44 + data_bytes);
  for (char c : std::string_view("RIFF")) b.push_back(static_cast<uint8_t>(c));
  // Counts what follows this field: 4 bytes of "WAVE", 24 of format chunk and 8 of data header,
  // then the samples.
  put32(b, 36 + data_bytes);
  for (char c : std::string_view("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
  put32(b, 16);
  put16(b, 1);         // PCM
  put16(b, 1);         // mono
  put32(b, rate);
  put32(b, rate * 2);  // bytes per second
  put16(b, 2);         // bytes per frame
  put16(b, 16);        // bits per sample
  for (char c : std::string_view("data")) b.push_back(static_cast<uint8_t>(c));
  put32(b, data_bytes);
  for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  // Flushing pushes out buffered bytes so that a late write error is seen; a failed open also ends
  // up here as false.
  return static_cast<bool>(out.flush());
}

std::optional<WavData> read_wav(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<WavData> {
    if (error) *error = path.string() + ": " + why;
    return std::nullopt;
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open");
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
    return fail("not a RIFF WAVE file");
  WavData wav;
  bool have_format = false;
  // The loop condition guarantees a complete 8-byte chunk header; unknown chunks are stepped over.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
    uint32_t size = get32(b, at + 4);
    std::size_t body = at + 8;
    // A chunk claiming more than the file holds is cut to what is there: 1000 bytes declared with
    // 600 left gives 300 samples.
    if (body + size > b.size()) size = static_cast<uint32_t>(b.size() - body);
    // Testing the size after the cut keeps the reads up to offset 15 inside the buffer.
    if (id == "fmt " && size >= 16) {
      if (get16(b, body) != 1 || get16(b, body + 2) != 1 || get16(b, body + 14) != 16)
        return fail("not 16-bit mono PCM");
      wav.rate = get32(b, body + 4);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return fail("data before format");
      // An odd last byte is dropped.
      wav.samples.resize(size / 2);
      for (std::size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<int16_t>(get16(b, body + 2 * i));
      return wav;
    }
    // RIFF pads odd chunks to an even length, so a 5-byte body advances by 6.
    at = body + size + (size & 1);
  }
  return fail("no data chunk");
}

}  // namespace opl2
