// Reading register-write streams from text and rendering them sample by sample on our chip,
// with every write applied before the sample it is stamped with.
#include "platform/opl2/register_stream.hpp"

#include <fstream>
#include <sstream>

#include "platform/opl2/opl2.hpp"

namespace opl2 {
namespace {

// Turns text lines into a list of stamped register writes, then plays that list into a chip to
// produce samples. Each line is cut at '#', split into fields and checked by two strict parsers
// that leave their output untouched on failure; the first bad line abandons the whole stream.
// Reading keeps the stamps from decreasing, and rendering relies on that order to walk the list
// just once.
bool parse_hex_byte(const std::string& text, uint8_t& out) {
  std::string digits = text;
  // A lone "0x" keeps its prefix and then fails on the 'x', so at least one digit is required.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits = digits.substr(2);
  if (digits.empty() || digits.size() > 2) return false;
  unsigned v = 0;
  for (char ch : digits) {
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

bool parse_decimal(const std::string& text, uint64_t& out) {
  // Eighteen digits stay below 10^18, so the sum cannot overflow 64 bits.
  if (text.empty() || text.size() > 18) return false;
  uint64_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<RegisterStream> read_register_stream(std::istream& in, std::string* error) {
  RegisterStream stream;
  std::string line;
  int line_number = 0;
  auto fail = [&](const std::string& why) -> std::optional<RegisterStream> {
    if (error) *error = "line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++line_number;
    std::string::size_type hash = line.find('#');
    if (hash != std::string::npos) {
      std::istringstream comment(line.substr(hash + 1));
      std::string word;
      uint64_t n;
      // A length that does not parse is ignored like any other comment; if several are valid, the
      // last one wins.
      if (comment >> word && word == "samples:" && comment >> word && parse_decimal(word, n))
        stream.samples = n;
      line.resize(hash);
    }
    std::istringstream fields(line);
    std::string sample_text, reg_text, value_text, extra;
    if (!(fields >> sample_text)) continue;  // blank or comment only
    StampedWrite w{};
    // The attempt to read a fourth field must fail, so trailing text makes the line malformed.
    if (!(fields >> reg_text >> value_text) || (fields >> extra))
      return fail("expected SAMPLE REG VAL");
    if (!parse_decimal(sample_text, w.sample)) return fail("bad sample number");
    if (!parse_hex_byte(reg_text, w.reg)) return fail("bad register");
    if (!parse_hex_byte(value_text, w.value)) return fail("bad value");
    // Equal stamps are allowed and keep their order in the text.
    if (!stream.writes.empty() && w.sample < stream.writes.back().sample)
      return fail("sample numbers go backwards");
    stream.writes.push_back(w);
  }
  return stream;
}

std::optional<RegisterStream> load_register_stream(const std::filesystem::path& path,
                                                   std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot open it";
    return std::nullopt;
  }
  return read_register_stream(in, error);
}

std::vector<int16_t> render_register_stream(const RegisterStream& stream, uint64_t samples) {
  std::vector<int16_t> out(samples);
  Opl2 chip;
  std::size_t next = 0;
  uint64_t done = 0;
  while (done < samples) {
    // Applying all due writes first leaves the next stamp above `done`, so each pass makes
    // progress. With stamps 0, 0 and 100 and 150 samples, two writes precede a run of 100 and the
    // third precedes a run of 50. Writes stamped at or past `samples` are never applied.
    while (next < stream.writes.size() && stream.writes[next].sample <= done) {
      chip.write(stream.writes[next].reg, stream.writes[next].value);
      ++next;
    }
    uint64_t until = next < stream.writes.size() ? std::min(samples, stream.writes[next].sample)
                                                 : samples;
    chip.generate(out.data() + done, until - done);
    done = until;
  }
  return out;
}

}  // namespace opl2
