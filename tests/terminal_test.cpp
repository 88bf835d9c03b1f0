// A run on a real (pseudo) terminal: colours and the clear appear there and
// never on a pipe, a key is one key whatever bytes it sends, Ctrl+C is a key,
// and the terminal gets its modes and colours back on every way out, signals
// included. A hostile comment cannot move the cursor, recolour or retitle.
// In-process, against a stand-in terminal: the modes are set and given back
// with the signals held off where a handler would find them half done.
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/syscalls.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/pty.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/tmux.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

const std::string kColours = "\x1b[0;37;40m";
const std::string kClear = "\x1b[2J\x1b[H";
const std::string kNormal = "\x1b[0m";
const std::string kReading = Text::kReadingFile + "\r\n";
// A terminal gets UTF-8 in the C locale too (the runs here are in it); a
// pipe gets the CP437 bytes.
const std::string kBanner = Banner(true);
const std::string kShowPrompt = Text::kShowPrompt + "\r\n";
const std::string kShowPromptPiped = Lines({Text::kShowPrompt});
const std::string kEndPrompt = Lines({Text::kEndPrompt});

// The flags a run changes and must give back.
void ExpectModesAsBefore(const struct termios& now, const struct termios& before) {
  EXPECT_EQ(now.c_lflag & ECHO, before.c_lflag & ECHO);
  EXPECT_EQ(now.c_lflag & ICANON, before.c_lflag & ICANON);
  EXPECT_EQ(now.c_lflag & ISIG, before.c_lflag & ISIG);
  EXPECT_EQ(now.c_lflag & IEXTEN, before.c_lflag & IEXTEN);
  EXPECT_EQ(now.c_oflag & ONLCR, before.c_oflag & ONLCR);
  EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

size_t Count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

bool EndedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// Removes the program's own escape sequences; what is left may hold none.
std::string WithoutOwnSequences(std::string s) {
  for (const std::string& seq : {kColours, kClear, kNormal}) {
    for (size_t at; (at = s.find(seq)) != std::string::npos;) s.erase(at, seq.size());
  }
  return s;
}

// Views A.ZIP in `dir` on a pseudo terminal, a key at each prompt; what the
// terminal received, or "" when a prompt never came or the run failed.
std::string ViewOnPty(const std::string& dir) {
  PtyRun run({"/V", "a"}, dir, CookedTermios());
  if (!run.WaitFor(kShowPrompt)) return "";
  run.Send("x");
  if (!run.WaitFor(kEndPrompt)) return "";
  run.Send("y");
  return EndedWith(run.Wait(), 0) ? run.Output() : "";
}

}  // namespace

TEST(Terminal, ColoursAndClearOnATtyOnly) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\nWelt\r\n"}));
  const std::string shown = ViewOnPty(dir.path());
  // ONLCR is off: the lone LF of the comment stays a lone LF, CR LF stays CR LF.
  EXPECT_EQ(shown, kColours + kBanner + kReading + kShowPrompt + kClear + "Hallo\nWelt\r\n\r\n" +
                       kEndPrompt + kNormal);
  RunResult piped = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(piped.code, 0);
  EXPECT_EQ(piped.out, Banner() + kReading + kShowPromptPiped + "Hallo\nWelt\r\n\r\n" + kEndPrompt);
}

TEST(Terminal, HelpBoxOnACleanScreen) {
  TempDir dir;
  PtyRun run({}, dir.path(), CookedTermios());
  EXPECT_TRUE(EndedWith(run.Wait(), 1));
  RunResult piped = RunMargino({}, dir.path());
  EXPECT_EQ(run.Output(), kColours + kClear + Utf8Of(piped.out) + kNormal);
  EXPECT_EQ(piped.out.find('\x1b'), std::string::npos);
}

