// /V end to end: the console lines of a single and of a wildcard run byte for
// byte, the key presses each run consumes, and how a wildcard run meets an
// archive without comment, an oversized comment, a directory or a damaged
// archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

const std::string kReading = "Ich lese die Datei, einen Moment.\r\n";
const std::string kShowPrompt =
    Lines({"Bitte eine Taste zum Anzeigen des Comment-Screens drücken..."});
const std::string kEndPrompt = Lines({"...Tastendruck beendet das Programm!"});
const std::string kNoComment = "Fehler: Kein Kommentar gespeichert!\r\n";
const std::string kTooBig = Lines({"Fehler: Gespeicherter Kommentar zu groß!"});

std::string Header(const std::string& pattern) {
  return Lines({"Anzeigen der Kommentare für die Files " + pattern + ".", ""});
}

std::string Reading(const std::string& name) {
  return "Lese Datei " + name + "...\xFB\r\n";
}

struct KeyRun {
  int code = -1;
  std::string out;
  off_t consumed = -1;  // how many stdin bytes the run read
};

// Runs margino with a regular file as stdin, so that the file offset shared
// with the child shows exactly how many key bytes it consumed.
KeyRun RunCountingKeys(const std::vector<std::string>& args, const std::string& dir,
                       const std::string& keys) {
  TempDir keyDir;
  WriteFile(keyDir / "keys", keys);
  int in = open((keyDir / "keys").c_str(), O_RDONLY);
  int out[2];
  if (in < 0 || pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    close(out[0]);
    ExecMargino(args, dir);
  }
  close(out[1]);
  KeyRun r;
  r.out = ReadToEnd(out[0]);
  close(out[0]);
  r.code = WaitExitCode(pid);
  r.consumed = lseek(in, 0, SEEK_CUR);
  close(in);
  return r;
}

}  // namespace

TEST(ViewSingle, WithComment) {
  TempDir dir;
  const std::string comment = Cp437("╔══╗\r\n║Hü║\r\n╚══╝");
  WriteFile(dir / "A.ZIP", BuildZip({.comment = comment}));
  RunResult r = RunMargino({"/V", "A"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + kReading + kShowPrompt + comment + "\r\n" + kEndPrompt);
}

TEST(ViewSingle, NamesResolveIgnoringCase) {
  TempDir dir;
  WriteFile(dir / "archiv.zip", BuildZip({.comment = "klein"}));
  mkdir((dir / "Sub").c_str(), 0755);
  WriteFile(dir / "Sub/Inner.Zip", BuildZip({.comment = "innen"}));
  const std::string shown = Banner() + kReading + kShowPrompt + "klein\r\n" + kEndPrompt;
  for (const std::string arg : {"archiv", "ARCHIV", "Archiv.Zip", "./archiv"}) {
    RunResult r = RunMargino({"/V", arg}, dir.path(), {.input = "12"});
    EXPECT_EQ(r.code, 0) << arg;
    EXPECT_EQ(r.out, shown) << arg;
  }
  RunResult r = RunMargino({"/v", "sub/inner"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.out, Banner() + kReading + kShowPrompt + "innen\r\n" + kEndPrompt);
}

TEST(ViewSingle, WithoutCommentNoPrompt) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({}));
  KeyRun r = RunCountingKeys({"/V", "a"}, dir.path(), "12");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + kReading + kNoComment);
  EXPECT_EQ(r.consumed, 0);
}

TEST(ViewSingle, MissingArchive) {
  TempDir dir;
  RunResult r = RunMargino({"/V", "a"}, dir.path());
  EXPECT_EQ(r.code, 10);
  EXPECT_EQ(r.out, Banner() + kReading + "\r\nFehler: Die Zip-Datei wurde nicht gefunden!\r\n");
}

