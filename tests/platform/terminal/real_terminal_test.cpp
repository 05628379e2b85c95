// The built program in a real terminal: tmux runs a shell in a detached pane, the test types
// the command line and keys, and reads the pane back. Each check polls the pane against a
// deadline. Skipped where tmux or the built program is missing.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test_support;

const std::string program = QUARN_BINARY_DIR "/quarnapp";

// One tmux server of our own (its own socket), one session running a plain shell in a
// temporary directory.
class Pane : public test_support::TmuxServer {
 public:
  Pane(int columns, int rows) : TmuxServer("terminal-test") {
    start_session("t", columns, rows, "PS1='$ ' exec bash --norc --noprofile");
    wait_for([&] { return screen().find('$') != std::string::npos; });
  }
  // Types a line into the shell.
  void type_line(const std::string& line) const {
    tmux("send-keys -t t -l " + quoted(line) + " \\; send-keys -t t Enter");
  }
  void keys(const std::string& key_names) const { tmux("send-keys -t t " + key_names); }
  std::string screen() const { return tmux("capture-pane -p -t t"); }
  std::string screen_with_colours() const { return tmux("capture-pane -p -e -t t"); }
  bool alternate_screen() const {
    return tmux("display-message -p -t t '#{alternate_on}'") == "1\n";
  }

  // Starts the program from the shell, recording its pid, exit status and stty settings
  // before and after. A script, since an interactive shell would drop the rest of the
  // command line after a child that died of SIGINT. `working_directory` is where the program
  // runs (the pane's own directory if empty); `stderr_to_file` sends its standard error to
  // the file "stderr" instead of the terminal; `launcher` comes before the program's name
  // (env, prlimit). The dummy audio driver keeps the no-sound line of a machine without an
  // audio device out of what these tests read, and COLORTERM the line after a run in 16
  // colours (tmux does not answer the colour probe).
  void start_program(const std::string& working_directory = "", bool stderr_to_file = false,
                     const std::string& launcher = "") const {
    const std::string d = quoted(directory().string()) + "/";
    std::ofstream(directory() / "run.sh")
        << (working_directory.empty() ? "" : "cd " + quoted(working_directory) + "\n")
        << "stty -a > " << d << "before\nSDL_AUDIODRIVER=dummy COLORTERM=truecolor "
        << "sh -c 'echo $$ > \"$1\"pid; exec " << launcher << " \"$0\"' " << quoted(program) << " "
        << d << (stderr_to_file ? " 2> " + d + "stderr" : "") << "\necho \"exit=$?\"\nstty -a > "
        << d << "after\n";
    type_line("sh run.sh");
  }
  pid_t program_pid() const {
    pid_t pid = 0;
    wait_for([&] {
      pid = static_cast<pid_t>(std::atoi(read_file(directory() / "pid").c_str()));
      return pid > 0;
    });
    return pid;
  }

  // Waits for a file the shell writes (stty output comes in one write, so once it has
  // something it is whole).
  bool wait_for_file(const std::string& name) const {
    return wait_for([&] { return !read_file(directory() / name).empty(); });
  }
  bool wait_for_text(const std::string& text) const {
    return wait_for([&] { return screen().find(text) != std::string::npos; });
  }
  // Pastes `text` as the terminal pastes it, bracketed, as the program asked for.
  void paste(const std::string& text) const {
    std::ofstream(directory() / "paste.txt", std::ios::binary) << text;
    tmux("load-buffer -b answers " + quoted((directory() / "paste.txt").string()));
    tmux("paste-buffer -p -b answers -t t");
  }
  // Sends `bytes` to the program as they stand, as a terminal's own replies come.
  void send_bytes(const std::string& bytes) const {
    std::string hex;
    for (const unsigned char c : bytes) {
      char two[4];
      std::snprintf(two, sizeof two, " %02x", c);
      hex += two;
    }
    tmux("send-keys -t t -H" + hex);
  }
};

// Lines of the pane, trailing blanks cut.
std::vector<std::string> lines_of(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < screen.size()) {
    std::size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Whether the program's picture (centred in a larger terminal) shows anything yet.
bool shows_something(const std::string& screen) {
  for (const std::string& line : lines_of(screen))
    if (!line.empty()) return true;
  return false;
}

int line_index(const std::vector<std::string>& lines, const std::string& prefix) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
  return -1;
}

class RealTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  }
};