// Only stdout is the terminal: colours and clear, no key reading from it,
// and its output modes still come back.
TEST(Terminal, StdoutTerminalStdinNotATerminal) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "a\nb"}));
  PtyRun run({"/V", "a"}, dir.path(), CookedTermios(), false, "/dev/null");
  EXPECT_TRUE(EndedWith(run.Wait(), 0));
  EXPECT_EQ(run.Output(), kColours + kBanner + kReading + kShowPrompt + kClear + "a\nb\r\n" +
                              kEndPrompt + kNormal);
  ExpectModesAsBefore(run.Modes(), CookedTermios());
}

// Keys that send several bytes (cursor, function, a UTF-8 letter) count once.
TEST(Terminal, EachKeyCountsOnce) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "erstes"}));
  WriteFile(dir / "B.ZIP", BuildZip({.comment = "zweites"}));
  PtyRun run({"/V", "*"}, dir.path(), CookedTermios(), true);
  const std::string prompt = "drücken...\r\n";
  ASSERT_TRUE(run.WaitFor(prompt));
  run.Send("\x1b[A");  // cursor up
  // The second comment's prompt comes, and the run waits there.
  for (int i = 0; i < 50 && Count(run.Output(), prompt) < 2; ++i) run.WaitFor("\x01", 0.1);
  ASSERT_EQ(Count(run.Output(), prompt), 2u) << run.Output();
  run.WaitFor("\x01", 0.4);
  EXPECT_TRUE(run.Running());
  run.Send("\xc3\xa4");  // ä
  ASSERT_TRUE(run.WaitFor(Text::kEndPrompt + "\r\n"));
  run.WaitFor("\x01", 0.4);
  EXPECT_TRUE(run.Running());
  run.Send("\x1bOP");  // F1
  EXPECT_TRUE(EndedWith(run.Wait(), 0));
  EXPECT_NE(run.Output().find("erstes"), std::string::npos);
  EXPECT_NE(run.Output().find("zweites"), std::string::npos);
  EXPECT_EQ(WithoutOwnSequences(run.Output()).find('\x1b'), std::string::npos);
}

// Runs /V on a comment with stdin from the pty itself (nullptr) or from
// `stdinFrom`, pressing Ctrl+C at both prompts. While the run waits, the
// terminal is raw: no echo, no line editing, no signal keys, no CR LF
// translation; Ctrl+C is the key press, the run ends with 0, nothing is
// echoed, and the modes found come back.
static void ExpectRawRunWithCtrlC(const char* stdinFrom) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar"}));
  struct termios before = CookedTermios();
  PtyRun run({"/V", "a"}, dir.path(), before, false, stdinFrom);
  ASSERT_TRUE(run.WaitFor(kShowPrompt));
  struct termios during = run.Modes();
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_oflag & ONLCR, 0u);
  run.Send("\x03");
  ASSERT_TRUE(run.WaitFor(kEndPrompt));
  run.Send("\x03");
  int status = run.Wait();
  EXPECT_TRUE(EndedWith(status, 0)) << status;
  EXPECT_EQ(run.Output(), kColours + kBanner + kReading + kShowPrompt + kClear + "Kommentar\r\n" +
                              kEndPrompt + kNormal);
  ExpectModesAsBefore(run.Modes(), before);
}

TEST(Terminal, CtrlCIsAKey) {
  ExpectRawRunWithCtrlC(nullptr);
}

// stdin opened as /dev/tty and stdout as the pty are one terminal under two
// names: the run must still keep it raw.
TEST(Terminal, OneTerminalUnderTwoNames) {
  ExpectRawRunWithCtrlC("/dev/tty");
}

