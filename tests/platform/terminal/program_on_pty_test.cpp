// The built program on a pty of the test's own, the test playing the terminal: what the
// front end learns of it by asking (answered as xterm, kitty or a terminal that keeps only a
// palette would), what it draws in the locale's character set, and the lines after the run.
#include <gtest/gtest.h>

#include <locale.h>
#include <sys/syscall.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/platform/terminal/pty_program.hpp"

namespace pc::terminal {
namespace {

namespace fs = std::filesystem;

const std::string program = QUARN_BINARY_DIR "/quarnapp";
constexpr char device_attributes_request[] = "\x1b[c";
constexpr char xterm_device_attributes[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
constexpr char colours_query[] = "\x1bP$qm\x1b\\";

// Types `keys` into the first fields, "QQ" as the abbreviation and "x" into each other
// field, and a key at the closing screen; true once the program has ended. The file is
// then "QQ──APP.TXT".
::testing::AssertionResult fill_in_the_application(PtyProgram& pty, const std::string& keys) {
  std::string all = keys + "QQ\r";
  for (int field = 2; field < 21; ++field) all += "x\r";
  pty.type(all);
  if (!pty.read_until_text("E-Mail It To"))
    return ::testing::AssertionFailure() << "no closing screen";
  pty.type("x");
  if (!pty.read_until_exit()) return ::testing::AssertionFailure() << "did not end";
  return ::testing::AssertionSuccess();
}

class ProgramOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    directory_ = fs::temp_directory_path() / ("quarn-pty-" + std::to_string(getpid()) + "-" + test);
    fs::create_directories(directory_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }
  fs::path directory_;
};

TEST_F(ProgramOnPty, TwentyFourBitColourWhereverTheTerminalKeepsIt) {
  // xterm removes COLORTERM from its children's environment, yet keeps a 24-bit colour set
  // and says so when asked; kitty too. A terminal with a palette only answers with the colour
  // it made of it; tmux does not answer at all.
  const struct {
    const char* name;
    const char* colorterm;       // "" for none
    const char* colours_answer;  // "" for none
    bool truecolor;
  } cases[] = {
      {.name = "xterm",
       .colorterm = "",
       .colours_answer = "\x1bP1$r0;48:2::1:2:3m\x1b\\",
       .truecolor = true},
      {.name = "kitty",
       .colorterm = "",
       .colours_answer = "\x1bP1$r48:2:1:2:3m\x1b\\",
       .truecolor = true},
      {.name = "palette only",
       .colorterm = "",
       .colours_answer = "\x1bP1$r0;48;5;16m\x1b\\",
       .truecolor = false},
      {.name = "no answer", .colorterm = "", .colours_answer = "", .truecolor = false},
      {.name = "COLORTERM", .colorterm = "truecolor", .colours_answer = "", .truecolor = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyProgram pty(program, directory_, {{"COLORTERM", c.colorterm}});
    ASSERT_TRUE(pty.started());
    if (*c.colours_answer != '\0') pty.answer(colours_query, c.colours_answer);
    pty.answer(device_attributes_request, xterm_device_attributes);
    ASSERT_TRUE(pty.read_until_text("handle")) << "no question screen";
    pty.type("\x1b");
    ASSERT_TRUE(pty.read_until_exit());
    // The logo's brown (AA5500) behind its yellow letters.
    const bool brown_in_24_bits = pty.output().find("48;2;170;85;0") != std::string::npos;
    EXPECT_EQ(brown_in_24_bits, c.truecolor);
    const bool brown_in_16 = pty.output().find("\x1b[43m") != std::string::npos ||
                             pty.output().find(";43m") != std::string::npos;
    EXPECT_EQ(brown_in_16, !c.truecolor);
    // After a run in 16 colours, one line says which palette the picture needs.
    const std::string notice =
        "quarnapp: shown in the terminal's own 16 colours; the picture's "
        "are, as its colours 0-15: 000000 AA0000 00AA00 AA5500 0000AA "
        "AA00AA 00AAAA AAAAAA 555555 FF5555 55FF55 FFFF55 5555FF FF55FF "
        "55FFFF FFFFFF\n";
    EXPECT_EQ(pty.standard_error(), c.truecolor ? "" : notice);
  }
}

TEST_F(ProgramOnPty, AnswersMixedWithKeysTypeOnlyTheKeys) {
  // Keys typed while the terminal is asked come before, between and after its answers, with
  // a reply to a query of someone else's among them: the handle is the keys alone.
  PtyProgram pty(program, directory_, {{"COLORTERM", ""}});
  ASSERT_TRUE(pty.started());
  pty.answer(colours_query, "N\x1bP1$r0;48:2::1:2:3m\x1b\\J");
  pty.answer(device_attributes_request,
             std::string("\x1b]11;rgb:0000/0000/0000\x1b\\") + xterm_device_attributes + "\r");
  ASSERT_TRUE(pty.read_until_text("handle"));
  ASSERT_TRUE(fill_in_the_application(pty, ""));
  EXPECT_NE(pty.output().find("48;2;170;85;0"), std::string::npos);
  const std::string file = test_support::read_file(directory_ / "QQ\u2500\u2500APP.TXT");
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.find("NJ\r\n"), std::string::npos);
  EXPECT_EQ(file.find("rgb"), std::string::npos);
  EXPECT_EQ(file.find("48"), std::string::npos);
}

TEST_F(ProgramOnPty, ALocaleThatIsNotUtf8GetsItsOwnSetAndALineOnTheLookAlikes) {
  // LANG=C xterm, and a Latin-1 locale (where it is installed): the picture in the set with
  // the line-drawing set for the boxes and shades, the keys read in the set (ä is 0xE4 in
  // Latin-1, nothing in ASCII), and one line after the run on what was drawn as look-alikes.
  const struct {
    const char* locale;
    const char* codeset;
    const char* handle_in_file;  // the handle typed as "\xE4rger", as code page 437
  } cases[] = {
      {.locale = "C", .codeset = "ANSI_X3.4-1968", .handle_in_file = "rger"},
      {.locale = "de_DE.ISO-8859-1", .codeset = "ISO-8859-1", .handle_in_file = "\x84rger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    if (const locale_t installed = newlocale(LC_CTYPE_MASK, c.locale, static_cast<locale_t>(0))) {
      freelocale(installed);
    } else {
      std::printf("skipped %s: the locale is not installed (tools/setup makes it)\n", c.locale);
      continue;
    }
    std::error_code ignored;
    fs::remove(directory_ / "QQ\u2500\u2500APP.TXT", ignored);
    PtyProgram pty(program, directory_, {{"LANG", c.locale}, {"LC_ALL", ""}, {"LC_CTYPE", ""}});
    ASSERT_TRUE(pty.started());
    pty.answer(colours_query, "\x1bP1$r0;48:2::1:2:3m\x1b\\");
    pty.answer(device_attributes_request, xterm_device_attributes);
    ASSERT_TRUE(pty.read_until_text("handle"));
    ASSERT_TRUE(fill_in_the_application(pty, "\xE4rger\r"));

    const std::string& out = pty.output();
    EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "no line-drawing set";
    EXPECT_EQ(out.find("\xE2\x96"), std::string::npos) << "UTF-8 blocks sent";
    if (std::string(c.codeset) == "ANSI_X3.4-1968") {
      for (char b : out) ASSERT_LT(static_cast<uint8_t>(b), 0x80) << "a byte outside ASCII";
    } else {
      EXPECT_NE(out.find("\xB7"), std::string::npos) << "no Latin-1 middle dot on the fields";
      EXPECT_EQ(out.find("\xC2\xB7"), std::string::npos) << "a UTF-8 middle dot";
    }
    const std::string file = test_support::read_file(directory_ / "QQ\u2500\u2500APP.TXT");
    EXPECT_NE(file.find(std::string(": ") + c.handle_in_file + "\r\n"), std::string::npos);
    const std::string err = pty.standard_error();
    const std::string notice = std::string("quarnapp: the terminal's character set, ") + c.codeset;
    EXPECT_EQ(err.rfind(notice + ", cannot show ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

TEST_F(ProgramOnPty, KeysTypedWhileTheProgramStartsAreItsKeys) {
  // Typed before the program set the terminal up, in the terminal's cooked mode (which makes
  // Enter an LF): the handle and its Enter reach the first field, whether or not the
  // terminal answers the probe.
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "terminal answers" : "terminal does not answer");
    std::error_code ignored;
    fs::remove(directory_ / "QQ\u2500\u2500APP.TXT", ignored);
    PtyProgram pty(program, directory_, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}}, "Nj\r");
    ASSERT_TRUE(pty.started());
    if (answers) pty.answer(device_attributes_request, xterm_device_attributes);
    ASSERT_TRUE(pty.read_until_text("handle"));
    ASSERT_TRUE(fill_in_the_application(pty, ""));
    const std::string file = test_support::read_file(directory_ / "QQ\u2500\u2500APP.TXT");
    ASSERT_FALSE(file.empty()) << "the abbreviation went elsewhere";
    EXPECT_NE(file.find(": Nj\r\n"), std::string::npos);
  }
}

TEST_F(ProgramOnPty, EscTypedWhileTheProgramStartsEndsItAtTheFirstWait) {
  // An Esc already down at the first wait ends the program there, before any of the logo.
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "terminal answers" : "terminal does not answer");
    PtyProgram pty(program, directory_, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}}, "\x1b");
    ASSERT_TRUE(pty.started());
    if (answers) pty.answer(device_attributes_request, xterm_device_attributes);
    ASSERT_TRUE(pty.read_until_exit());
    EXPECT_TRUE(WIFEXITED(pty.status()) && WEXITSTATUS(pty.status()) == 0);
    EXPECT_NE(pty.output().find("Quarn Application Generator v1.06"), std::string::npos);
    EXPECT_EQ(pty.output().find("\u2584"), std::string::npos) << "the logo came in";
  }
}

