// Archives made by other tools stay valid for other tools: after a write, a
// removal or a copy, unzip -t accepts the archive and Python's zipfile reads
// exactly the new comment and finds every member intact. The archives are
// made here by Info-ZIP zip (deflated, several members) and by Python's
// zipfile, besides the builder's own stored ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