// Every way out gives the terminal back: normal end, an error end, a
// runtime error, and every signal that ends a process while the run waits
// for a key, which then ends the run by that signal. A signal handed over
// ignored (SIGHUP under nohup, a shell's trap '' TERM) stays ignored: the run
// goes on at its prompt and ends normally.
TEST(Terminal, ModesRestoredOnEveryWayOut) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "k"}));
  WriteFile(dir / "SHORT.ZIP", "PK");
  struct termios before = CookedTermios();
  const struct {
    std::vector<std::string> args;
    int code;
  } ends[] = {{{"/V", "missing"}, 10}, {{"/V", "short"}, 100}, {{"/X"}, 25}, {{"/V", "a"}, 0}};
  for (const auto& e : ends) {
    PtyRun run(e.args, dir.path(), before);
    // Keys go only to a run that waits for them: after its end the restored
    // terminal would echo them.
    if (run.WaitFor(kShowPrompt, 2)) run.Send("xy");
    EXPECT_TRUE(EndedWith(run.Wait(), e.code)) << e.args[1 % e.args.size()];
    ExpectModesAsBefore(run.Modes(), before);
    ASSERT_GE(run.Output().size(), kNormal.size());
    EXPECT_EQ(run.Output().substr(run.Output().size() - kNormal.size()), kNormal);
  }
  struct SignalEnd {
    int sig;
    bool handedIgnored;
  };
  std::vector<SignalEnd> signalEnds;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                  SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX})
    signalEnds.push_back({sig, false});
  signalEnds.push_back({SIGHUP, true});
  signalEnds.push_back({SIGTERM, true});
  for (const SignalEnd& s : signalEnds) {
    SCOPED_TRACE(std::string(strsignal(s.sig)) + (s.handedIgnored ? ", handed over ignored" : ""));
    PtyRun run({"/V", "a"}, dir.path(), before, false, nullptr, {},
               s.handedIgnored ? std::vector<int>{s.sig} : std::vector<int>{});
    ASSERT_TRUE(run.WaitFor(kShowPrompt));
    // The signal comes while the run sleeps in its key read, not while it
    // is still on its way there.
    ASSERT_TRUE(run.WaitsForKey());
    run.Signal(s.sig);
    if (s.handedIgnored) {
      ASSERT_TRUE(run.WaitsForKey()) << run.Output();
      run.Send("x");
      ASSERT_TRUE(run.WaitFor(kEndPrompt)) << run.Output();
      run.Send("x");
      EXPECT_TRUE(EndedWith(run.Wait(), 0));
      EXPECT_EQ(run.Output(), kColours + kBanner + kReading + kShowPrompt + kClear + "k\r\n" +
                                  kEndPrompt + kNormal);
    } else {
      int status = run.Wait();
      EXPECT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : -1, s.sig);
      EXPECT_EQ(run.Output(), kColours + kBanner + kReading + kShowPrompt + kNormal);
    }
    ExpectModesAsBefore(run.Modes(), before);
  }
}

// A comment full of escape sequences is drawn as glyphs on the terminal.
TEST(Terminal, HostileCommentIsDrawnNotObeyed) {
  TempDir dir;
  const std::string hostile =
      "\x1b[31mrot\x1b]0;evil\x07\x1b[10;10H\x1b[2J\x1b"
      "c\x1bP1$r\x1b\\\x9b"
      "2J";
  WriteFile(dir / "A.ZIP", BuildZip({.comment = hostile}));
  for (bool utf8 : {false, true}) {
    PtyRun run({"/V", "a"}, dir.path(), CookedTermios(), utf8);
    ASSERT_TRUE(run.WaitFor("Taste"));
    run.Send("x");
    ASSERT_TRUE(run.WaitFor("...Tastendruck"));
    run.Send("y");
    EXPECT_TRUE(EndedWith(run.Wait(), 0));
    EXPECT_EQ(WithoutOwnSequences(run.Output()).find('\x1b'), std::string::npos) << utf8;
    if (utf8) {
      EXPECT_NE(run.Output().find("←[31mrot←]0;evil\x07←[10;10H←[2J←c←P1$r←\\¢2J"),
                std::string::npos);
    }
  }
}

