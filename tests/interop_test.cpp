// Archives made by other tools stay valid for other tools: after a write, a
// removal or a copy, unzip -t accepts the archive and Python's zipfile reads
// exactly the new comment and finds every member intact. The archives are
// made here by Info-ZIP zip (deflated, several members) and by Python's
// zipfile, besides the builder's own stored ones, and self-extracting ones
// by the unzipsfx program in front of a zip archive (and cut from it again).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/expect.h"
#include "support/runner.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

bool HaveTools() {
  return HaveTool("zip") && HaveTool("unzip") && HaveTool("python3");
}

// Three members of different kinds, zipped by Info-ZIP with deflate and
// `comment` as the archive comment.
void MakeInfoZip(const TempDir& dir, const std::string& name, const std::string& comment) {
  WriteFile(dir / "m1.txt", std::string(4000, 'a') + "compressible text\r\n");
  WriteFile(dir / "m2.bin", BuildZip({.comment = "binary member"}));
  WriteFile(dir / "m3.txt", "short");
  WriteFile(dir / "comment.in", comment);
  std::string cmd = "cd '" + dir.path() + "' && zip -q -9 " + name + " m1.txt m2.bin m3.txt";
  if (!comment.empty()) cmd += " && zip -q -z " + name + " < comment.in";
  ASSERT_EQ(Shell(cmd + " && rm m1.txt m2.bin m3.txt comment.in"), 0);
}

// Two deflated members by Python's zipfile, with `comment`.
void MakePythonZip(const TempDir& dir, const std::string& name, const std::string& comment) {
  WriteFile(dir / "comment.in", comment);
  std::string script =
      "import zipfile\n"
      "with zipfile.ZipFile('" +
      name +
      "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.writestr('one.txt', 'eins\\r\\n' * 300)\n"
      "    z.writestr('dir/two.txt', 'zwei')\n"
      "    z.comment = open('comment.in', 'rb').read()\n";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(Shell("cd '" + dir.path() + "' && python3 make.py && rm make.py comment.in"), 0);
}

// The bytes of unzipsfx, a real self-extracting stub; empty where it
// cannot be read.
std::string SfxStub() {
  std::string path;
  if (Shell("command -v unzipsfx", &path) != 0) return "";
  return ReadFile(path.substr(0, path.find('\n')));
}

class Interop : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "zip, unzip or python3 missing";
  }
  TempDir dir;
};

