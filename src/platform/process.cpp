// Exit path and signal handling; see process.h.
#include "platform/process.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/syscalls.h"

namespace {

struct sigaction SavedBreak;  // SIGINT handling found by BreakGuardOn
sigset_t SavedMask;           // signal mask found by HoldSignals

void OnTerminate(int sig) {
  ConsoleRestore();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  Sys.sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered, with the default action, once this handler returns
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction act = {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  Sys.sigaction(sig, &act, nullptr);
}

void TermSignals(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGTERM);
  sigaddset(set, SIGHUP);
}

}  // namespace

void ProcessInit() {
  static bool registered = false;  // a test may run the program many times in one process
  if (!registered) atexit(ConsoleRestore);
  registered = true;
  Handle(SIGTERM, OnTerminate);
  Handle(SIGHUP, OnTerminate);
  // A console that went away is reported as a failed write, not a sudden end.
  Handle(SIGPIPE, SIG_IGN);
}

void ProcessExit(int code) {
  int err = ConsoleFlush();
  if (code == 0 && err != 0) code = err;
  Sys.exit(code);
  _exit(code);  // only reached if a test's exit hook returned
}

void BreakGuardOn() {
  struct sigaction ign = {};
  ign.sa_handler = SIG_IGN;
  Sys.sigaction(SIGINT, &ign, &SavedBreak);
}

void BreakGuardOff() {
  Sys.sigaction(SIGINT, &SavedBreak, nullptr);
}

void HoldSignals() {
  sigset_t set;
  TermSignals(&set);
  Sys.sigprocmask(SIG_BLOCK, &set, &SavedMask);
}

void ReleaseSignals() {
  Sys.sigprocmask(SIG_SETMASK, &SavedMask, nullptr);
}
