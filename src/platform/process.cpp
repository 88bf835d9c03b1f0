// Exit path and signal handling; see process.h.
#include "platform/process.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/syscalls.h"
#include "platform/terminal.h"

namespace {

// What the process keeps between a guard and its end; ProcessReset puts back
// these defaults.
struct ProcessState {
  struct sigaction SavedBreakHandler {};  // SIGINT handling found by InstallBreakGuard
  sigset_t SavedMask{};                   // signal mask found by HoldSignals
};
// Among the initialised data, beside the flag of GuardTerminal, for the reason
// Op is (runstate.cpp): every run saves its break handling here.
__attribute__((section(".data"))) ProcessState Proc;

// The catchable signals whose default action ends the process, besides the
// real-time ones. SIGINT is the break key's, SIGPIPE and SIGXFSZ are ignored:
// a closed console and a file-size limit show as failed writes instead.
const int kEndingSignals[] = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGALRM, SIGTERM,  SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

// The signals that stop the process: the job control of a shell (sent with
// kill, as the keys are raw). The run gives the terminal back before it stops
// and takes it again when it goes on.
const int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void EndingSignals(sigset_t* set) {
  sigemptyset(set);
  for (int sig : kEndingSignals) sigaddset(set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(set, sig);
}

// The ending and the stop signals: what a handler holds back while it gives
// the terminal back or takes it, so that the two never meet halfway.
void TerminalSignals(sigset_t* set) {
  EndingSignals(set);
  for (int sig : kStopSignals) sigaddset(set, sig);
}

void OnTerminate(int sig) {
  TerminalRestore();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  Sys.sigaction(sig, &dfl, nullptr);
  raise(sig);  // delivered, with the default action, once this handler returns
}

// Gives the terminal back, stops by `sig` as its default would, and takes the
// terminal again once the process goes on (SIGCONT). The signal is let
// through inside the handler, so the stop happens here and the run goes on
// right behind it; a process group that the kernel does not stop (an orphan)
// goes on at once. errno is the interrupted call's: it is kept.
void OnStop(int sig) {
  int savedErrno = errno;
  TerminalSuspend();
  struct sigaction dfl = {}, own = {};
  dfl.sa_handler = SIG_DFL;
  Sys.sigaction(sig, &dfl, &own);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, sig);
  Sys.sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(sig);
  Sys.sigprocmask(SIG_BLOCK, &just, nullptr);
  Sys.sigaction(sig, &own, nullptr);
  TerminalResume();
  errno = savedErrno;
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction act = {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  Sys.sigaction(sig, &act, nullptr);
}

// Takes over `sig` with `handler` unless it was handed over ignored (nohup)
// or already has a handler (a sanitizer's); while the handler runs, the
// signals in `mask` wait.
void TakeOver(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction old = {};
  if (Sys.sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction act = {};
  act.sa_handler = handler;
  act.sa_mask = mask;
  Sys.sigaction(sig, &act, nullptr);
}

}  // namespace

void ProcessInit() {
  // A console that went away is reported as a failed write, not a sudden end.
  Handle(SIGPIPE, SIG_IGN);
  // So is a write beyond the file-size limit: EFBIG, runtime error 101, undone.
  Handle(SIGXFSZ, SIG_IGN);
}

void GuardTerminal() {
  bool colours = ConsoleWritesColours();
  if (!TerminalFound() && !colours) return;
  // A test may run the program many times in one process. The flag starts
  // true so that it lives among the initialised data, as Proc does.
  static bool unregistered = true;
  if (unregistered) atexit(TerminalRestore);
  unregistered = false;
  sigset_t ending, held;
  EndingSignals(&ending);
  TerminalSignals(&held);
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sigismember(&ending, sig) == 1) TakeOver(sig, OnTerminate, held);
  for (int sig : kStopSignals) TakeOver(sig, OnStop, held);
  // A signal between the first change and the reading back of the modes
  // set would find nothing it knows as the run's own and leave the terminal
  // raw: it waits until both are known.
  HoldSignals();
  TerminalSetRunModes(colours);
  ReleaseSignals();
}

void ProcessExit(int code) {
  int err = ConsoleFlush();
  if (code == 0 && err != 0) code = err;
  Sys.exit(code);
  _exit(code);  // only reached if a test's exit hook returned
}

void InstallBreakGuard() {
  struct sigaction ign = {};
  ign.sa_handler = SIG_IGN;
  Sys.sigaction(SIGINT, &ign, &Proc.SavedBreakHandler);
}

void RemoveBreakGuard() {
  Sys.sigaction(SIGINT, &Proc.SavedBreakHandler, nullptr);
}

void HoldSignals() {
  sigset_t set;
  TerminalSignals(&set);
  Sys.sigprocmask(SIG_BLOCK, &set, &Proc.SavedMask);
}

void ReleaseSignals() {
  Sys.sigprocmask(SIG_SETMASK, &Proc.SavedMask, nullptr);
}

void ProcessReset() {
  Proc = ProcessState{};
}
