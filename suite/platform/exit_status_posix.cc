#include "suite/platform/exit_status.h"

#include <signal.h>
#include <string.h>

namespace autopick {
namespace {

#if !defined(AUTO_PICK_HAVE_SIGABBREV_NP)
// The signals the system's header defines, for a C library that cannot
// name them; where two names share a number, the first is the one glibc
// gives.
struct SignalName {
  int number;
  const char* name;
};
const SignalName kSignals[] = {
    {SIGABRT, "ABRT"},     {SIGALRM, "ALRM"}, {SIGBUS, "BUS"},   {SIGCHLD, "CHLD"},
    {SIGCONT, "CONT"},     {SIGFPE, "FPE"},   {SIGHUP, "HUP"},   {SIGILL, "ILL"},
    {SIGINT, "INT"},       {SIGKILL, "KILL"}, {SIGPIPE, "PIPE"}, {SIGQUIT, "QUIT"},
    {SIGSEGV, "SEGV"},     {SIGSTOP, "STOP"}, {SIGTERM, "TERM"}, {SIGTSTP, "TSTP"},
    {SIGTTIN, "TTIN"},     {SIGTTOU, "TTOU"}, {SIGUSR1, "USR1"}, {SIGUSR2, "USR2"},
    {SIGPROF, "PROF"},     {SIGSYS, "SYS"},   {SIGTRAP, "TRAP"}, {SIGURG, "URG"},
    {SIGVTALRM, "VTALRM"}, {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"},
#if defined(SIGPOLL)
    {SIGPOLL, "POLL"},
#endif
#if defined(SIGIO)
    {SIGIO, "IO"},
#endif
#if defined(SIGWINCH)
    {SIGWINCH, "WINCH"},
#endif
#if defined(SIGSTKFLT)
    {SIGSTKFLT, "STKFLT"},
#endif
#if defined(SIGPWR)
    {SIGPWR, "PWR"},
#endif
#if defined(SIGEMT)
    {SIGEMT, "EMT"},
#endif
#if defined(SIGINFO)
    {SIGINFO, "INFO"},
#endif
#if defined(SIGLOST)
    {SIGLOST, "LOST"},
#endif
};
#endif

// The abbreviation without its "SIG", or null for a signal without one.
const char* abbreviation(int signal_number) {
#if defined(AUTO_PICK_HAVE_SIGABBREV_NP)
  return ::sigabbrev_np(signal_number);
#else
  for (const SignalName& signal : kSignals)
    if (signal.number == signal_number) return signal.name;
  return nullptr;
#endif
}

std::string signal_name(int signal_number) {
  const char* name = abbreviation(signal_number);
  return name == nullptr ? "unknown signal" : std::string("SIG") + name;
}

}  // namespace

std::string describe(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::exited)
    return "exit status: " + std::to_string(static_cast<unsigned>(status.code));
  std::string text =
      "signal: " + std::to_string(status.code) + " (" + signal_name(status.code) + ")";
  if (status.core_dumped) text += " (core dumped)";
  return text;
}

}  // namespace autopick