// What a terminal emulator makes of it: the screen shows the glyphs and the
// window keeps its title.
TEST(Terminal, HostileCommentOnTheScreenOfTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "\x1b[31mrot\x1b]0;evil\x07\x1b[5;5Hhier\r\n"}));
  std::string title;
  std::string screen =
      TmuxScreen("cd '" + dir.path() + "' && LC_ALL=C.UTF-8 " + MARGINO_BINARY + " /V a", 80, 25,
                 "drücken", "x", "Tastendruck", "-p", &title);
  EXPECT_NE(screen.find("←[31mrot←]0;evil←[5;5Hhier"), std::string::npos) << screen;
  EXPECT_EQ(title.find("evil"), std::string::npos) << title;
  // The comment starts on the top line of the cleared screen.
  EXPECT_EQ(screen.substr(0, screen.find('\n')).find("←[31mrot"), 0u) << screen;
}

// A line that fills the screen's width moves the cursor to the next row at
// once, as on the old console: behind it CR LF leaves an empty row, and a BS
// stays at the left edge of the next row.
TEST(Terminal, FullWidthLineMovesToTheNextRow) {
  TempDir dir;
  const std::string comment = std::string(80, 'A') + "\r\nB\r\n" + std::string(80, 'E') + "\bF";
  WriteFile(dir / "A.ZIP", BuildZip({.comment = comment}));
  const std::string shown = ViewOnPty(dir.path());
  EXPECT_NE(shown.find(kClear + std::string(80, 'A') + "\r\n\r\nB\r\n" + std::string(80, 'E') +
                       "\r\nF\r\n" + kEndPrompt),
            std::string::npos)
      << shown;
}

// The same on the screen of a terminal emulator, at 80 columns and at
// another width.
TEST(Terminal, FullWidthLinesOnTheScreenOfTmux) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux not installed";
  for (int width : {80, 50, 132}) {
    TempDir dir;
    const std::string full(size_t(width), 'A'), last(size_t(width), 'E');
    WriteFile(dir / "A.ZIP", BuildZip({.comment = full + "\r\nB\r\n" + last + "\bF"}));
    std::string screen =
        TmuxScreen("cd '" + dir.path() + "' && LC_ALL=C.UTF-8 " + MARGINO_BINARY + " /V a", width,
                   25, "drücken", "x", "Tastendruck");
    std::vector<std::string> rows = ScreenRows(screen);
    ASSERT_GE(rows.size(), 6u) << screen;
    EXPECT_EQ(rows[0], full) << width;
    EXPECT_EQ(rows[1], "") << width;
    EXPECT_EQ(rows[2], "B") << width;
    EXPECT_EQ(rows[3], last) << width;
    EXPECT_EQ(rows[4], "F") << width;
    EXPECT_EQ(rows[5], Text::kEndPrompt) << width;
  }
}

// NO_COLOR leaves out the colours and keeps the clear; TERM=dumb or no TERM
// leaves out every escape sequence. The text is the same in every case, and
// on a terminal without escapes it is what a pipe gets, in UTF-8.
TEST(Terminal, NoColorAndDumbTerminals) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Hallo\r\nWelt"}));
  const std::string text = kBanner + kReading + kShowPrompt;
  const std::string rest = "Hallo\r\nWelt\r\n" + kEndPrompt;
  const struct {
    std::vector<std::string> env;
    std::string expected;
  } cases[] = {
      {{}, kColours + text + kClear + rest + kNormal},
      {{"NO_COLOR="}, kColours + text + kClear + rest + kNormal},  // empty: colours wanted
      {{"NO_COLOR=1"}, text + kClear + rest},
      {{"NO_COLOR=yes", "TERM=xterm-256color"}, text + kClear + rest},
      {{"TERM=dumb"}, text + rest},
      {{"TERM"}, text + rest},
      {{"TERM="}, text + rest},
      {{"TERM=dumb", "NO_COLOR=1"}, text + rest},
      // a terminal that takes no escape sequences gets none, forced or not
      {{"TERM=dumb", "CLICOLOR_FORCE=1"}, text + rest},
      {{"TERM", "CLICOLOR_FORCE=1"}, text + rest},
      {{"CLICOLOR_FORCE=1"}, kColours + text + kClear + rest + kNormal},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const std::string& e : c.env) what += e + " ";
    PtyRun run({"/V", "a"}, dir.path(), CookedTermios(), false, nullptr, c.env);
    ASSERT_TRUE(run.WaitFor(kShowPrompt)) << what;
    run.Send("x");
    ASSERT_TRUE(run.WaitFor(kEndPrompt)) << what;
    run.Send("y");
    EXPECT_TRUE(EndedWith(run.Wait(), 0)) << what;
    EXPECT_EQ(run.Output(), c.expected) << what;
    ExpectModesAsBefore(run.Modes(), CookedTermios());
  }
  RunResult piped = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(piped.out, Banner() + kReading + kShowPromptPiped + rest);
  // The help box on a dumb terminal: no clear before it.
  PtyRun help({}, dir.path(), CookedTermios(), false, nullptr, {"TERM=dumb"});
  EXPECT_TRUE(EndedWith(help.Wait(), 1));
  EXPECT_EQ(help.Output(), Utf8Of(RunMargino({}, dir.path()).out));
}