TEST_F(ProgramOnPty, ATerminalThatStopsReadingStillEndsAtOneSigterm) {
  // The terminal hangs and reads nothing more: the program is held in write() with frames
  // to send. One SIGTERM ends it promptly, of that signal, with the terminal's modes back
  // and the sequences that put its screen back in place of the frames it never read.
  // A terminal so large that painting the black around the first frame fills what the pty
  // holds many times over: the program is in that write when nothing more is read.
  PtyProgram pty(program, directory_, {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}}, "", 1000, 300);
  ASSERT_TRUE(pty.started());
  pty.answer(device_attributes_request, xterm_device_attributes);
  ASSERT_TRUE(pty.read_until_text(device_attributes_request));  // answered: the probe is over
  // Nothing more is read: the program fills the terminal in the middle of its first frame
  // (some 300 KB, where a pty holds a few dozen) and is held there, in write() or waiting to
  // write more, with what it wrote no longer growing.
  const std::string proc = "/proc/" + std::to_string(pty.pid());
  auto written = [&] {
    const std::string io = test_support::read_file(proc + "/io");
    const std::size_t at = io.find("wchar: ");
    return at == std::string::npos ? 0ull : std::stoull(io.substr(at + 7));
  };
  auto in_write = [&] {
    return test_support::read_file(proc + "/syscall").rfind(std::to_string(SYS_write) + " ", 0) ==
           0;
  };
  unsigned long long before = 0;
  int steady = 0;
  for (int look = 0; look < 200 && steady < 5; ++look) {
    poll(nullptr, 0, 50);
    const unsigned long long now = written();
    steady = (now == before && now > 4096) || in_write() ? steady + 1 : 0;
    before = now;
  }
  ASSERT_EQ(steady, 5) << "the program was never held by the terminal";
  const std::size_t read_before = pty.output().size();
  ASSERT_EQ(kill(pty.pid(), SIGTERM), 0);
  ASSERT_TRUE(pty.wait_for_exit_unread(std::chrono::milliseconds(2000)))
      << "one SIGTERM did not end it";
  EXPECT_TRUE(WIFSIGNALED(pty.status()) && WTERMSIG(pty.status()) == SIGTERM);
  const termios modes = pty.modes();
  EXPECT_TRUE((modes.c_lflag & ICANON) && (modes.c_lflag & ECHO) && (modes.c_iflag & ICRNL));
  pty.read_until([](const std::string&) { return false; }, std::chrono::milliseconds(300));
  const std::string& out = pty.output();
  const std::size_t normal_screen = out.rfind("\x1b[?1049l");
  ASSERT_NE(normal_screen, std::string::npos) << "the screen was not put back";
  EXPECT_LT(out.size() - normal_screen, 16u) << "more output after the restore";
  // Before the way back, CAN: it ends a sequence of the frame the terminal stopped in.
  EXPECT_NE(out.find("\x18\x1b[?2026l", read_before), std::string::npos);
}

}  // namespace
}  // namespace pc::terminal
