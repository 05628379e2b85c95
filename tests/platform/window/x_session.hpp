// An X server of the test's own (Xvfb on a display it picks itself), the built program
// running in a window on it, and the tools that type into the window and look at it:
// xdotool for keys, xwd for the window's picture, Xlib for closing it as a window manager
// would, and for ending it as a dying X server or another program would. Everything polls
// against deadlines; nothing here waits a fixed time to be safe.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/run_command.hpp"
#include "tests/support/wait_for.hpp"
#include "tools/common/xvfb.hpp"

namespace x_session {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using test_support::on_path;

// Empty when every tool is there; else what is missing.
inline std::string missing_tools() {
  std::string missing;
  for (const char* tool : {"Xvfb", "xdotool", "xwd"})
    if (!on_path(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}

using test_support::wait_for;

// A picture as 8-bit RGB, row by row.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> dots;
  uint32_t at(int x, int y) const {
    const uint8_t* p = &dots[3 * (static_cast<std::size_t>(y) * width + x)];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
  bool operator==(const Rgb&) const = default;
};

// Writes a picture as PPM, for a person to look at when a comparison fails.
inline void write_ppm(const Rgb& picture, const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6 " << picture.width << " " << picture.height << " 255\n";
  out.write(reinterpret_cast<const char*>(picture.dots.data()),
            static_cast<std::streamsize>(picture.dots.size()));
}

// Reads an XWD dump (Z pixmap, 24 or 32 bits a dot, as xwd writes a TrueColor window).
inline std::optional<Rgb> parse_xwd(const std::string& bytes) {
  auto card32 = [&](std::size_t i) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * i;
    return static_cast<uint32_t>(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]);
  };
  if (bytes.size() < 100) return std::nullopt;
  const uint32_t header_size = card32(0), width = card32(4), height = card32(5);
  const uint32_t byte_order = card32(7), bits_per_pixel = card32(11), bytes_per_line = card32(12);
  const uint32_t red_mask = card32(14), green_mask = card32(15), blue_mask = card32(16);
  const uint32_t colours = card32(19);
  const std::size_t start = header_size + 12 * static_cast<std::size_t>(colours);
  if ((bits_per_pixel != 32 && bits_per_pixel != 24) ||
      bytes.size() < start + bytes_per_line * height)
    return std::nullopt;
  auto shift_of = [](uint32_t mask) {
    int s = 0;
    while (mask != 0 && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  Rgb rgb{static_cast<int>(width), static_cast<int>(height),
          std::vector<uint8_t>(3 * width * height)};
  const int bytes_per_dot = static_cast<int>(bits_per_pixel / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + start + y * bytes_per_line +
                      x * bytes_per_dot;
      uint32_t v = 0;
      for (int i = 0; i < bytes_per_dot; ++i)
        v |= static_cast<uint32_t>(p[i]) << (byte_order == 0 ? 8 * i : 8 * (bytes_per_dot - 1 - i));
      uint8_t* out = &rgb.dots[3 * (static_cast<std::size_t>(y) * width + x)];
      out[0] = static_cast<uint8_t>((v & red_mask) >> shift_of(red_mask));
      out[1] = static_cast<uint8_t>((v & green_mask) >> shift_of(green_mask));
      out[2] = static_cast<uint8_t>((v & blue_mask) >> shift_of(blue_mask));
    }
  }
  return rgb;
}

// A helper process (the X server, the window manager) that is sent SIGTERM and reaped when
// its owner goes.
struct HelperProcess {
  pid_t pid = -1;
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Xvfb on a free display of its own choosing (-displayfd), stopped again by its pid.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const std::string& screen = "1600x900x24") {
    std::string display;
    xvfb_.pid = tools::start_xvfb(screen, display);
    if (xvfb_.pid > 0) name_ = display;
  }

  bool ok() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

  // The X server dies, as one that crashes: every client's connection breaks at once.
  void kill_server() {
    if (xvfb_.pid <= 0) return;
    kill(xvfb_.pid, SIGKILL);
    waitpid(xvfb_.pid, nullptr, 0);
    xvfb_.pid = -1;
  }

  // Another client destroys the window (its owner's connection stays).
  bool destroy_window(unsigned long window) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return false;
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
  }

  // Runs a command against this display; returns its standard output.
  std::string run(const std::string& command) const {
    return test_support::run("export DISPLAY=" + name_ + "; (" + command + ") 2>/dev/null");
  }

  // The window with this exact title, once it is there (0 if not within `limit`).
  unsigned long find_window(const std::string& title, std::chrono::milliseconds limit = 10s) const {
    unsigned long id = 0;
    wait_for(
        [&] {
          const std::string out = run("xdotool search --name '^" + title + "$'");
          id = std::strtoul(out.c_str(), nullptr, 10);
          return id != 0;
        },
        limit);
    return id;
  }

  std::optional<Rgb> screenshot(unsigned long window) const {
    return parse_xwd(run("xwd -silent -id " + std::to_string(window)));
  }