// A program that set the terminal's modes after Margino did (a pager that
// reads its keys from the same terminal: margino /V A | less) keeps them:
// they are not Margino's to give back.
TEST(Terminal, ModesSetByAnotherProgramStay) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "k"}));
  PtyRun run({"/V", "a"}, dir.path(), CookedTermios());
  ASSERT_TRUE(run.WaitFor(kShowPrompt));
  struct termios pager = run.Modes();
  pager.c_lflag |= ISIG;  // raw keys, as Margino reads them, but with signal keys
  pager.c_lflag &= ~ECHOE;
  run.SetModes(pager);
  run.Send("x");
  ASSERT_TRUE(run.WaitFor(kEndPrompt));
  run.Send("y");
  EXPECT_TRUE(EndedWith(run.Wait(), 0));
  struct termios now = run.Modes();
  EXPECT_EQ(now.c_lflag, pager.c_lflag);
  EXPECT_EQ(now.c_oflag, pager.c_oflag);
}

namespace {

// An interactive shell with job control (dash, which itself gives the
// terminal no modes back when a job stops) in a detached tmux window.
class ShellInTmux {
 public:
  explicit ShellInTmux(const std::string& dir) {
    static int serial = 0;
    tmux_ = "TERM=xterm tmux -f /dev/null -L margino-jobs-" + std::to_string(getpid()) + "-" +
            std::to_string(++serial) + " ";
    started_ = Shell(tmux_ + "new-session -d -x 100 -y 30 -s t \"cd '" + dir +
                     "' && exec env PS1='P$ ' LC_ALL=C.UTF-8 TERM=xterm dash -i\"") == 0;
    WriteFile(dir + "/modes",
              "echo MODES$1: $(stty -a | tr ' ;' '\\n\\n' |"
              " grep -xE -e '-?(echo|icanon|isig|iexten|onlcr)' | sort)\n");
  }
  ~ShellInTmux() { Shell(tmux_ + "kill-server"); }
  bool Started() const { return started_; }
  void Keys(const std::string& keys) { Shell(tmux_ + "send-keys -t t " + keys); }
  std::string Screen() {
    std::string screen;
    Shell(tmux_ + "capture-pane -p -t t", &screen);
    return screen;
  }
  // Waits up to 20 s until the screen shows `text` `times` times.
  bool WaitFor(const std::string& text, size_t times = 1) {
    for (int i = 0; i < 200; ++i) {
      if (Count(Screen(), text) >= times) return true;
      usleep(100000);
    }
    return false;
  }
  // Asks the shell for the terminal's modes and waits for them to be a
  // shell's own: echo, line editing, signal keys, CR LF translation.
  bool ModesAreSane() {
    std::string n = std::to_string(++modesAsked_);
    Keys("'sh modes " + n + "' Enter");
    return WaitFor("MODES" + n + ": echo icanon iexten isig onlcr");
  }
  // Brings the stopped `job` back to the foreground and waits until it runs.
  void Foreground(pid_t job);
  // Asks the shell for the last job's status and waits for it to be 0.
  bool EndedWithZero() {
    Keys("'echo END=$?' Enter");
    return WaitFor("END=0");
  }
  // The shell's one child (the job it runs), or -1.
  pid_t Job() {
    std::string pane;
    Shell(tmux_ + "display-message -p -t t '#{pane_pid}'", &pane);
    std::string shellPid = std::to_string(atoi(pane.c_str()));
    std::string children;
    Shell("cat /proc/" + shellPid + "/task/" + shellPid + "/children", &children);
    return children.empty() ? -1 : atoi(children.c_str());
  }

