// opl2-render IN.txt OUT.wav [--samples N]: renders a stream of stamped chip register writes
// (plain or gzip-compressed) on our YM3812 emulation into a 16-bit mono WAV at the chip's
// rate of 49,716 Hz, written as it is rendered.
#include <cstdio>
#include <span>
#include <string>

#include "platform/opl2/opl2.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/register_stream.hpp"
#include "tools/common/wav_file.hpp"

namespace {

// clang-format off
const tools::CommandLineSyntax syntax = {
    .tool = "opl2-render",
    .usage = "usage: opl2-render IN.txt OUT.wav [--samples N]\n",
    .help = "  renders N samples (default: the length IN.txt gives, else 12 s) of the register writes in\n"
            "  IN.txt, plain or gzip-compressed\n",
    .options = {{.name = "--samples", .value = "N",
                 .number = tools::NumberRange{.lowest = 0, .highest = tools::wav_max_samples, .whole = true}}},
    .arguments = {"IN.txt", "OUT.wav"},
    .required_arguments = 2,
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const char* in_path = line.argument(0);
  const char* out_path = line.argument(1);
  std::string error;
  auto stream = tools::load_register_stream(in_path, &error);
  if (!stream) {
    std::fprintf(stderr, "opl2-render: %s: %s\n", in_path, error.c_str());
    return 1;
  }
  const uint64_t count =
      line.has("--samples") ? static_cast<uint64_t>(line.number("--samples", 0)) : stream->samples;
  tools::WavWriter out(out_path, opl2::sample_rate);
  tools::render_register_stream(*stream, count,
                                [&out](std::span<const int16_t> samples) { out.write(samples); });
  if (!out.finish()) {
    std::fprintf(stderr, "opl2-render: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}
