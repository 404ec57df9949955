#include "platform/terminal/process_end.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace twk {

void EndBySignal(int signal) {
  // A quit asked from outside is an end, not a crash worth a core file.
  if (signal == SIGQUIT) {
    const struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  // Reached only for a signal whose default action is not to end the process.
  _exit(128 + signal);
}

}  // namespace twk