TEST_F(Interop, WriteFromTextIntoToolMadeArchives) {
  const std::string text("Neuer Kommentar\r\nmit zwei Zeilen\r\n\x1A", 35);
  MakeInfoZip(dir, "INFO.ZIP", "zip's own comment, longer than the new one by a good margin......");
  MakePythonZip(dir, "PY.ZIP", "");
  WriteFile(dir / "K.TXT", text);
  RunResult r = RunMargino({"*.ZIP", "K.TXT"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.out;
  ExpectReadersAccept(dir / "INFO.ZIP", text);
  ExpectReadersAccept(dir / "PY.ZIP", text);
}

TEST_F(Interop, TheLargestCommentStaysReadable) {
  std::string text(8192, 'x');
  for (size_t i = 0; i < text.size(); i += 80) text[i] = '\n';
  MakePythonZip(dir, "PY.ZIP", "short");
  WriteFile(dir / "K.TXT", text);
  ASSERT_EQ(RunMargino({"PY", "K.TXT"}, dir.path()).code, 0);
  ExpectReadersAccept(dir / "PY.ZIP", text);
}

TEST_F(Interop, RemoveFromToolMadeArchives) {
  MakeInfoZip(dir, "INFO.ZIP", "weg damit");
  MakePythonZip(dir, "PY.ZIP", "auch weg");
  WriteFile(dir / "STORED.ZIP", BuildZip({.comment = "stored", .trailing = "stray"}));
  RunResult r = RunMargino({"/R", "*.ZIP"}, dir.path());
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* n : {"INFO.ZIP", "PY.ZIP", "STORED.ZIP"}) ExpectReadersAccept(dir / n, "");
}

TEST_F(Interop, CopyBetweenToolMadeArchives) {
  const std::string comment = "von Python\r\n";
  MakeInfoZip(dir, "INFO.ZIP", "Info-ZIP's own");
  MakePythonZip(dir, "SRC.ZIP", comment);
  ASSERT_EQ(RunMargino({"/C", "SRC", "INFO"}, dir.path()).code, 0);
  MakePythonZip(dir, "PY.ZIP", std::string(600, 'p'));
  ASSERT_EQ(RunMargino({"/C", "INFO", "PY"}, dir.path()).code, 0);
  ExpectReadersAccept(dir / "SRC.ZIP", comment);
  ExpectReadersAccept(dir / "PY.ZIP", comment);
  ExpectReadersAccept(dir / "INFO.ZIP", comment);
  // into itself, and into a stored archive without any comment
  ASSERT_EQ(RunMargino({"/C", "PY", "PY"}, dir.path()).code, 0);
  ExpectReadersAccept(dir / "PY.ZIP", comment);
  WriteFile(dir / "STORED.ZIP", BuildZip({.members = {{"S.TXT", "s"}, {"T.TXT", "t"}}}));
  ASSERT_EQ(RunMargino({"/C", "PY", "STORED"}, dir.path()).code, 0);
  ExpectReadersAccept(dir / "STORED.ZIP", comment);
}

TEST_F(Interop, ExportGivesTheCommentTheToolsRead) {
  MakeInfoZip(dir, "INFO.ZIP", "Info-ZIP comment\nline two\n");
  std::string before = ReadFile(dir / "INFO.ZIP");
  ReadersView view = ReadWithOtherPrograms(dir / "INFO.ZIP");
  ASSERT_TRUE(view.zipfileOpens && view.membersIntact);
  std::string stored = view.commentHex;
  ASSERT_FALSE(stored.empty());
  ASSERT_EQ(RunMargino({"/W", "INFO"}, dir.path()).code, 0);
  EXPECT_EQ(Hex(ReadFile(dir / "INFO.ANS")), stored);
  EXPECT_EQ(ReadFile(dir / "INFO.ZIP"), before);
}

// Self-extracting archives made with a real stub (unzipsfx, a program that
// extracts the archive behind it with its own code), with the offsets
// counted from the archive's start and, after zip -A, from the file's.
// Every read leaves the file as it was; every change keeps the program's
// bytes, and afterwards the program still tests its members without error,
// unzip gives the same verdict, and zipfile lists the same members with the
// new comment. The name is given whole, .EXE and all.
TEST_F(Interop, SelfExtractingArchivesAreReadAndChangedAndStillRun) {
  if (!HaveTool("unzipsfx")) GTEST_SKIP() << "unzipsfx missing";
  const std::string stub = SfxStub();
  ASSERT_FALSE(stub.empty()) << "unzipsfx cannot be read";
  MakeInfoZip(dir, "INNER.ZIP", "zip's own comment");
  const std::string inner = ReadFile(dir / "INNER.ZIP");
  const struct {
    std::vector<std::string> args;
    const char* comment;  // afterwards; nullptr: a read, nothing changes
  } ops[] = {
      {{"/V", "A.EXE"}, nullptr},
      {{"/W", "A.EXE", "OUT.ANS"}, nullptr},
      {{"/C", "A.EXE", "OTHER"}, nullptr},
      {{"A.EXE", "K.TXT"}, "neuer Kommentar\r\n"},
      {{"/R", "A.EXE"}, ""},
      {{"/C", "OTHER", "A.EXE"}, "anderer"},
  };
  for (bool adjusted : {false, true}) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(adjusted ? "zip -A, " : "") + op.args[0] + " " + op.args[1]);
      TempDir run;
      WriteFile(run / "A.EXE", stub + inner);
      if (adjusted) {
        ASSERT_EQ(Shell("zip -q -A '" + run / "A.EXE" + "'"), 0);
      }
      ASSERT_EQ(chmod((run / "A.EXE").c_str(), 0755), 0);
      WriteFile(run / "K.TXT", "neuer Kommentar\r\n");
      WriteFile(run / "OTHER.ZIP", BuildZip({.comment = "anderer"}));
      const std::string before = ReadFile(run / "A.EXE");
      ReadersView was = ReadWithOtherPrograms(run / "A.EXE");
      ASSERT_TRUE(was.zipfileOpens && was.membersIntact);
      EXPECT_EQ(was.unzipStatus, adjusted ? 0 : 1) << was.unzipOut;  // 1: the program in front
      RunResult r = RunMargino(op.args, run.path(), {.input = "xyz"});
      ASSERT_EQ(r.code, 0) << r.out;
      std::string after = ReadFile(run / "A.EXE");
      if (!op.comment) {
        EXPECT_TRUE(after == before) << "a read changed the program";
        std::string got = op.args[0] == "/W"   ? ReadFile(run / "OUT.ANS")
                          : op.args[0] == "/C" ? CommentOf(ReadFile(run / "OTHER.ZIP"))
                                               : ShownBy(r.out);
        EXPECT_EQ(Hex(got), was.commentHex) << r.out;
        continue;
      }
      EXPECT_TRUE(after.compare(0, stub.size(), stub) == 0) << "the program's bytes changed";
      std::string tested;
      EXPECT_EQ(Shell("cd '" + run.path() + "' && ./A.EXE -t", &tested), 0) << tested;
      EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
      ReadersView now = ReadWithOtherPrograms(run / "A.EXE");
      EXPECT_EQ(now.unzipStatus, was.unzipStatus) << now.unzipOut;
      EXPECT_TRUE(now.zipfileOpens && now.membersIntact);
      EXPECT_EQ(now.names, was.names);
      EXPECT_EQ(now.commentHex, Hex(op.comment));
    }
  }
}

