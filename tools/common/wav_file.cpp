// The RIFF layout of a 16-bit mono WAV file: "fmt " then "data", little-endian throughout.
#include "tools/common/wav_file.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace tools {
namespace {

// Stores the low byte first whatever the host's byte order: 0x1234 becomes 34 12. Bits above the
// 16th are dropped.
void put16(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b + 2, v >> 16);
}
// Goes through uint8_t because char may be signed, and a byte of 0xFF would otherwise spread ones
// over the upper bits. The caller makes sure that at + 1 is inside the string.
uint32_t get16(const std::string& b, std::size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t get32(const std::string& b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

// 12 bytes of RIFF and WAVE, 24 of the "fmt " chunk and 8 that open the "data" chunk.
constexpr std::size_t header_size = 44;

std::array<uint8_t, header_size> header(uint32_t rate, uint32_t data_bytes) {
  std::array<uint8_t, header_size> h{};
  auto text = [&h](std::size_t at, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) h[at + i] = static_cast<uint8_t>(s[i]);
  };
  text(0, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes: 44 - 8 = 36, plus the samples.
  put32(&h[4], 36 + data_bytes);
  text(8, "WAVEfmt ");
  put32(&h[16], 16);
  put16(&h[20], 1);  // PCM
  put16(&h[22], 1);  // mono
  put32(&h[24], rate);
  put32(&h[28], rate * 2);  // bytes per second
  put16(&h[32], 2);         // bytes per frame
  put16(&h[34], 16);        // bits per sample
  text(36, "data");
  put32(&h[40], data_bytes);
  return h;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, uint32_t rate)
    : file_(std::fopen(path.c_str(), "wb")), rate_(rate) {
  if (!file_) return;
  auto h = header(rate, 0);  // the sizes are filled in by finish()
  failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
}

WavWriter::~WavWriter() {
  // Reached with an open file only if finish() was not called; the header then still gives a data
  // size of 0.
  if (file_) std::fclose(file_);
}

void WavWriter::write(std::span<const int16_t> samples) {
  if (!ok()) return;
  samples_ += samples.size();
  std::array<uint8_t, 8192> bytes;
  while (!samples.empty()) {
    // The buffer takes 4096 samples at a time, so a span of 10000 goes out as 4096, 4096 and 1808.
    std::size_t n = std::min(samples.size(), bytes.size() / 2);
    for (std::size_t i = 0; i < n; ++i) put16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 2, n, file_) != n) failed_ = true;
    samples = samples.subspan(n);
  }
}

bool WavWriter::finish() {
  // Also the answer to a second call, since the first one clears file_.
  if (!file_) return false;
  // A render too long for the RIFF sizes is refused rather than wrapped.
  if (samples_ > wav_max_samples) failed_ = true;
  if (!failed_) {
    // The limit above keeps the doubled count, and the 36 added to it in header(), within 32 bits.
    auto h = header(rate_, static_cast<uint32_t>(samples_ * 2));
    // The header has a fixed length, so writing it again from the start replaces the first one and
    // leaves the samples alone.
    failed_ = std::fseek(file_, 0, SEEK_SET) != 0 ||
              std::fwrite(h.data(), 1, h.size(), file_) != h.size();
  }
  // Closing flushes what is still buffered, so a full disk may show only here. With |= the file is
  // closed even after an earlier failure.
  failed_ |= std::fclose(file_) != 0;
  file_ = nullptr;
  return !failed_;
}

bool write_wav(const std::filesystem::path& path, std::span<const int16_t> samples, uint32_t rate) {
  WavWriter out(path, rate);
  // Needs no check of its own: if opening failed, this does nothing and finish() gives false.
  out.write(samples);
  return out.finish();
}

std::optional<WavData> read_wav(const std::filesystem::path& path, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<WavData> {
    if (error) *error = path.string() + ": " + why;
    return std::nullopt;
  };
  // zlib reads a file that is not gzip-compressed as it is.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return fail("cannot open");
  std::string b;
  std::array<char, 1 << 16> buffer;
  int got;
  while ((got = gzread(in, buffer.data(), buffer.size())) > 0)
    b.append(buffer.data(), static_cast<std::size_t>(got));
  gzclose(in);
  if (got < 0) return fail("cannot read");
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    return fail("not a RIFF WAVE file");
  WavData wav;
  bool have_format = false;
  // The bound keeps the 8 bytes of tag and size readable; fewer left over at the end are ignored.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::string_view id(b.data() + at, 4);
    uint32_t size = get32(b, at + 4);
    std::size_t body = at + 8;
    // A chunk that claims more than the file holds is cut to what is there, so a truncated file
    // still gives its samples and the reads below stay in bounds.
    if (body + size > b.size()) size = static_cast<uint32_t>(b.size() - body);
    if (id == "fmt " && size >= 16) {
      if (get16(b, body) != 1 || get16(b, body + 2) != 1 || get16(b, body + 14) != 16)
        return fail("not 16-bit mono PCM");
      wav.rate = get32(b, body + 4);
      have_format = true;
    } else if (id == "data") {
      if (!have_format) return fail("data before format");
      // An odd last byte is dropped: 7 bytes give 3 samples.
      wav.samples.resize(size / 2);
      for (std::size_t i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = static_cast<int16_t>(get16(b, body + 2 * i));
      return wav;
    }
    // Chunks start at even offsets, so an odd size is followed by a padding byte: a body of 5
    // bytes at 20 puts the next chunk at 26.
    at = body + size + (size & 1);
  }
  return fail("no data chunk");
}

}  // namespace tools