TEST(ViewSingle, ChangesNothing) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "bleibt", .trailing = "stray"});
  WriteFile(dir / "A.ZIP", zip);
  struct stat before, after;
  stat((dir / "A.ZIP").c_str(), &before);
  EXPECT_EQ(RunMargino({"/V", "a"}, dir.path(), {.input = "12"}).code, 0);
  stat((dir / "A.ZIP").c_str(), &after);
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The example of a wildcard run: A.ZIP with a comment, B.ZIP without, in
// whatever order the directory lists them.
TEST(ViewWildcard, CommentAndNoComment) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "Kommentar von A"}));
  WriteFile(dir / "B.ZIP", BuildZip({}));
  WriteFile(dir / "C.TXT", "not visited");
  std::string expected = Banner() + Header("*.ZIP");
  for (const auto& name : ListingOrder(dir.path())) {
    if (name == "A.ZIP") expected += Reading("A.ZIP") + kShowPrompt + "Kommentar von A" + "\r\n";
    if (name == "B.ZIP") expected += Reading("B.ZIP") + kNoComment + "\r\n";
  }
  expected += kEndPrompt;
  KeyRun r = RunCountingKeys({"/V", "*"}, dir.path(), "12345");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.consumed, 2);  // one for A's comment, one at the end
  KeyRun lower = RunCountingKeys({"/v", "*.zip"}, dir.path(), "12345");
  EXPECT_EQ(lower.out, expected);
}

TEST(ViewWildcard, NoCommentsNeedsOneKey) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({}));
  WriteFile(dir / "B.ZIP", BuildZip({}));
  KeyRun r = RunCountingKeys({"/V", "?.ZIP"}, dir.path(), "12345");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Header("?.ZIP") + Reading(ListingOrder(dir.path())[0]) + kNoComment +
                       "\r\n" + Reading(ListingOrder(dir.path())[1]) + kNoComment + "\r\n" +
                       kEndPrompt);
  EXPECT_EQ(r.consumed, 1);
}

TEST(ViewWildcard, KeysAreConsumedOnePerPromptAndEofCountsAsKey) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "a"}));
  WriteFile(dir / "B.ZIP", BuildZip({.comment = "b"}));
  KeyRun r = RunCountingKeys({"/V", "*"}, dir.path(), "123456");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.consumed, 3);
  KeyRun single = RunCountingKeys({"/V", "a"}, dir.path(), "123456");
  EXPECT_EQ(single.consumed, 2);
  // A closed stdin: every prompt is passed at once, nothing hangs.
  KeyRun eof = RunCountingKeys({"/V", "*"}, dir.path(), "");
  EXPECT_EQ(eof.code, 0);
  EXPECT_EQ(eof.out, RunCountingKeys({"/V", "*"}, dir.path(), "xyz").out);
}

TEST(ViewWildcard, NoMatchIs17WithoutHeader) {
  TempDir dir;
  WriteFile(dir / "A.TXT", "x");
  for (const std::string pattern : {"*", "Z*", "nodir/*", "*.ARJ"}) {
    RunResult r = RunMargino({"/V", pattern}, dir.path());
    EXPECT_EQ(r.code, 17) << pattern;
    EXPECT_EQ(r.out, Banner() + "Fehler: Keine entsprechenden Dateien gefunden!\r\n") << pattern;
  }
}

// The directory part is opened but not shown; the names come as the
// directory spells them.
TEST(ViewWildcard, PatternWithDirectoryPart) {
  TempDir dir;
  mkdir((dir / "arc").c_str(), 0755);
  WriteFile(dir / "arc/one.zip", BuildZip({.comment = "eins"}));
  WriteFile(dir / "TOP.ZIP", BuildZip({.comment = "nicht hier"}));
  for (const std::string& pattern :
       std::vector<std::string>{"arc/*", "ARC/O*", dir / "arc/*.zip"}) {
    RunResult r = RunMargino({"/V", pattern}, dir.path(), {.input = "12"});
    EXPECT_EQ(r.code, 0) << pattern;
    std::string shownPattern = pattern == "arc/*"    ? "*.ZIP"
                               : pattern == "ARC/O*" ? "O*.ZIP"
                                                     : "*.ZIP";
    EXPECT_EQ(r.out, Banner() + Header(shownPattern) + Reading("one.zip") + kShowPrompt +
                         "eins\r\n" + kEndPrompt)
        << pattern;
  }
}

// An oversized comment is reported and the run goes on; its screen shows
// nothing, in particular not the previous archive's comment.
TEST(ViewWildcard, OversizedCommentGoesOn) {
  TempDir dir;
  WriteFile(dir / "P.ZIP", "");
  WriteFile(dir / "Q.ZIP", "");
  WriteFile(dir / "R.ZIP", "");
  std::vector<std::string> order = ListingOrder(dir.path());
  ASSERT_EQ(order.size(), 3u);
  WriteFile(dir / order[0], BuildZip({.comment = "vorher"}));
  WriteFile(dir / order[1], BuildZip({.comment = std::string(8193, 'G')}));
  WriteFile(dir / order[2], BuildZip({.comment = "nachher"}));
  KeyRun r = RunCountingKeys({"/V", "*"}, dir.path(), "1234567");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Header("*.ZIP") + Reading(order[0]) + kShowPrompt + "vorher\r\n" +
                       Reading(order[1]) + kTooBig + kShowPrompt + "\r\n" + Reading(order[2]) +
                       kShowPrompt + "nachher\r\n" + kEndPrompt);
  EXPECT_EQ(r.consumed, 4);
}