 private:
  std::string tmux_;
  bool started_ = false;
  int modesAsked_ = 0;  // numbers each look at the modes, so none is taken for another
};

// The state letter of process `pid` in /proc (S sleeping, T stopped ...).
char ProcessState(pid_t pid) {
  std::string stat;
  Shell("cat /proc/" + std::to_string(pid) + "/stat", &stat);
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Starts margino with `args` in the shell, waits for `until` on the screen
// and stops the run there with SIGsig; returns the stopped job, or -1.
pid_t StoppedAt(ShellInTmux& sh, const std::string& args, const std::string& until,
                const std::string& sig) {
  if (!sh.Started() || !sh.WaitFor("P$")) return -1;
  sh.Keys(std::string("'") + MARGINO_BINARY + " " + args + "' Enter");
  if (!sh.WaitFor(until)) return -1;
  pid_t job = sh.Job();
  if (job <= 0 || Shell("kill -" + sig + " " + std::to_string(job)) != 0) return -1;
  return sh.WaitFor("Stopped") ? job : -1;
}

void ShellInTmux::Foreground(pid_t job) {
  Keys("fg Enter");
  for (int i = 0; i < 100 && ProcessState(job) == 'T'; ++i) usleep(100000);
  usleep(300000);
}

}  // namespace

// Job control: a stop signal sent at a prompt gives the shell a sane
// terminal (echo, line editing, signal keys, CR LF translation), fg takes
// it raw again, and a key goes on with the run to its normal end.
TEST(Terminal, StopSignalsGiveTheTerminalBack) {
  if (!HaveTmux() || !HaveTool("dash")) GTEST_SKIP() << "tmux or dash not installed";
  for (const char* sig : {"TSTP", "TTIN", "TTOU"}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar"}));
    ShellInTmux sh(dir.path());
    pid_t job = StoppedAt(sh, "/V a", "drücken...", sig);
    ASSERT_GT(job, 0) << sh.Screen();
    EXPECT_EQ(ProcessState(job), 'T');
    EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
    // Back in the foreground the run waits for its key and shows the comment.
    sh.Foreground(job);
    sh.Keys("x");
    ASSERT_TRUE(sh.WaitFor("Kommentar")) << sh.Screen();
    ASSERT_TRUE(sh.WaitFor("Tastendruck")) << sh.Screen();
    // One key, no Enter: the terminal is raw again until the run's end.
    sh.Keys("y");
    ASSERT_TRUE(sh.WaitFor(Text::kEndPrompt + "\nP$")) << sh.Screen();
    EXPECT_TRUE(sh.EndedWithZero()) << sh.Screen();
    EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
  }
}

// Sent on in the background (bg), the run does not take the terminal from
// the shell: its next key read stops it again (SIGTTIN), and only fg gives
// it the terminal, raw, for the key that ends it.
TEST(Terminal, ResumedInTheBackgroundLeavesTheShellsTerminal) {
  if (!HaveTmux() || !HaveTool("dash")) GTEST_SKIP() << "tmux or dash not installed";
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar"}));
  ShellInTmux sh(dir.path());
  pid_t job = StoppedAt(sh, "/V a", "drücken...", "TSTP");
  ASSERT_GT(job, 0) << sh.Screen();
  sh.Keys("bg Enter");
  // It reads its key in the background: the kernel stops it again, and the
  // shell tells so at its next command.
  usleep(500000);
  for (int i = 0; i < 50 && ProcessState(job) != 'T'; ++i) usleep(100000);
  EXPECT_EQ(ProcessState(job), 'T');
  EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
  EXPECT_TRUE(sh.WaitFor("Stopped", 2)) << sh.Screen();
  sh.Foreground(job);
  sh.Keys("x");
  ASSERT_TRUE(sh.WaitFor("Tastendruck")) << sh.Screen();
  sh.Keys("y");
  ASSERT_TRUE(sh.WaitFor(Text::kEndPrompt + "\nP$")) << sh.Screen();
  EXPECT_TRUE(sh.EndedWithZero()) << sh.Screen();
  EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
}

// A stop while the comment is typed at the terminal (the text file "-"):
// the shell gets its terminal, and after fg the typing goes on line by line,
// echoed, until Ctrl+D ends the text.
TEST(Terminal, StopWhileATextIsTyped) {
  if (!HaveTmux() || !HaveTool("dash")) GTEST_SKIP() << "tmux or dash not installed";
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "alt"}));
  ShellInTmux sh(dir.path());
  ASSERT_TRUE(sh.Started());
  ASSERT_TRUE(sh.WaitFor("P$"));
  sh.Keys(std::string("'") + MARGINO_BINARY + " a -' Enter");
  ASSERT_TRUE(sh.WaitFor("Schreibe Kommentar")) << sh.Screen();
  sh.Keys("'erste Zeile' Enter");
  ASSERT_TRUE(sh.WaitFor("erste Zeile")) << sh.Screen();
  pid_t job = sh.Job();
  ASSERT_GT(job, 0);
  ASSERT_EQ(Shell("kill -TSTP " + std::to_string(job)), 0);
  ASSERT_TRUE(sh.WaitFor("Stopped")) << sh.Screen();
  EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
  sh.Foreground(job);
  sh.Keys("zweite Enter");
  EXPECT_TRUE(sh.WaitFor("\nzweite\n")) << sh.Screen();  // echoed as typed
  sh.Keys("C-d");
  ASSERT_TRUE(sh.WaitFor("√\nP$")) << sh.Screen();
  EXPECT_TRUE(sh.EndedWithZero()) << sh.Screen();
  EXPECT_EQ(CommentOf(ReadFile(dir / "A.ZIP")), "erste Zeile\nzweite\n");
  EXPECT_TRUE(sh.ModesAreSane()) << sh.Screen();
}