TEST_F(RealTerminal, EscEndsTheRunWithTheLastScreenAboveThePrompt) {
  Pane pane(100, 30);
  pane.start_program();
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); })) << pane.screen();
  // The logo comes down from the top edge; wait until some of it shows.
  ASSERT_TRUE(wait_for([&] { return shows_something(pane.screen()); })) << pane.screen();
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
  ASSERT_TRUE(pane.wait_for_file("after"));
  EXPECT_FALSE(pane.alternate_screen());

  const std::vector<std::string> lines = lines_of(pane.screen());
  const int title = line_index(lines, "Quarn Application Generator v1.06");
  const int exit_line = line_index(lines, "exit=0");
  ASSERT_GE(title, 1) << pane.screen();
  EXPECT_EQ(lines[title - 1], "$ sh run.sh") << pane.screen();  // the command line
  EXPECT_EQ(exit_line, title + 2) << pane.screen();  // the title, the credits, then the shell
  EXPECT_FALSE(lines[title + 1].empty());
  EXPECT_EQ(lines[title + 3], "$") << pane.screen();
  // The title in white: bright white in 16 colours, or FFFFFF in 24-bit.
  const std::string coloured = pane.screen_with_colours();
  const std::size_t at = coloured.find("Quarn Application Generator");
  ASSERT_NE(at, std::string::npos);
  const std::string before = coloured.substr(at >= 40 ? at - 40 : 0, at >= 40 ? 40 : at);
  EXPECT_TRUE(before.find("97m") != std::string::npos ||
              before.find("255;255;255") != std::string::npos)
      << ::testing::PrintToString(before);

  EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
}

TEST_F(RealTerminal, SignalsRestoreTheTerminalAndEndWithTheSignal) {
  // Termination signals unwind the program and leave its last screen; a crash restores the
  // terminal from the signal handler, with nothing more.
  struct SignalCase {
    int number;
    const char* exit_text;
    bool leaves_last_screen;
  };
  // clang-format off
  const SignalCase signals[] = {
      {.number = SIGTERM, .exit_text = "exit=143", .leaves_last_screen = true},
      {.number = SIGHUP, .exit_text = "exit=129", .leaves_last_screen = true},
      {.number = SIGINT, .exit_text = "exit=130", .leaves_last_screen = true},
      {.number = SIGQUIT, .exit_text = "exit=131", .leaves_last_screen = true},
      {.number = SIGSEGV, .exit_text = "exit=139", .leaves_last_screen = false},
      {.number = SIGABRT, .exit_text = "exit=134", .leaves_last_screen = false},
  };
  // clang-format on
  for (const SignalCase& s : signals) {
    SCOPED_TRACE(s.exit_text);
    Pane pane(100, 30);
    pane.start_program();
    ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); })) << pane.screen();
    // Something of the program on screen, which must then stay on the normal screen.
    ASSERT_TRUE(wait_for([&] { return shows_something(pane.screen()); })) << pane.screen();
    const pid_t pid = pane.program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, s.number), 0);
    ASSERT_TRUE(pane.wait_for_text(s.exit_text)) << pane.screen();
    ASSERT_TRUE(pane.wait_for_file("after"));
    EXPECT_FALSE(pane.alternate_screen());
    const std::vector<std::string> lines = lines_of(pane.screen());
    const int command = line_index(lines, "$ sh run.sh");
    const int exit_line = line_index(lines, s.exit_text);
    if (s.leaves_last_screen)
      EXPECT_GT(exit_line, command + 1) << "no last screen left on the normal screen\n"
                                        << pane.screen();
    else
      EXPECT_GT(exit_line, command) << pane.screen();
    EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
  }
}

