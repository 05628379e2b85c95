// The failure endings. The exit sequence clears the screen the message was printed on, so
// each message is also kept by the host, which shows it once the terminal is restored.
#include "appfile/file_failure.hpp"

#include <string_view>

#include "app/exit_sequence.hpp"
#include "platform/pc.hpp"
#include "screen/text_mode.hpp"

namespace {

// Strings for the DOS print service end in '$'; the kept text is the message without its
// line end and the '$'.
constexpr char create_failure_message[] = "Couldn't create application file.\r\n$";
constexpr char write_failure_message[] = "Couldn't write to the application file.\r\n$";

[[noreturn]] void failure_ending(const char* dos_message) {
  set_text_mode();
  pc::dos_print_string(dos_message);
  const std::string_view text{dos_message};
  pc::host_keep_message(text.substr(0, text.find('\r')));
  exit_sequence();
}

}  // namespace

void create_failure_ending() { failure_ending(create_failure_message); }
void write_failure_ending() { failure_ending(write_failure_message); }
