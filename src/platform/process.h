// The process: its one way out, the break key, and the signals that end it.
//
// Every end of a run, normal or not, leaves through ProcessExit, and exit()
// runs the terminal restore registered by GuardTerminal; every catchable signal
// that ends a process (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the
// real-time ones, ...) restores the terminal and then ends it by that signal.
// So no way out leaves a raw or coloured terminal behind. The stop signals of
// job control (SIGTSTP, SIGTTIN, SIGTTOU) give the terminal back before the
// process stops, and SIGCONT finds it taken again.
#pragma once

// Ignores SIGPIPE and SIGXFSZ, so a closed console or a file-size limit is a
// failed write.
void ProcessInit();

// Takes the terminal that ConsoleInit found (console.h), guarded: makes the
// process's end and every ending signal restore the terminal and the stop
// signals give it back for the stop, then sets the run's modes
// (terminal.h) with the signals held. Called once, right after ConsoleInit.
// A run on pipes without colours changes nothing to restore and so
// registers nothing and takes over no signal: a script's many short runs
// make none of those calls. A signal handed over ignored, or with a handler
// of its own, stays as it was.
void GuardTerminal();

// Flushes the console and ends the process with `code`. A console that could
// not be written turns a success into that write's error number.
[[noreturn]] void ProcessExit(int code);

// Makes the interrupt key ineffective (SIGINT ignored) / gives back the
// handling found before.
void InstallBreakGuard();
void RemoveBreakGuard();

// Defers every signal that would end or stop the process while an archive is
// between its old and its new state, or the terminal between its modes;
// HoldSignals calls may not nest.
void HoldSignals();
void ReleaseSignals();

// Forgets the saved signal handling (for tests that run the program
// in-process several times).
void ProcessReset();
