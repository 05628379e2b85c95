// window_icon OUT.png: the program's icon for the desktop, drawn by the rasterizer from the
// logo: its "Q" (11 cells by 9 rows of block letters) at one and a half times, centred on
// black in a 256 x 256 square. Run at build time; the icon is installed with the program.
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/screen_images.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/png_file.hpp"

namespace {

constexpr int icon_size = 256;
// The "Q" of the logo: cell columns 14-24, from the lower half of row 0 (its top edge) to
// the upper half of row 9 (its foot).
constexpr int first_column = 14, columns = 11;
constexpr int top_dot = pc::vga_cell_height / 2, dot_rows = 9 * pc::vga_cell_height;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_icon OUT.png\n", stderr);
    return 2;
  }
  pc::Frame frame;
  std::memcpy(frame.cells.data(), logo_image.data(), logo_image.size());
  frame.cursor_shape = 0x0800;  // hidden
  pc::VgaPicture picture{};
  pc::draw_vga_picture(frame, picture);

  // Three icon dots for every two picture dots, each way, without smoothing: the icon keeps
  // the picture's own colours.
  const int width = columns * pc::vga_cell_width * 3 / 2, height = dot_rows * 3 / 2;
  const int left = (icon_size - width) / 2, top = (icon_size - height) / 2;
  std::vector<uint8_t> icon(icon_size * icon_size, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = first_column * pc::vga_cell_width + x * 2 / 3, py = top_dot + y * 2 / 3;
      icon[(top + y) * icon_size + left + x] = picture[py * pc::vga_picture_width + px];
    }
  }
  if (!tool_images::write_png(argv[1], icon, icon_size, icon_size)) {
    std::fprintf(stderr, "window_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