TEST_F(RealTerminal, EveryOtherSignalThatEndsAProcessRestoresTheTerminal) {
  // SIGQUIT (Ctrl-\\ is off in raw mode, so only ever sent from outside) and the rest whose
  // default action ends a process: the terminal is restored, then the signal ends it.
  struct SignalCase {
    int number;
    const char* name;
  };
  // clang-format off
  const SignalCase signals[] = {
      {.number = SIGQUIT, .name = "SIGQUIT"},     {.number = SIGUSR1, .name = "SIGUSR1"},
      {.number = SIGUSR2, .name = "SIGUSR2"},     {.number = SIGPIPE, .name = "SIGPIPE"},
      {.number = SIGALRM, .name = "SIGALRM"},     {.number = SIGVTALRM, .name = "SIGVTALRM"},
      {.number = SIGPROF, .name = "SIGPROF"},     {.number = SIGXCPU, .name = "SIGXCPU"},
      {.number = SIGIO, .name = "SIGIO"},         {.number = SIGPWR, .name = "SIGPWR"},
      {.number = SIGSTKFLT, .name = "SIGSTKFLT"}, {.number = SIGTRAP, .name = "SIGTRAP"},
      {.number = SIGSYS, .name = "SIGSYS"},       {.number = SIGRTMIN, .name = "SIGRTMIN"},
      {.number = SIGRTMAX, .name = "SIGRTMAX"},
  };
  // clang-format on
  for (const SignalCase& s : signals) {
    SCOPED_TRACE(s.name);
    Pane pane(100, 30);
    // No core files in the test's directory.
    pane.type_line("ulimit -c 0");
    pane.start_program();
    ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); })) << pane.screen();
    const pid_t pid = pane.program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, s.number), 0);
    const std::string exit_text = "exit=" + std::to_string(128 + s.number);
    ASSERT_TRUE(pane.wait_for_text(exit_text)) << pane.screen();
    ASSERT_TRUE(pane.wait_for_file("after"));
    EXPECT_FALSE(pane.alternate_screen());
    EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
  }
}

TEST_F(RealTerminal, FileSizeLimitFailsTheWriteWithItsMessage) {
  // prlimit --fsize as a shell's ulimit -f sets it, SIGXFSZ at its default: the write of
  // the application file fails, the program says so with the system's reason and ends as
  // after any failed write, leaving no partial file.
  if (!on_path("prlimit")) GTEST_SKIP() << "no prlimit";
  Pane pane(100, 30);
  const fs::path work = pane.directory() / "work";
  fs::create_directories(work);
  pane.start_program(work.string(), true, "prlimit --fsize=600");
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); }));
  std::string paste = "Nightjar\nNJ\n";
  for (int i = 2; i < 21; ++i) paste += "x\n";
  pane.paste(paste);
  ASSERT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
  ASSERT_TRUE(pane.wait_for_file("after"));
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_EQ(read_file(pane.directory() / "stderr"),
            "Couldn't write to the application file. (cannot write NJ\u2500\u2500APP.TXT: " +
                std::string(std::strerror(EFBIG)) + ")\n");
  EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
  const std::vector<std::string> lines = lines_of(pane.screen());
  const int title = line_index(lines, "Quarn Application Generator v1.06");
  ASSERT_GE(title, 0) << pane.screen();
  EXPECT_EQ(line_index(lines, "exit=0"), title + 2) << pane.screen();
}

TEST_F(RealTerminal, DumbTerminalIsRefusedWithoutAnEscapeSequence) {
  for (const char* launcher : {"env TERM=dumb", "env -u TERM"}) {
    SCOPED_TRACE(launcher);
    Pane pane(100, 30);
    pane.start_program("", true, launcher);
    ASSERT_TRUE(pane.wait_for_text("exit=2")) << pane.screen();
    ASSERT_TRUE(pane.wait_for_file("after"));
    EXPECT_FALSE(pane.alternate_screen());
    EXPECT_EQ(read_file(pane.directory() / "stderr"),
              "quarnapp: needs a terminal that can show a full screen (TERM is dumb or not set)\n");
    // Nothing reached the terminal: the pane holds the command line and the shell's lines only.
    const std::vector<std::string> lines = lines_of(pane.screen());
    const int command = line_index(lines, "$ sh run.sh");
    EXPECT_EQ(line_index(lines, "exit=2"), command + 1) << pane.screen();
    EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
  }
}

TEST_F(RealTerminal, LargerTerminalShowsTheScreenCentredThroughResizes) {
  Pane pane(100, 30);
  pane.start_program();
  // The first question screen's "handle" stands at row 11, column 10 of the PC's screen.
  auto handle_at = [&](int line, int column) {
    return wait_for([&] {
      const std::vector<std::string> lines = lines_of(pane.screen());
      return line < static_cast<int>(lines.size()) &&
             lines[line].find("handle") == static_cast<std::size_t>(column);
    });
  };
  ASSERT_TRUE(handle_at(11 + 2, 10 + 10)) << pane.screen();
  pane.tmux("resize-window -t t -x 120 -y 41");
  ASSERT_TRUE(handle_at(11 + 8, 10 + 20)) << pane.screen();
  // Black around the picture, in the terminal's cells above it.
  const std::string coloured = pane.screen_with_colours();
  EXPECT_TRUE(coloured.find("40m") != std::string::npos ||
              coloured.find("48;2;0;0;0") != std::string::npos);
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
  // The last screen on the normal screen stays at the left margin, above the prompt.
  const std::vector<std::string> lines = lines_of(pane.screen());
  const int title = line_index(lines, "Quarn Application Generator v1.06");
  ASSERT_GE(title, 0) << pane.screen();
  EXPECT_EQ(line_index(lines, "exit=0"), title + 2);
}

