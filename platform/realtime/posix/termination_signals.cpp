// Taking over and giving back the termination signals. SIGXFSZ is not among them: the front
// ends ignore it, so that a file size limit makes a write fail instead of killing the program.
#include "platform/realtime/posix/termination_signals.hpp"

#include <signal.h>

namespace pc::realtime {
namespace {

constexpr int listed_signals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,  SIGUSR1,
                                  SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU,  SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

template <typename Each>
void for_each_termination_signal(Each each) {
  for (int s : listed_signals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

}  // namespace

void set_signal_action(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

bool is_termination_signal(int signal_number) {
  for (int s : listed_signals)
    if (s == signal_number) return true;
  return signal_number >= SIGRTMIN && signal_number <= SIGRTMAX;
}

void take_over_termination_signals(void (*handler)(int)) {
  for_each_termination_signal([handler](int s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
      set_signal_action(s, handler, SA_RESTART);
  });
}

void give_back_termination_signals(void (*handler)(int)) {
  for_each_termination_signal([handler](int s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == handler)
      set_signal_action(s, SIG_DFL, 0);
  });
}

}  // namespace pc::realtime
