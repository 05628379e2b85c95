// window-icon OUT.png|OUT.svg|OUT.cpp [--size N]: the program's icon, drawn from the logo as the
// rasterizer shows it: its "Q" on black, square dots. A PNG of N x N for the desktop, the
// scalable icon as SVG, or the C++ source of the pixels the window sets as its own icon.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "data/screen_images.hpp"
#include "platform/vga/vga_palette.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/common/command_line.hpp"
#include "tools/images/png_file.hpp"

namespace {

// The "Q" of the logo: cell columns 14-24, from the lower half of row 0 (its top edge) to
// the upper half of row 9 (its foot).
constexpr int q_left = 14 * pc::vga_cell_width, q_width = 11 * pc::vga_cell_width;
constexpr int q_top = pc::vga_cell_height / 2, q_height = 9 * pc::vga_cell_height;

// Every form of the icon is the same square of 256 units with the Q in its middle at one and
// a half units a dot; a PNG of N dots covers 256 / N units with each of its dots.
constexpr double icon_units = 256, units_a_dot = 1.5;
constexpr double q_left_unit = (icon_units - q_width * units_a_dot) / 2;
constexpr double q_top_unit = (icon_units - q_height * units_a_dot) / 2;

using QDots = std::vector<uint8_t>;  // palette indices, q_width x q_height, row by row

QDots logo_q() {
  pc::Frame frame;
  std::memcpy(frame.cells.data(), logo_image.data(), logo_image.size());
  frame.cursor_shape = 0x0800;  // hidden
  pc::VgaPicture picture{};
  pc::draw_vga_picture(frame, picture);
  QDots q(q_width * q_height);
  for (int y = 0; y < q_height; ++y)
    for (int x = 0; x < q_width; ++x)
      q[y * q_width + x] = picture[(q_top + y) * pc::vga_picture_width + q_left + x];
  return q;
}

// How much of the span [from, to) lies in dot i, which spans [i, i + 1).
double overlap(double from, double to, int i) {
  return std::max(0.0, std::min(to, i + 1.0) - std::max(from, static_cast<double>(i)));
}

// The icon at `size` x `size` dots, 8-bit RGB: each dot the mean of the Q's dots it covers,
// weighted by how much of each it covers (black around the Q). One rule for every size:
// small icons blend the stippled shading as the eye does from afar.
std::vector<uint8_t> draw_icon(const QDots& q, int size) {
  const double span = icon_units / size / units_a_dot;  // Q dots across one icon dot
  std::vector<uint8_t> rgb(3 * static_cast<std::size_t>(size) * size);
  uint8_t* out = rgb.data();
  for (int iy = 0; iy < size; ++iy) {
    const double top = (iy * icon_units / size - q_top_unit) / units_a_dot, bottom = top + span;
    const int first_y = std::max(0, static_cast<int>(std::floor(top)));
    const int end_y = std::min(q_height, static_cast<int>(std::ceil(bottom)));
    for (int ix = 0; ix < size; ++ix) {
      const double left = (ix * icon_units / size - q_left_unit) / units_a_dot, right = left + span;
      const int first_x = std::max(0, static_cast<int>(std::floor(left)));
      const int end_x = std::min(q_width, static_cast<int>(std::ceil(right)));
      double sum[3] = {0, 0, 0};
      for (int y = first_y; y < end_y; ++y) {
        for (int x = first_x; x < end_x; ++x) {
          const double cover = overlap(top, bottom, y) * overlap(left, right, x);
          const uint32_t colour = pc::vga_palette[q[y * q_width + x]];
          for (int c = 0; c < 3; ++c) sum[c] += cover * ((colour >> (16 - 8 * c)) & 0xFF);
        }
      }
      for (int c = 0; c < 3; ++c) *out++ = static_cast<uint8_t>(std::lround(sum[c] / (span * span)));
    }
  }
  return rgb;
}

// The scalable icon: the Q's dots as rectangles, a run of dots of one colour in a row each,
// runs that repeat in the rows below merged into one; one path a colour.
std::string draw_svg(const QDots& q) {
  struct Run {
    int x, y, width, height;
  };
  std::map<uint8_t, std::vector<Run>> runs;  // by palette index
  std::map<std::tuple<int, int, uint8_t>, std::size_t> open,
      still_open;  // (x, width, colour) -> run
  for (int y = 0; y < q_height; ++y) {
    still_open.clear();
    for (int x = 0; x < q_width;) {
      const uint8_t colour = q[y * q_width + x];
      int end = x + 1;
      while (end < q_width && q[y * q_width + end] == colour) ++end;
      if (colour != 0) {  // black is the background
        const auto key = std::make_tuple(x, end - x, colour);
        const auto above = open.find(key);
        if (above != open.end()) {
          ++runs[colour][above->second].height;
          still_open[key] = above->second;
        } else {
          runs[colour].push_back({x, y, end - x, 1});
          still_open[key] = runs[colour].size() - 1;
        }
      }
      x = end;
    }
    open.swap(still_open);
  }
  char number[64];
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n"
      "<title>Quarn Application Generator</title>\n"
      "<!-- Made by tools/window-icon: the Q of the logo, one rectangle a run of its dots. -->\n"
      "<rect width=\"256\" height=\"256\" fill=\"#000000\"/>\n";
  std::snprintf(number, sizeof number, "<g transform=\"translate(%g %g) scale(%g)\">\n",
                q_left_unit, q_top_unit, units_a_dot);
  svg += number;
  for (const auto& [colour, list] : runs) {
    std::snprintf(number, sizeof number, "<path fill=\"#%06X\" d=\"", pc::vga_palette[colour]);
    svg += number;
    for (const Run& r : list) {
      std::snprintf(number, sizeof number, "M%d %dh%dv%dh-%dz", r.x, r.y, r.width, r.height,
                    r.width);
      svg += number;
    }
    svg += "\"/>\n";
  }
  return svg + "</g>\n</svg>\n";
}

// The window's icon as C++: 0xAARRGGBB a dot, row by row, for platform/window/window_icon.hpp.
std::string window_source(const std::vector<uint8_t>& rgb, int size) {
  std::string source =
      "// The program's icon for its window, made at build time by tools/window-icon from\n"
      "// the logo (the same picture as the icons installed for the desktop entry).\n"
      "#include \"platform/window/window_icon.hpp\"\n\n";
  char text[96];
  std::snprintf(text, sizeof text, "static_assert(pc::window::window_icon_size == %d);\n\n", size);
  source += text;
  source +=
      "const std::array<uint32_t, pc::window::window_icon_size * pc::window::window_icon_size>\n"
      "    pc::window::window_icon_pixels = {\n";
  const std::size_t dots = static_cast<std::size_t>(size) * size;
  for (std::size_t i = 0; i < dots; ++i) {
    std::snprintf(text, sizeof text, "%s0xFF%02X%02X%02X,%s", i % 8 == 0 ? "        " : " ",
                  rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2],
                  i % 8 == 7 || i + 1 == dots ? "\n" : "");
    source += text;
  }
  return source + "};\n";
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

const tools::CommandLineSyntax syntax = {
    .tool = "window-icon",
    .usage = "usage: window-icon OUT.png|OUT.svg|OUT.cpp [--size N]\n",
    .help =
        "  draws the program's icon, the Q of the logo on black: a PNG of N x N dots\n"
        "  (default 256), the scalable icon (SVG), or the C++ source of the window's icon\n"
        "  of N x N dots\n",
    .options = {{.name = "--size",
                 .value = "N",
                 .number = tools::NumberRange{.lowest = 16, .highest = 1024, .whole = true}}},
    .arguments = {"OUT"},
    .required_arguments = 1,
};

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const char* out = line.argument(0);
  const int size = static_cast<int>(line.number("--size", 256));
  const QDots q = logo_q();
  bool written = false;
  if (ends_with(out, ".png")) {
    written = tool_images::write_rgb_png(out, draw_icon(q, size), size, size);
  } else if (ends_with(out, ".svg")) {
    if (line.has("--size"))
      return tools::refuse_command_line(syntax, "--size is for the PNG and C++ forms");
    written = write_text(out, draw_svg(q));
  } else if (ends_with(out, ".cpp")) {
    written = write_text(out, window_source(draw_icon(q, size), size));
  } else {
    return tools::refuse_command_line(syntax, "OUT must end in .png, .svg or .cpp");
  }
  if (!written) {
    std::fprintf(stderr, "window-icon: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
