// Reading register-write streams from text, field by field in one pass over the bytes, and
// rendering them on our chip with every write applied before the sample it is stamped with.
#include "tools/common/register_stream.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "platform/opl2/opl2.hpp"

namespace tools {
namespace {

// Counting '\r' as blank lets lines ending in CR LF parse like those ending in LF.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated field of `line` from `at`, or an empty view at its end.
std::string_view next_field(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  // `at` is moved past the field, so repeated calls with the same variable walk the line. At the
  // end, start equals the size and substr gives an empty view.
  std::size_t start = at;
  while (at < line.size() && !is_blank(line[at])) ++at;
  return line.substr(start, at - start);
}

bool parse_hex_byte(std::string_view text, uint8_t& out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 2) return false;
  unsigned v = 0;
  for (char ch : text) {
    int d = (ch >= '0' && ch <= '9')   ? ch - '0'
            : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
            : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                       : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  out = static_cast<uint8_t>(v);
  return true;
}

bool parse_decimal(std::string_view text, uint64_t& out) {
  if (text.empty() || text.size() > 18) return false;  // 18 digits cannot overflow
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  // `out` is written only on success; a failed call leaves the caller's variable as it was.
  out = v;
  return true;
}

}  // namespace

std::optional<RegisterStream> parse_register_stream(std::string_view text, std::string* error) {
  RegisterStream stream;
  int line_number = 0;
  // Captures line_number by reference, so the message names the line being read at the time of
  // failure. `error` may be null.
  auto fail = [&](const char* why) -> std::optional<RegisterStream> {
    if (error) *error = "line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    ++line_number;
    // The last line may lack a newline: find then gives npos, and the clamp makes the line run to
    // the end. The clamp on removal likewise stops at the end of the text.
    std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));

    std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) {
      std::string_view comment = line.substr(hash + 1);
      std::size_t at = 0;
      // Left unset if parse_decimal fails, and read only after it succeeded. "# samples: 1000"
      // sets the length; "# samples:1000" is a single field and stays an ordinary comment, without
      // an error. If several lines set it, the last counts.
      uint64_t n;
      if (next_field(comment, at) == "samples:" && parse_decimal(next_field(comment, at), n))
        stream.samples = n;
      line = line.substr(0, hash);
    }
    std::size_t at = 0;
    std::string_view sample_text = next_field(line, at);
    if (sample_text.empty()) continue;  // blank or comment only
    // Separate declarators are evaluated in order, so the register is read before the value. If
    // the register is missing, the value is empty too, and one test below covers both.
    std::string_view reg_text = next_field(line, at), value_text = next_field(line, at);
    if (value_text.empty() || !next_field(line, at).empty()) return fail("expected SAMPLE REG VAL");
    StampedWrite w{};
    if (!parse_decimal(sample_text, w.sample)) return fail("bad sample number");
    if (!parse_hex_byte(reg_text, w.reg)) return fail("bad register");
    if (!parse_hex_byte(value_text, w.value)) return fail("bad value");
    // Equal sample numbers are allowed and keep their order in the text. Rendering relies on this
    // order, as it stops at the first write beyond the current buffer.
    if (!stream.writes.empty() && w.sample < stream.writes.back().sample)
      return fail("sample numbers go backwards");
    stream.writes.push_back(w);
  }
  return stream;
}

std::optional<RegisterStream> load_register_stream(const std::filesystem::path& path,
                                                   std::string* error) {
  // zlib reads a file that is not gzip-compressed as it is.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    if (error) *error = "cannot open it";
    return std::nullopt;
  }
  std::string text;
  std::array<char, 1 << 16> buffer;
  int got;
  while ((got = gzread(in, buffer.data(), buffer.size())) > 0)
    text.append(buffer.data(), static_cast<std::size_t>(got));
  bool failed = got < 0;
  gzclose(in);
  if (failed) {
    if (error) *error = "cannot read it";
    return std::nullopt;
  }
  return parse_register_stream(text, error);
}

void render_register_stream(const RegisterStream& stream, uint64_t samples,
                            const std::function<void(std::span<const int16_t>)>& take) {
  opl2::Opl2 chip;
  std::array<int16_t, 4096> buffer;
  std::size_t next = 0;
  uint64_t done = 0;
  while (done < samples) {
    // The chip is told each buffer's writes ahead, with their samples, as the sound card does,
    // and those of the sample after it (a feedback change can act a sample early).
    uint64_t until = std::min(samples, done + buffer.size());
    for (; next < stream.writes.size() && stream.writes[next].sample <= until; ++next)
      chip.write_at(stream.writes[next].sample, stream.writes[next].reg, stream.writes[next].value);
    std::size_t n = static_cast<std::size_t>(until - done);
    chip.generate(buffer.data(), n);
    take(std::span<const int16_t>(buffer.data(), n));
    done = until;
  }
}

std::vector<int16_t> render_register_stream(const RegisterStream& stream, uint64_t samples) {
  std::vector<int16_t> out;
  out.reserve(samples);
  render_register_stream(stream, samples, [&out](std::span<const int16_t> s) {
    out.insert(out.end(), s.begin(), s.end());
  });
  return out;
}

}  // namespace tools