TEST_F(RealTerminal, ClosingThePaneEndsTheProgram) {
  Pane pane(100, 30);
  pane.start_program();
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); }));
  const pid_t pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  pane.tmux("kill-pane -t t");
  EXPECT_TRUE(wait_for([&] {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    return stat.empty() || stat.find(") Z ") != std::string::npos;
  })) << "the program outlived its terminal";
}

TEST_F(RealTerminal, TooSmallTerminalShowsTheNoticeUntilItGrows) {
  Pane pane(60, 20);
  pane.start_program();
  ASSERT_TRUE(pane.wait_for_text("Please make the terminal at least 80 x 25 (now 60x20)"))
      << pane.screen();
  pane.tmux("resize-window -t t -x 100 -y 30");
  // The program ran on meanwhile; now it shows again in full, the notice gone.
  ASSERT_TRUE(wait_for([&] {
    const std::string screen = pane.screen();
    return screen.find("Please make") == std::string::npos && shows_something(screen);
  })) << pane.screen();
  pane.keys("Escape");
  EXPECT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
}

TEST_F(RealTerminal, PastedAnswersAllReachTheApplicationFile) {
  // Every answer of both screens pasted at once, long before the program reads them: the
  // BIOS buffer holds 15 keys, so all the rest must wait in the front end without loss.
  const std::vector<std::string> answers = {"Nightjar",
                                            "NJ",
                                            "Nina Jarvinen",
                                            "19",
                                            "Oulu, Finland",
                                            "nj@example.net",
                                            "Dark Hall",
                                            "+358 555 0199",
                                            "",
                                            "none",
                                            "Fluxus, Polar",
                                            "six years",
                                            "a week",
                                            "two days",
                                            "four or five",
                                            "Deluxe Paint IIe",
                                            "320x200x256",
                                            "logos",
                                            "Quarn",
                                            "the ones with lines",
                                            "#amiga \xC3\xA9t\xC3\xA9"};
  std::string paste;
  for (const std::string& answer : answers) paste += answer + "\n";

  Pane pane(100, 30);
  pane.start_program();
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); }));
  pane.paste(paste);
  ASSERT_TRUE(pane.wait_for_text("Or E-Mail It To")) << pane.screen();  // the closing screen
  pane.keys("x");
  ASSERT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();

  const fs::path file = pane.directory() / "NJ\u2500\u2500APP.TXT";
  ASSERT_TRUE(fs::exists(file)) << pane.screen();
  const std::string content = read_file(file);
  std::size_t from = 0;
  for (std::string answer : answers) {
    if (answer.empty()) continue;
    if (answer.rfind("#amiga", 0) == 0) answer = "#amiga \x82t\x82";  // é is 0x82 in the file
    const std::size_t at = content.find(answer, from);
    ASSERT_NE(at, std::string::npos) << "answer lost: " << answer;
    from = at + answer.size();
  }
}

TEST_F(RealTerminal, UnendedPasteAndTerminalRepliesLeaveTheKeysWorking) {
  // A paste whose end mark never comes: once it has stopped arriving, Backspace edits again.
  // A terminal's reply (here to an OSC 11 colour query) types nothing into the field.
  Pane pane(100, 30);
  pane.start_program();
  ASSERT_TRUE(pane.wait_for_text("handle \u25A0")) << pane.screen();  // the cursor mark
  pane.send_bytes("\x1b[200~Nightjar");
  ASSERT_TRUE(pane.wait_for_text("handle Nightjar")) << pane.screen();
  std::this_thread::sleep_for(700ms);  // the paste stops arriving: a person looks, then edits
  pane.keys("BSpace");
  pane.send_bytes("\x1b]11;rgb:0000/0000/0000\x1b\\");
  pane.keys("Enter");
  ASSERT_TRUE(pane.wait_for_text("abbreviation (\u25A0")) << pane.screen();
  EXPECT_NE(pane.screen().find("handle Nightja\u00B7"), std::string::npos) << pane.screen();
  EXPECT_EQ(pane.screen().find("rgb"), std::string::npos) << pane.screen();
  pane.keys("Escape");
  EXPECT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
}

