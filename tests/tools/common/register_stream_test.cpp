// Reading register-write streams and WAV files: the forms the reference streams use, the
// malformed lines that must be refused with their line number, and WAV round trips, whole,
// streamed and gzip-compressed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <span>
#include <vector>

#include "tests/support/read_file.hpp"
#include "tools/common/register_stream.hpp"
#include "tools/common/wav_file.hpp"

namespace {

TEST(RegisterStream, ReadsWritesCommentsAndLength) {
  const char* text =
      "# a stream\n"
      "# samples: 1234\n"
      "0 01 20\n"
      "\n"
      "0\t0xB0\t0x32   # key on\n"
      "  17 a0 FF";  // the last line needs no newline
  std::string error;
  auto s = tools::parse_register_stream(text, &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->samples, 1234u);
  ASSERT_EQ(s->writes.size(), 3u);
  EXPECT_EQ(s->writes[1].sample, 0u);
  EXPECT_EQ(s->writes[1].reg, 0xB0);
  EXPECT_EQ(s->writes[1].value, 0x32);
  EXPECT_EQ(s->writes[2].sample, 17u);
  EXPECT_EQ(s->writes[2].reg, 0xA0);
  EXPECT_EQ(s->writes[2].value, 0xFF);

  EXPECT_EQ(tools::parse_register_stream("0 01 20\r\n", nullptr)->samples, 596'592u);  // 12 s
}

TEST(RegisterStream, RefusesMalformedLines) {
  struct Case {
    const char* text;
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      {"0 01 20\n5 01\n", "line 2: expected SAMPLE REG VAL"},
      {"0 01 20 30\n", "line 1: expected SAMPLE REG VAL"},
      {"x 01 20\n", "line 1: bad sample number"},
      {"-1 01 20\n", "line 1: bad sample number"},
      {"0 1FF 20\n", "line 1: bad register"},
      {"0 0x 20\n", "line 1: bad register"},
      {"0 01 g0\n", "line 1: bad value"},
      {"9 01 20\n\n# later\n3 01 20\n", "line 4: sample numbers go backwards"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(tools::parse_register_stream(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

using test_support::read_file;

TEST(WavFile, RoundTripAndRefusals) {
  auto dir = std::filesystem::temp_directory_path();
  auto path = dir / ("quarn-wav-test-" + std::to_string(::getpid()) + ".wav");
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  ASSERT_TRUE(tools::write_wav(path, samples, 49716));
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 2 * samples.size());
  std::string error;
  auto back = tools::read_wav(path, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->rate, 49716u);
  EXPECT_EQ(back->samples, samples);

  std::string bytes = read_file(path);

  // Written piece by piece as a render streams it: the same file.
  {
    tools::WavWriter out(path, 49716);
    ASSERT_TRUE(out.ok());
    out.write(std::span(samples).first(2));
    out.write({});
    out.write(std::span(samples).subspan(2));
    ASSERT_TRUE(out.finish());
  }
  EXPECT_EQ(read_file(path), bytes);

  // A gzip-compressed file reads as the plain one.
  auto gz_path = path;
  gz_path += ".gz";
  gzFile gz = gzopen(gz_path.c_str(), "wb");
  ASSERT_TRUE(gz);
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
  back = tools::read_wav(gz_path, &error);
  std::filesystem::remove(gz_path);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->samples, samples);

  // Stereo is refused; so is a file that is no WAV at all.
  bytes[22] = 2;  // channels
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_FALSE(tools::read_wav(path, &error));
  EXPECT_NE(error.find("not 16-bit mono PCM"), std::string::npos) << error;
  std::ofstream(path, std::ios::binary) << "hello";
  EXPECT_FALSE(tools::read_wav(path, &error));
  std::filesystem::remove(path);
}

}  // namespace
