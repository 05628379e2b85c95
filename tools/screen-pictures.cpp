// screen-pictures DIR [--applicant FILE]: runs the scripted show on the headless machine and
// draws five of its frames as the VGA showed them (720 x 400 PNG, one pixel a dot) in DIR:
// the logo, both question screens filled in, the closing screen and the exit screen.
#include <array>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/headless.hpp"
#include "platform/vga/vga_picture.hpp"
#include "tools/images/png_file.hpp"
#include "tools/show/command_line.hpp"

namespace {

bool row_starts(const pc::Frame& f, int row, int column, std::string_view text) {
  return pc::frame_row_text(f, row).compare(column, text.size(), text) == 0;
}

struct Picture {
  const char* name;
  bool (*next)(const pc::Frame&);  // the frame after the one to draw
};

// clang-format off
constexpr Picture pictures[] = {
    {"logo.png", [](const pc::Frame& f) { return row_starts(f, 11, 10, "handle"); }},
    // the erase of a screen starts by zeroing the blank row below it
    {"general.png", [](const pc::Frame& f) { return row_starts(f, 11, 10, "handle") && pc::frame_char(f, 17, 0) == 0; }},
    {"artist.png", [](const pc::Frame& f) { return row_starts(f, 11, 9, "how many") && pc::frame_char(f, 21, 0) == 0; }},
    // the scroll-out's first step
    {"closing.png", [](const pc::Frame& f) { return f.display_start == 80 && row_starts(f, 12, 19, "Zip Up"); }},
    // the screen the program leaves, the frame after its end
    {"exit.png", [](const pc::Frame&) { return false; }},
};
// clang-format on

constexpr std::size_t picture_count = std::size(pictures);

int draw_pictures(const show::PlayShow& play, const char* output) {
  // Each picture is of the last frame before the one whose test first holds, or of the last
  // frame of the show; only those frames are kept as the show goes by.
  std::array<std::optional<pc::Frame>, picture_count> chosen;
  pc::Frame previous;
  bool started = false;
  play([&](const pc::Frame& frame) {
    for (std::size_t i = 0; i < picture_count; ++i) {
      if (started && !chosen[i] && pictures[i].next(frame)) chosen[i] = previous;
    }
    previous = frame;
    started = true;
  });

  const std::filesystem::path directory = output;
  std::filesystem::create_directories(directory);
  int failures = 0;
  pc::VgaPicture picture;
  for (std::size_t i = 0; i < picture_count; ++i) {
    const Picture& p = pictures[i];
    pc::draw_vga_picture(chosen[i] ? *chosen[i] : previous, picture);
    if (!tool_images::write_png(directory / p.name, picture)) {
      std::fprintf(stderr, "screen-pictures: cannot write %s\n", (directory / p.name).c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLineSyntax syntax = show::command_line_syntax(
      "screen-pictures", "usage: screen-pictures DIR [--applicant FILE]\n",
      "  writes logo.png, general.png, artist.png, closing.png and exit.png into DIR;\n"
      "  FILE holds the 21 answers, one a line in UTF-8 (default: a built-in applicant)\n",
      "DIR");
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  return show::run_show_tool(
      {.name = "screen-pictures", .exit_screen_frames = 1, .draw = draw_pictures}, line);
}