TEST_F(RealTerminal, KeptMessagesComeAfterTheLastScreenOnStandardError) {
  // In a directory where no file can be created the program keeps a message for the person;
  // it must come on standard error once the terminal is back, under the last screen.
  Pane pane(100, 30);
  pane.start_program("/proc", true);
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); }));
  std::string paste;
  for (int i = 0; i < 21; ++i) paste += "x\n";
  pane.paste(paste);
  ASSERT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
  ASSERT_TRUE(pane.wait_for_file("after"));
  const std::string message = read_file(pane.directory() / "stderr");
  ASSERT_FALSE(message.empty());
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  // Beside the program's own words, the file's name and the system's reason.
  EXPECT_EQ(message,
            "Couldn't create application file. (cannot create "
            "x\u2500\u2500\u2500APP.TXT: " +
                std::string(std::strerror(ENOENT)) + ")\n");
  const std::vector<std::string> lines = lines_of(pane.screen());
  const int title = line_index(lines, "Quarn Application Generator v1.06");
  ASSERT_GE(title, 0) << pane.screen();
  EXPECT_EQ(line_index(lines, "exit=0"), title + 2) << pane.screen();
}

TEST_F(RealTerminal, SuspendRestoresTheTerminalAndContinueSetsItUpAgain) {
  // Started straight from the interactive shell, so that the shell's job control sees the stop.
  Pane pane(100, 30);
  const std::string d = quoted(pane.directory().string()) + "/";
  pane.type_line("stty -a > " + d + "before; " + quoted(program));
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); }));
  ASSERT_TRUE(wait_for([&] { return shows_something(pane.screen()); })) << pane.screen();
  const std::string shell = pane.tmux("display-message -p -t t '#{pane_pid}'");
  const pid_t pid = static_cast<pid_t>(std::atoi(run("ps -o pid= --ppid " + shell).c_str()));
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(pane.wait_for_text("Stopped")) << pane.screen();
  EXPECT_FALSE(pane.alternate_screen());
  pane.type_line("stty -a > " + d + "stopped; fg");
  ASSERT_TRUE(wait_for([&] { return pane.alternate_screen(); })) << pane.screen();
  // The program is drawn again in full on the fresh alternate screen.
  ASSERT_TRUE(wait_for([&] { return shows_something(pane.screen()); })) << pane.screen();
  pane.keys("Escape");
  ASSERT_TRUE(pane.wait_for_text("Quarn Application Generator v1.06")) << pane.screen();
  ASSERT_TRUE(wait_for([&] { return !pane.alternate_screen(); }));
  pane.type_line("stty -a > " + d + "after");
  ASSERT_TRUE(pane.wait_for_file("after"));
  EXPECT_EQ(read_file(pane.directory() / "stopped"), read_file(pane.directory() / "before"));
  EXPECT_EQ(read_file(pane.directory() / "after"), read_file(pane.directory() / "before"));
}

TEST_F(RealTerminal, KeysTypedWhileStoppedReachTheProgramOnceContinued) {
  // Stopped and continued from outside (kill -TSTP, kill -CONT) while a script runs it: the
  // keys typed meanwhile wait in the terminal, and are the program's once it goes on.
  Pane pane(100, 30);
  pane.start_program();
  ASSERT_TRUE(pane.wait_for_text("handle \u25A0")) << pane.screen();
  const pid_t pid = pane.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(wait_for([&] { return !pane.alternate_screen(); })) << pane.screen();
  pane.tmux("send-keys -t t -l Nj");
  pane.keys("Enter");
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_TRUE(pane.wait_for_text("abbreviation (\u25A0")) << pane.screen();
  EXPECT_NE(pane.screen().find("handle Nj\u00B7"), std::string::npos) << pane.screen();
  pane.keys("Escape");
  EXPECT_TRUE(pane.wait_for_text("exit=0")) << pane.screen();
}

TEST(NotATerminal, SaysSoAndExitsWithTwo) {
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  const fs::path err = fs::temp_directory_path() / ("quarn-notty-" + std::to_string(getpid()));
  int status = 0;
  const std::string out = run(quoted(program) + " </dev/null 2>" + quoted(err.string()), &status);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(read_file(err),
            "quarnapp: needs a terminal (standard input and output must be a terminal)\n");
  fs::remove(err);
}

}  // namespace