// An ending signal's handler restores the terminal from the modes the run
// knows as its own. Two moments could leave it nothing to go by: while the
// modes are set at the start, before they are read back, and while the exit
// restores them.
namespace {

// A colour terminal of 80 columns behind stdin and stdout, for a piece that
// runs in-process.
void StandInColourTerminal() {
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  StandInTerminal(80);
}

int (*RealSetModes)(int, int, const struct termios*);
int ModeSets = 0;              // mode changes seen
bool TermWaitedAtEach = true;  // SIGTERM was held back at every one of them
bool CutShort = false;         // the next mode change is interrupted by a handler's restore
int SetsOfTheHandler = 0;      // mode changes made by that restore

int WatchMask(int fd, int when, const struct termios* t) {
  sigset_t held;
  sigprocmask(SIG_BLOCK, nullptr, &held);
  if (sigismember(&held, SIGTERM) != 1) TermWaitedAtEach = false;
  ++ModeSets;
  return RealSetModes(fd, when, t);
}

int InterruptOnce(int fd, int when, const struct termios* t) {
  if (CutShort) {
    CutShort = false;
    Sys.tcsetattr = [](int f, int w, const struct termios* m) {
      ++SetsOfTheHandler;
      return RealSetModes(f, w, m);
    };
    TerminalRestore();  // what the handler of a signal arriving right here does
    Sys.tcsetattr = InterruptOnce;
  }
  return RealSetModes(fd, when, t);
}

}  // namespace

