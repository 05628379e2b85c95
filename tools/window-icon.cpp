// window-icon OUT.png|OUT.svg [--size N]: the program's icon for the desktop, the Q of the
// logo on black (tools/icon/): a PNG of N x N dots, or the scalable icon as SVG. The build
// runs it for the hicolor icons it installs.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "tools/common/command_line.hpp"
#include "tools/icon/program_icon.hpp"
#include "tools/images/png_file.hpp"

namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool write_text(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

// clang-format off
const tools::CommandLineSyntax syntax = {
    .tool = "window-icon",
    .usage = "usage: window-icon OUT.png|OUT.svg [--size N]\n",
    .help =
        "  draws the program's icon, the Q of the logo on black: a PNG of N x N dots\n"
        "  (default 256), or the scalable icon (SVG)\n",
    .options = {{.name = "--size",
                 .value = "N",
                 .number = tools::NumberRange{.lowest = 16, .highest = 1024, .whole = true}}},
    .arguments = {"OUT"},
    .required_arguments = 1,
};
// clang-format on

}  // namespace

int main(int argc, char** argv) {
  const tools::CommandLine line = tools::parse_command_line(syntax, argc, argv);
  if (line.parsed != tools::CommandLine::Parsed::run)
    return tools::answer_command_line(syntax, line);
  const char* out = line.argument(0);
  const int size = static_cast<int>(line.number("--size", 256));
  bool written = false;
  if (ends_with(out, ".png")) {
    written = tool_images::write_rgb_png(out, program_icon::draw_icon(size), size, size);
  } else if (ends_with(out, ".svg")) {
    if (line.has("--size")) return tools::refuse_command_line(syntax, "--size is for the PNG");
    written = write_text(out, program_icon::draw_svg());
  } else {
    return tools::refuse_command_line(syntax, "OUT must end in .png or .svg");
  }
  if (!written) {
    std::fprintf(stderr, "window-icon: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