// A subdirectory that matches is visited like an archive and ends the run;
// so does a damaged archive. What came before it was shown.
TEST(ViewWildcard, FailureMidwayEndsTheRun) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", "");
  WriteFile(dir / "B.ZIP", "");
  std::vector<std::string> order = ListingOrder(dir.path());
  WriteFile(dir / order[0], BuildZip({.comment = "zuerst"}));
  WriteFile(dir / order[1], "kein Archiv");
  RunResult r = RunMargino({"/V", "*"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.out,
            Banner() + Header("*.ZIP") + Reading(order[0]) + kShowPrompt + "zuerst\r\n" +
                "Lese Datei " + order[1] + "...\r\n" +
                Cp437("Fehler: Datei ist kein ZIP-File bzw. die Datenstruktur wurde zerstört!") +
                "\r\n");

  TempDir sub;
  mkdir((sub / "D.ZIP").c_str(), 0755);
  RunResult d = RunMargino({"/V", "*.*"}, sub.path());
  EXPECT_EQ(d.code, 10);
  EXPECT_EQ(d.out, Banner() + Header("*.*") +
                       "Lese Datei D.ZIP...\r\nFehler: Die Zip-Datei wurde nicht gefunden!\r\n");
}

// Hidden files match, "." and ".." never; a read-only archive ends the run.
TEST(ViewWildcard, HiddenEntriesAndReadOnly) {
  TempDir dir;
  WriteFile(dir / ".HIDDEN.ZIP", BuildZip({}));
  RunResult r = RunMargino({"/V", "*.*"}, dir.path(), {.input = "1"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            Banner() + Header("*.*") + Reading(".HIDDEN.ZIP") + kNoComment + "\r\n" + kEndPrompt);
  chmod((dir / ".HIDDEN.ZIP").c_str(), 0444);
  RunResult ro = RunMargino({"/V", ".*"}, dir.path(), {.input = "1"});
  EXPECT_EQ(ro.code, 10);
  EXPECT_EQ(ro.out,
            Banner() + Header(".*") +
                "Lese Datei .HIDDEN.ZIP...\r\nFehler: Die Zip-Datei wurde nicht gefunden!\r\n");
}

// A wildcard in the directory part is taken literally.
TEST(ViewWildcard, WildcardInDirectoryPartIsLiteral) {
  TempDir dir;
  mkdir((dir / "arc1").c_str(), 0755);
  WriteFile(dir / "arc1/A.ZIP", BuildZip({.comment = "nicht"}));
  RunResult none = RunMargino({"/V", "arc?/*"}, dir.path(), {.input = "12"});
  EXPECT_EQ(none.code, 17);
  EXPECT_EQ(none.out, Banner() + "Fehler: Keine entsprechenden Dateien gefunden!\r\n");
  mkdir((dir / "arc?").c_str(), 0755);
  WriteFile(dir / "arc?/B.ZIP", BuildZip({.comment = "literal"}));
  RunResult r = RunMargino({"/V", "arc?/*"}, dir.path(), {.input = "12"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, Banner() + Header("*.ZIP") + Reading("B.ZIP") + kShowPrompt + "literal\r\n" +
                       kEndPrompt);
}

// On a pipe a key is one byte: an arrow key's three bytes are three keys.
TEST(ViewSingle, PipedKeyIsOneByte) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "k"}));
  KeyRun r = RunCountingKeys({"/V", "a"}, dir.path(), "\x1b[A\x1b[B");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.consumed, 2);
}

// A console that is gone (a pipe without reader) turns success into the
// write's error number, 29.
TEST(ViewSingle, ClosedConsoleIsAWriteFault) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "k"}));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);  // nobody will ever read
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);  // the program must ignore it itself
    execl(MARGINO_BINARY, MARGINO_BINARY, "/V", "a", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 29);
}
