// Drawing the program's icon: the logo through the rasterizer, the Q's box of its dots scaled
// into the icon's square by the area each icon dot covers.
#include "tools/icon/program_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "data/screen_images.hpp"
#include "platform/vga/vga_palette.hpp"
#include "platform/vga/vga_picture.hpp"

namespace program_icon {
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

}  // namespace

std::vector<uint8_t> draw_icon(int size) {
  const QDots q = logo_q();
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
      for (int c = 0; c < 3; ++c)
        *out++ = static_cast<uint8_t>(std::lround(sum[c] / (span * span)));
    }
  }
  return rgb;
}

// One path a colour; black, the background, is one rectangle under them.
std::string draw_svg() {
  const QDots q = logo_q();
  struct Run {
    int x, y, width, height;
  };
  std::map<uint8_t, std::vector<Run>> runs;  // by palette index
  // The runs still growing downwards, by (x, width, colour): those of the row above, and
  // those of this row.
  std::map<std::tuple<int, int, uint8_t>, std::size_t> open, still_open;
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

}  // namespace program_icon