// An archive cut from a self-extracting one after zip -A: its offsets still
// count from the program taken away. Alone, behind another archive and
// behind an empty 22-byte one, every change goes into it: unzip gives the
// same verdict and lists the same members before and after, zipfile lists
// them with the new comment, and the parts in front stay byte for byte.
TEST_F(Interop, AnArchiveCutFromASelfExtractingOneIsChangedWhereTheReadersSeeIt) {
  if (!HaveTool("unzipsfx")) GTEST_SKIP() << "unzipsfx missing";
  const std::string stub = SfxStub();
  ASSERT_FALSE(stub.empty()) << "unzipsfx cannot be read";
  MakeInfoZip(dir, "INNER.ZIP", "");
  WriteFile(dir / "A.EXE", stub + ReadFile(dir / "INNER.ZIP"));
  ASSERT_EQ(Shell("zip -q -A '" + dir / "A.EXE" + "'"), 0);
  const std::string cut = ReadFile(dir / "A.EXE").substr(stub.size());
  const std::string front = BuildZip({.members = {{"B.TXT", "b"}}, .comment = "davor"});
  const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const struct {
    const char* what;
    std::string bytes;
    size_t keep;  // bytes in front that stay
  } files[] = {{"alone", cut, 0},
               {"behind an archive", front + cut, front.size()},
               {"behind an empty archive", empty + cut, empty.size()}};
  const struct {
    std::vector<std::string> args;
    const char* comment;
  } ops[] = {{{"A.ZIP", "K.TXT"}, "neu\r\n"},
             {{"/R", "A.ZIP"}, ""},
             {{"/C", "OTHER", "A.ZIP"}, "anderer"}};
  for (const auto& f : files) {
    for (const auto& op : ops) {
      SCOPED_TRACE(std::string(f.what) + ": " + op.args[0]);
      TempDir run;
      WriteFile(run / "A.ZIP", f.bytes);
      WriteFile(run / "K.TXT", "neu\r\n");
      WriteFile(run / "OTHER.ZIP", BuildZip({.comment = "anderer"}));
      ReadersView was = ReadWithOtherPrograms(run / "A.ZIP");
      ASSERT_TRUE(was.zipfileOpens && was.membersIntact);
      EXPECT_EQ(was.names, "m1.txt\nm2.bin\nm3.txt\n");
      std::string listed, listedAfter;
      Shell("unzip -Z1 '" + run / "A.ZIP" + "' 2>/dev/null", &listed);
      RunResult r = RunMargino(op.args, run.path());
      EXPECT_EQ(r.code, 0) << r.out;
      if (r.code != 0) continue;
      const std::string after = ReadFile(run / "A.ZIP");
      EXPECT_TRUE(after.compare(0, f.keep, f.bytes, 0, f.keep) == 0) << "the part in front changed";
      ReadersView now = ReadWithOtherPrograms(run / "A.ZIP");
      EXPECT_EQ(now.unzipStatus, was.unzipStatus) << now.unzipOut;
      Shell("unzip -Z1 '" + run / "A.ZIP" + "' 2>/dev/null", &listedAfter);
      EXPECT_EQ(listedAfter, listed);
      EXPECT_EQ(listed, was.names);
      EXPECT_TRUE(now.zipfileOpens && now.membersIntact);
      EXPECT_EQ(now.names, was.names);
      EXPECT_EQ(now.commentHex, Hex(op.comment));
    }
  }
}

}  // namespace
