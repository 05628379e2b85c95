// Build-time generator: reads a gzip-compressed PSF1 font of 256 glyphs, 8 x 16 in CP437
// order, and writes the C++ source of `pc::vga_font`, so that the program needs no font file
// when it runs.
//   psf_font_to_cpp FONT.psf.gz OUT.cpp
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf_font_to_cpp FONT.psf.gz OUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "psf_font_to_cpp: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> font(4 + 256 * 16);
  const int got = gzread(in, font.data(), static_cast<unsigned>(font.size()));
  gzclose(in);
  // PSF1: magic 0x36 0x04, a mode byte (bit 0 set means 512 glyphs), the glyph height.
  if (got != static_cast<int>(font.size()) || font[0] != 0x36 || font[1] != 0x04 || font[3] != 16) {
    std::fprintf(stderr, "psf_font_to_cpp: %s is not a PSF1 font of 8 x 16 glyphs\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated at build time from " << argv[1] << " by psf_font_to_cpp; do not edit.\n"
      << "#include \"platform/vga/vga_font.hpp\"\n\nnamespace pc {\n\n"
      << "const std::array<VgaGlyph, 256> vga_font = {{\n";
  char text[8];
  for (int glyph = 0; glyph < 256; ++glyph) {
    out << "    {";
    for (int line = 0; line < 16; ++line) {
      std::snprintf(text, sizeof text, "0x%02X", font[4 + glyph * 16 + line]);
      out << text << (line < 15 ? ", " : "");
    }
    out << "},\n";
  }
  out << "}};\n\n}  // namespace pc\n";
  return out.good() ? 0 : 1;
}