  // Where a window is on the screen and the frame its window manager put round it
  // (_NET_FRAME_EXTENTS; none without a window manager).
  struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    long left = 0, right = 0, top = 0, bottom = 0;
  };
  std::optional<WindowPlace> place_of(unsigned long window) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return std::nullopt;
    std::optional<WindowPlace> place;
    XWindowAttributes attributes{};
    Window child = 0;
    WindowPlace p;
    if (XGetWindowAttributes(display, window, &attributes) != 0 &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &p.x, &p.y,
                              &child) != 0) {
      p.width = attributes.width;
      p.height = attributes.height;
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0,
                             4, False, XA_CARDINAL, &type, &format, &items, &after,
                             &data) == Success &&
          items == 4) {
        const auto* extents = reinterpret_cast<const long*>(data);
        p.left = extents[0], p.right = extents[1], p.top = extents[2], p.bottom = extents[3];
      }
      if (data != nullptr) XFree(data);
      place = p;
    }
    XCloseDisplay(display);
    return place;
  }

  // Binds each keysym (by name: "eacute") to a key code that has none, as an input tool does
  // for characters the keymap lacks. False if there are not enough spare key codes.
  bool bind_spare_keys(const std::vector<std::string>& keysyms) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return false;
    int lowest = 0, highest = 0, per_code = 0;
    XDisplayKeycodes(display, &lowest, &highest);
    KeySym* map =
        XGetKeyboardMapping(display, static_cast<KeyCode>(lowest), highest - lowest + 1, &per_code);
    std::size_t bound = 0;
    for (int code = highest; code >= lowest && bound < keysyms.size(); --code) {
      const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - lowest) * per_code;
      if (std::any_of(syms, syms + per_code, [](KeySym s) { return s != NoSymbol; })) continue;
      KeySym both[2];
      both[0] = both[1] = XStringToKeysym(keysyms[bound++].c_str());
      XChangeKeyboardMapping(display, code, 2, both, 1);
    }
    XFree(map);
    XSync(display, False);
    XCloseDisplay(display);
    return bound == keysyms.size();
  }

  // What a window manager sends when its close button is clicked.
  bool close_window(unsigned long window) const {
    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XCloseDisplay(display);
    return true;
  }

 private:
  HelperProcess xvfb_;
  std::string name_;
};

// A window manager (openbox) on the display, for what only a window manager does: full
// screen. Stopped by its pid.
class WindowManager {
 public:
  explicit WindowManager(const VirtualDisplay& display) : display_name_(display.name()) {
    openbox_.pid = fork();
    if (openbox_.pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      setenv("DISPLAY", display_name_.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Once it manages the screen: it has put up the EWMH check window on the root.
  bool ready(std::chrono::milliseconds limit = 10s) const {
    Display* display = XOpenDisplay(display_name_.c_str());
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool up = wait_for(
        [&] {
          Atom type = None;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          const bool found =
              XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                 &type, &format, &items, &after, &data) == Success &&
              items == 1;
          if (data != nullptr) XFree(data);
          return found;
        },
        limit);
    XCloseDisplay(display);
    return up;
  }

 private:
  std::string display_name_;
  HelperProcess openbox_;
};

// The built program in a window on `display`, in a directory of its own, with the software
// renderer and SDL's dummy audio driver (the sound card is there and plays to nowhere).
class WindowProgram {
 public:
  // `errors`: a file for its standard error (otherwise the test's own).
  WindowProgram(const VirtualDisplay& display, const std::string& binary, const fs::path& directory,
                const std::vector<std::string>& arguments = {"--window"},
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                const fs::path& errors = {}) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!errors.empty()) {
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 2) < 0) _exit(127);
      }
      if (chdir(directory.c_str()) != 0) _exit(127);
      setenv("DISPLAY", display.name().c_str(), 1);
      setenv("SDL_RENDER_DRIVER", "software", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
  }
  ~WindowProgram() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool running() {
    poll_status();
    return !status_;
  }
  // The wait status once it has ended within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    wait_for([&] { return !running(); }, limit);
    return status_;
  }

 private:
  void poll_status() {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Holds the clipboard and the primary selection with a text, as an editor does after a copy
// or a selection, and hands the text to whoever asks (UTF-8), on a thread of its own.
class SelectionOwner {
 public:
  SelectionOwner(const std::string& display_name, std::string text) : text_(std::move(text)) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    for (const char* name : {"CLIPBOARD", "PRIMARY"})
      XSetSelectionOwner(display_, XInternAtom(display_, name, False), window_, CurrentTime);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~SelectionOwner() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  bool ok() const { return display_ != nullptr; }

 private:
  void serve() {
    while (!stop_) {
      if (XPending(display_) == 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != SelectionRequest) continue;
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = request.property;
      if (request.target == targets_) {
        const Atom offered[] = {targets_, utf8_, XA_STRING};
        XChangeProperty(display_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
      } else if (request.target == utf8_ || request.target == XA_STRING) {
        XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text_.data()),
                        static_cast<int>(text_.size()));
      } else {
        reply.xselection.property = None;
      }
      XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }

  std::string text_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom utf8_ = 0, targets_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace x_session
