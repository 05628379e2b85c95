// opl2-render IN.txt OUT.wav [--samples N]: renders a stream of stamped chip register writes
// (plain or gzip-compressed) on our YM3812 emulation into a 16-bit mono WAV at the chip's
// rate of 49,716 Hz, written as it is rendered.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/opl2/opl2.hpp"
#include "tools/common/register_stream.hpp"
#include "tools/common/wav_file.hpp"

int main(int argc, char** argv) {
  const char* in_path = nullptr;
  const char* out_path = nullptr;
  long long samples = -1;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--samples" && i + 1 < argc) {
      char* end = nullptr;
      samples = std::strtoll(argv[++i], &end, 10);
      if (*end != '\0' || samples < 0) {
        std::fprintf(stderr, "opl2-render: bad sample count '%s'\n", argv[i]);
        return 2;
      }
    } else if (!in_path) {
      in_path = argv[i];
    } else if (!out_path) {
      out_path = argv[i];
    } else {
      in_path = nullptr;
      break;
    }
  }
  if (!in_path || !out_path) {
    std::fprintf(stderr, "usage: opl2-render IN.txt OUT.wav [--samples N]\n");
    return 2;
  }
  std::string error;
  auto stream = tools::load_register_stream(in_path, &error);
  if (!stream) {
    std::fprintf(stderr, "opl2-render: %s: %s\n", in_path, error.c_str());
    return 1;
  }
  uint64_t count = samples >= 0 ? static_cast<uint64_t>(samples) : stream->samples;
  tools::WavWriter out(out_path, opl2::sample_rate);
  tools::render_register_stream(*stream, count,
                                [&out](std::span<const int16_t> samples) { out.write(samples); });
  if (!out.finish()) {
    std::fprintf(stderr, "opl2-render: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}