TEST(TerminalSignals, WaitWhileTheModesAreSet) {
  TempDir dir;
  RunPieceInProcess(
      [] {
        StandInColourTerminal();
        RealSetModes = Sys.tcsetattr;
        Sys.tcsetattr = WatchMask;
        ModeSets = 0;
        TermWaitedAtEach = true;
        ConsoleInit();
        GuardTerminal();
      },
      dir.path());
  EXPECT_EQ(ModeSets, 2);  // stdin raw, stdout without newline translation
  EXPECT_TRUE(TermWaitedAtEach);
}

TEST(TerminalSignals, ARestoreCutShortIsDoneWholeByTheHandler) {
  TempDir dir;
  RunPieceInProcess(
      [] {
        StandInColourTerminal();
        ConsoleInit();
        GuardTerminal();
        RealSetModes = Sys.tcsetattr;
        Sys.tcsetattr = InterruptOnce;
        CutShort = true;
        SetsOfTheHandler = 0;
        TerminalRestore();  // the exit's restore
      },
      dir.path());
  EXPECT_EQ(SetsOfTheHandler, 2);  // stdout and stdin given back before the end
}

namespace {

// What the terminal goes through in TerminalInterrupted's cases.
void ReadAText() {
  unsigned char buf[16];
  size_t got = 0;
  TerminalReadInput(buf, sizeof buf, &got);
}

void StopAndGoOn() {
  TerminalSuspend();
  TerminalResume();
}

}  // namespace

// Each mode change and colour sequence on the terminal is made again when a
// signal interrupts it (a drain waits for the output, so a stop or an ending
// signal may well arrive then): the terminal never stays raw or coloured
// because of one. Every call of the entry is interrupted in turn; the calls
// are those of the clean run with the interrupted one made twice.
TEST(TerminalSignals, AnInterruptedModeChangeOrColourWriteIsMadeAgain) {
  struct Case {
    const char* call;
    const char* what;
    bool takenFirst;  // the run's modes are set before the scope begins
    void (*step)();
  };
  const Case cases[] = {
      {"tcsetattr", "the run's modes set", false, GuardTerminal},
      {"tcsetattr", "the modes given back", true, TerminalRestore},
      {"write", "the colours given back", true, TerminalRestore},
      {"tcsetattr", "a text read line by line", true, ReadAText},
      {"tcsetattr", "a stop and the terminal taken again", true, StopAndGoOn},
      {"write", "a stop and the colours taken again", true, StopAndGoOn},
  };
  // The case's step with the call numbered `at` of its entry interrupted (0:
  // none); the calls of that entry as "fd N", and what reached stdout.
  auto runOnce = [](const Case& c, long at, std::vector<std::string>* calls) {
    TempDir dir;
    return RunPieceInProcess(
               [&] {
                 StandInColourTerminal();
                 Sys.tcgetpgrp = [](int) { return getpgrp(); };  // in the foreground
                 ConsoleInit();
                 if (c.takenFirst) GuardTerminal();
                 FaultScope faults({.at = at, .err = EINTR, .call = c.call});
                 c.step();
                 for (const FaultCall& call : faults.Calls())
                   if (call.name == c.call) calls->push_back(call.target);
               },
               dir.path())
        .out;
  };
  for (const Case& c : cases) {
    std::vector<std::string> clean;
    const std::string cleanOut = runOnce(c, 0, &clean);
    ASSERT_FALSE(clean.empty()) << c.what;
    for (long at = 1; at <= static_cast<long>(clean.size()); ++at) {
      SCOPED_TRACE(std::string(c.what) + ", " + c.call + " #" + std::to_string(at));
      std::vector<std::string> calls, again = clean;
      again.insert(again.begin() + at - 1, clean[at - 1]);
      EXPECT_EQ(runOnce(c, at, &calls), cleanOut);
      EXPECT_EQ(calls, again) << "the interrupted call was not made again";
    }
  }
}
