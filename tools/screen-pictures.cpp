// screen-pictures DIR: runs the program on the headless machine with a scripted applicant and
// draws four of its frames (the logo, both question screens filled in, the closing screen) as
// pictures in DIR, to look at the screens as a person would. Needs ImageMagick's `convert`.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_application.hpp"
#include "platform/headless.hpp"

namespace {

constexpr int cell_width = 8, cell_height = 16;

// The VGA text palette.
constexpr std::array<uint32_t, 16> palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Whether pixel (x, y) of a block-graphics glyph is lit. Other characters are left to the
// font, drawn over the picture afterwards.
bool block_pixel(uint8_t c, int x, int y) {
  const bool sparse = (x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1);
  switch (c) {
    case 0xB0: return sparse;
    case 0xB1: return (x + y) % 2 == 0;
    case 0xB2: return !sparse;
    case 0xDB: return true;
    case 0xDC: return y >= cell_height / 2;
    case 0xDD: return x < cell_width / 2;
    case 0xDE: return x >= cell_width / 2;
    case 0xDF: return y < cell_height / 2;
    case 0xFE: return x >= 2 && x < 6 && y >= 5 && y < 11;
    case 0xFA: return x >= 3 && x < 5 && y >= 7 && y < 9;
    default: return false;
  }
}

std::string hex_colour(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

bool draw(const pc::Frame& frame, const std::filesystem::path& png) {
  const int width = 80 * cell_width, height = 25 * cell_height;
  const std::filesystem::path ppm = std::filesystem::path(png).replace_extension(".ppm");
  std::vector<uint8_t> pixels(3 * width * height);
  std::string annotations;
  for (int row = 0; row < 25; ++row) {
    for (int column = 0; column < 80; ++column) {
      const uint8_t c = pc::frame_char(frame, row, column);
      const uint8_t a = pc::frame_attribute(frame, row, column);
      for (int y = 0; y < cell_height; ++y) {
        for (int x = 0; x < cell_width; ++x) {
          const uint32_t rgb = palette[block_pixel(c, x, y) ? a & 0x0F : (a >> 4) & 0x07];
          uint8_t* p = &pixels[3 * ((row * cell_height + y) * width + column * cell_width + x)];
          p[0] = rgb >> 16, p[1] = rgb >> 8, p[2] = rgb;
        }
      }
      if (c > 0x20 && c < 0x7F) {
        const std::string glyph = c == '\'' ? "'\\''" : c == '\\' ? "'\\\\'" : "'" + std::string(1, static_cast<char>(c)) + "'";
        annotations += " -fill '" + hex_colour(palette[a & 0x0F]) + "' -annotate +" +
                       std::to_string(column * cell_width) + "+" + std::to_string(row * cell_height + 12) +
                       " " + glyph;
      }
    }
  }
  std::ofstream out(ppm, std::ios::binary);
  out << "P6 " << width << " " << height << " 255\n";
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  out.close();
  const std::string command = "convert '" + ppm.string() + "' -font DejaVu-Sans-Mono -pointsize 13" +
                              annotations + " -filter point -resize 200% '" + png.string() + "'";
  const bool drawn = std::system(command.c_str()) == 0;
  std::filesystem::remove(ppm);
  return drawn;
}

// The last frame before the one whose test first holds, or the last frame of the run.
const pc::Frame& frame_before(const std::vector<pc::Frame>& frames, bool (*next)(const pc::Frame&)) {
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (next(frames[i])) return frames[i - 1];
  }
  return frames.back();
}

bool row_starts(const pc::Frame& f, int row, int column, const char* text) {
  return pc::frame_row_text(f, row).compare(column, std::char_traits<char>::length(text), text) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: screen-pictures DIR  (writes logo, general, artist and closing PNGs into DIR)\n", stderr);
    return argc == 2 && std::string_view(argv[1]) == "--help" ? 0 : 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);

  pc::HeadlessMachine machine;
  const char* answers[] = {
      "Nightjar", "NJ", "Nina J\x84rvinen", "19", "Oulu, Finland", "nj@example.net", "Dark Hall",
      "+358 555 0199", "", "none", "Fluxus, Polar",
      "six years", "a week", "two days", "four or five", "Deluxe Paint IIe", "320x200x256",
      "logos", "Quarn", "the ones with \xC4\xC4 lines", "#amiga",
  };
  for (const char* answer : answers) machine.text_when_waiting(std::string(answer) + "\r");
  machine.text_when_waiting("x");
  machine.run(run_application);
  const auto& frames = machine.frames();

  struct Picture {
    const char* name;
    bool (*next)(const pc::Frame&);  // the frame after the one to draw
  };
  const Picture pictures[] = {
      {"logo.png", [](const pc::Frame& f) { return row_starts(f, 11, 10, "handle"); }},
      // the erase of a screen starts by zeroing the blank row below it
      {"general.png", [](const pc::Frame& f) { return row_starts(f, 11, 10, "handle") && pc::frame_char(f, 17, 0) == 0; }},
      {"artist.png", [](const pc::Frame& f) { return row_starts(f, 11, 9, "how many") && pc::frame_char(f, 21, 0) == 0; }},
      {"closing.png", [](const pc::Frame& f) { return f.display_start == 80 && row_starts(f, 12, 19, "Zip Up"); }},
  };
  int failures = 0;
  for (const Picture& picture : pictures) {
    if (!draw(frame_before(frames, picture.next), directory / picture.name)) {
      std::fprintf(stderr, "screen-pictures: could not draw %s\n", picture.name);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
