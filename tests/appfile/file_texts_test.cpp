// The stored texts of the application file: both question templates and the trailer, byte
// for byte, and the header's layout as it is stored, before the version is filled in.
#include <gtest/gtest.h>

#include <string>

#include "appfile/file_header.hpp"
#include "appfile/file_trailer.hpp"
#include "appfile/question_templates.hpp"
#include "tests/appfile/expected_file.hpp"

namespace {

using appfile_expected::bytes_of;
using appfile_expected::prefixes;

// Each prefix, then 0x01, for the given range of questions, then 0x00.
std::string expected_template(std::size_t first, std::size_t count) {
  std::string bytes;
  for (std::size_t i = first; i < first + count; ++i) bytes += std::string(prefixes[i]) + '\x01';
  return bytes + '\0';
}

TEST(AppfileTexts, TemplatesHoldEveryPrefixFollowedByItsAnswerMark) {
  EXPECT_EQ(bytes_of(general_template), expected_template(0, 11));
  EXPECT_EQ(bytes_of(artist_template), expected_template(11, 10));
  // The layout puts every answer at column 50 and no 0x02 in either template.
  for (const std::string_view prefix : prefixes) EXPECT_EQ(prefix.size(), 50u) << prefix;
  EXPECT_EQ(bytes_of(general_template).find('\x02'), std::string::npos);
  EXPECT_EQ(bytes_of(artist_template).find('\x02'), std::string::npos);
}

TEST(AppfileTexts, TrailerIsItsNineLinesWithTheSettings) {
  const std::string trailer = bytes_of(file_trailer);
  EXPECT_EQ(trailer, appfile_expected::trailer());
  // 318 bytes of its own plus settings of 20, 17 and 17 characters.
  EXPECT_EQ(trailer.size(), 372u);
  EXPECT_EQ(trailer.back(), email_address_setting.back());
}

TEST(AppfileTexts, StoredHeaderHasItsLayoutAndAVersionFieldOfFourBytes) {
  const std::string header = bytes_of(stored_file_header);
  const std::string version = header.substr(file_header_version_offset, 4);
  // The stored header keeps its placeholder whatever runs came before: each run patches a
  // copy of it.
  EXPECT_EQ(version, "xxxx");
  appfile_expected::expect_header(header, version);
}

}  // namespace
