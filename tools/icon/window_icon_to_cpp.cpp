// Build-time generator: writes the program's icon at SIZE x SIZE dots as the C++ source of
// `pc::window::window_icon_pixels` (platform/window/window_icon.hpp), which the window sets as
// its own icon; so the window needs neither the logo nor the rasterizer's tools to have it.
//   window_icon_to_cpp OUT.cpp SIZE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tools/icon/program_icon.hpp"

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[2]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: window_icon_to_cpp OUT.cpp SIZE (16 to 1024)\n");
    return 2;
  }
  const std::vector<uint8_t> rgb = program_icon::draw_icon(size);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by window_icon_to_cpp (tools/icon/); do not edit.\n"
         "#include \"platform/window/window_icon.hpp\"\n\n"
         "static_assert(pc::window::window_icon_size == "
      << size
      << ");\n\n"
         "const std::array<uint32_t, pc::window::window_icon_size * pc::window::window_icon_size>\n"
         "    pc::window::window_icon_pixels = {\n";
  const std::size_t dots = static_cast<std::size_t>(size) * size;
  char text[32];
  for (std::size_t i = 0; i < dots; ++i) {
    std::snprintf(text, sizeof text, "%s0xFF%02X%02X%02X,", i % 8 == 0 ? "        " : " ",
                  rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    out << text << (i % 8 == 7 || i + 1 == dots ? "\n" : "");
  }
  out << "};\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "window_icon_to_cpp: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
