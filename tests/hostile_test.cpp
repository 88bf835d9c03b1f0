// Hostile input end to end: damaged and deceptive archives through every
// operation, a sparse ZIP64 archive beyond 4 GiB, file names and comments
// made to attack the terminal.
//
// What must hold whatever the input: the run ends with its documented code
// (never a crash or a signal), a failed run leaves every file as it was and
// creates none, a successful change leaves an archive that Python's zipfile
// accepts with exactly the new comment, and no control byte of a name or a
// comment other than BEL, BS, LF and CR reaches the console.
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/runner.h"
#include "support/texts.h"
#include "support/utf8check.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

// The archive's comment in hex as Python's zipfile reads it, after checking
// every member's CRC when `testMembers`, or "invalid".
std::string PythonComment(const std::string& path, bool testMembers = true) {
  ReadersView v = ReadWithOtherPrograms(path, testMembers);
  if (!v.zipfileOpens || (testMembers && !v.membersIntact)) return "invalid";
  return v.commentHex;
}

// The C locale shows raw CP437 bytes, so only the bytes 0..31 and 127 are
// controls there; UTF-8 output must be valid UTF-8 without C1 controls.
// `commentControls` allows the BEL and BS that a shown comment may hold.
void ExpectNoControlBytes(const std::string& out, bool utf8, bool commentControls,
                          const std::string& where) {
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    bool allowed = c == '\r' || c == '\n' || (commentControls && (c == 7 || c == 8));
    ASSERT_FALSE((c < 32 || c == 127) && !allowed) << where << ": byte " << int(c) << " at " << i;
    if (c == '\r') {
      ASSERT_EQ(out.substr(i, 2), "\r\n") << where << ": lone CR at " << i;
    }
  }
  if (utf8) {
    ASSERT_EQ(Utf8Fault(out), "") << where;
  }
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- damaged archives through every operation ---

struct Op {
  const char* what;
  std::vector<std::string> args;
  std::string newComment;  // the comment A.ZIP carries after a success; "-": unchanged
};

const std::string kGood = "gut";
const std::string kText = "neu\r\n";

const Op kOps[] = {
    {"view", {"/V", "A"}, "-"},
    {"remove", {"/R", "A"}, ""},
    {"remove /V", {"/R", "A", "/V"}, ""},
    {"write", {"A", "TEXT.TXT"}, kText},
    {"write /V", {"A", "TEXT.TXT", "/V"}, kText},
    {"copy from", {"/C", "A", "GOOD"}, "-"},
    {"copy into", {"/C", "GOOD", "A"}, kGood},
    {"export", {"/W", "A"}, "-"},
};
constexpr size_t kOpCount = sizeof kOps / sizeof kOps[0];

struct Hostile {
  const char* what;
  std::string bytes;
  int codes[kOpCount];  // in the order of kOps
};

std::string LocalHeader() {
  return std::string("PK\x03\x04", 4) + std::string(26, '\0');
}

std::vector<Hostile> HostileFiles() {
  std::string valid = BuildZip({.comment = "abc"});
  std::string signatures;
  for (int i = 0; i < 5000; ++i) signatures += std::string("PK\x05\x06", 4);
  std::string onlyEnd = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const int all100[] = {100, 100, 100, 100, 100, 100, 100, 100};
  std::vector<Hostile> files;
  for (size_t n = 0; n <= 3; ++n) {
    Hostile h{"", std::string("PK\x03", n), {}};
    std::copy(all100, all100 + kOpCount, h.codes);
    files.push_back(h);
  }
  files[0].what = "0 bytes", files[1].what = "1 byte", files[2].what = "2 bytes";
  files[3].what = "3 bytes";
  // An end record alone is an empty archive (as for unzip and zipfile): read
  // and changed like any, its missing comment refused where one is read.
  files.push_back({"only an end record", onlyEnd, {0, 0, 0, 0, 0, 18, 0, 18}});
  // The last signature, or the end record, is cut off by the end of the file
  // before its length field: found, and that field cannot be read; a change
  // that does not read it first writes it (the record completed).
  files.push_back(
      {"signatures everywhere", LocalHeader() + signatures, {100, 0, 100, 0, 100, 100, 0, 100}});
  files.push_back({"end record cut short",
                   valid.substr(0, valid.size() - 8),
                   {100, 0, 100, 0, 100, 100, 0, 100}});
  // Without /V a removal or a write never reads the old comment, so a lying
  // length field is simply replaced.
  files.push_back({"length past the end",
                   BuildZip({.comment = "abc", .fieldLen = 200}),
                   {100, 0, 100, 0, 100, 100, 0, 100}});
  files.push_back(
      {"length 1, no byte behind", BuildZip({.fieldLen = 1}), {100, 0, 100, 0, 100, 100, 0, 100}});
  files.push_back({"length 65535, no byte behind",
                   BuildZip({.fieldLen = 65535}),
                   {15, 0, 15, 0, 15, 15, 0, 15}});
  files.push_back({"comment of 8193 bytes",
                   BuildZip({.comment = std::string(8193, 'g')}),
                   {15, 0, 15, 0, 15, 15, 0, 15}});
  return files;
}

const char* MessageOf(int code) {
  switch (code) {
    case 11:
      return "Fehler: Datei ist kein ZIP-File";
    case 12:
      return Text::kBadStructure.c_str();
    case 15:
      return "Fehler: Gespeicherter Kommentar zu gro";
    case 100:
      return "Runtime error 100 at ";
    default:
      return "";
  }
}

TEST(HostileArchive, EveryOperationEndsWithItsCodeAndLosesNothing) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is needed to check the changed archives";
  const std::string good = BuildZip({.comment = kGood});
  for (const Hostile& h : HostileFiles()) {
    for (size_t o = 0; o < kOpCount; ++o) {
      const Op& op = kOps[o];
      const std::string where = std::string(h.what) + ", " + op.what;
      TempDir dir;
      WriteFile(dir / "A.ZIP", h.bytes);
      WriteFile(dir / "GOOD.ZIP", good);
      WriteFile(dir / "TEXT.TXT", kText);
      RunResult r = RunMargino(op.args, dir.path(), {.input = "xyz"});
      int code = h.codes[o];
      ASSERT_EQ(r.code, code) << where << "\n" << r.out;
      EXPECT_NE(r.out.find(MessageOf(code)), std::string::npos) << where << "\n" << r.out;
      if (code == 100) {
        EXPECT_EQ(r.out.find("Fehler:"), std::string::npos) << where;
      }
      EXPECT_EQ(ReadFile(dir / "GOOD.ZIP"), good) << where;
      EXPECT_FALSE(FileExists(dir / "A.ANS")) << where;
      if (code != 0 || op.newComment == "-") {
        EXPECT_EQ(ReadFile(dir / "A.ZIP"), h.bytes) << where;
      } else {
        EXPECT_EQ(PythonComment(dir / "A.ZIP"), Hex(op.newComment)) << where;
      }
    }
  }
}

// Member data and comment full of end-record signatures around the real end
// record: the real one is taken, the comment comes out byte for byte, and a
// removal leaves a valid archive.
TEST(HostileArchive, SignaturesInDataAndCommentDoNotMislead) {
  std::string sigs;
  for (int i = 0; i < 300; ++i) sigs += std::string("PK\x05\x06", 4) + Le32(0) + Le32(0);
  const std::string comment = sigs.substr(0, 4000);
  for (const std::string& data :
       {sigs, sigs + sigs + sigs + sigs + sigs + sigs + sigs + sigs + sigs}) {
    TempDir dir;
    std::string zip = BuildZip({.members = {{"SIG.BIN", data}}, .comment = comment});
    WriteFile(dir / "A.ZIP", zip);
    RunResult r = RunMargino({"/W", "A"}, dir.path());
    ASSERT_EQ(r.code, 0) << data.size() << "\n" << r.out;
    EXPECT_EQ(ReadFile(dir / "A.ANS"), comment) << data.size();
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip);
    r = RunMargino({"/R", "A"}, dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), zip.substr(0, size_t(EndRecordOffset(zip)) + 20) + Le16(0));
    if (HaveTool("python3")) {
      EXPECT_EQ(PythonComment(dir / "A.ZIP"), "");
    }
  }
}

// --- a sparse ZIP64 archive beyond 4 GiB ---

int64_t SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int64_t{st.st_size} : -1;
}

// Disk use in KiB, as du reports it.
long DiskKiB(const std::string& path) {
  std::string out;
  if (Shell("du -k '" + path + "'", &out) != 0) return -1;
  return std::stol(out);
}

TEST(HostileArchive, SparseZip64BeyondFourGiBStaysSparseAndValid) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is needed to list the archive";
  TempDir dir;
  const std::string huge = dir / "HUGE.ZIP";
  WriteSparseZip64(huge, (uint64_t(1) << 32) + 4096, "riesig");
  ASSERT_LT(DiskKiB(huge), 1024) << "the file system keeps no sparse files";
  WriteFile(dir / "TEXT.TXT", kText);
  WriteFile(dir / "SMALL.ZIP", BuildZip({.comment = "klein"}));
  const int64_t size = SizeOf(huge);
  const int64_t endRecord = size - 22 - 6;

  struct Step {
    std::vector<std::string> args;
    std::string comment;  // HUGE.ZIP's comment afterwards
  } steps[] = {
      {{"/V", "huge"}, "riesig"}, {{"huge", "TEXT.TXT"}, kText}, {{"/C", "small", "huge"}, "klein"},
      {{"/W", "huge"}, "klein"},  {{"/R", "huge", "/V"}, ""},
  };
  for (const Step& s : steps) {
    RunResult r = RunMargino(s.args, dir.path(), {.input = "xyz"});
    ASSERT_EQ(r.code, 0) << s.args[0] << "\n" << r.out;
    EXPECT_EQ(SizeOf(huge), endRecord + 22 + int64_t(s.comment.size())) << s.args[0];
    EXPECT_LT(DiskKiB(huge), 1024) << s.args[0];
    EXPECT_EQ(PythonComment(huge, false), Hex(s.comment)) << s.args[0];
    if (HaveTool("unzip")) {
      std::string listing;
      EXPECT_EQ(Shell("unzip -l '" + huge + "'", &listing), 0) << s.args[0];
      EXPECT_NE(listing.find("4294971392"), std::string::npos) << listing;
    }
  }
  EXPECT_EQ(ReadFile(dir / "huge.ANS"), "klein");
}

// Only the archive's last bytes are read or written: one 4-byte read at 0
// for the signature, everything else within the end-record window.
TEST(HostileArchive, SparseZip64IsReadAndWrittenOnlyAtItsTail) {
  if (!HaveTool("strace")) GTEST_SKIP() << "strace is needed to watch the file calls";
  TempDir dir;
  const std::string huge = dir / "HUGE.ZIP";
  WriteSparseZip64(huge, (uint64_t(1) << 32) + 4096, "riesig");
  WriteFile(dir / "TEXT.TXT", kText);
  const int64_t window = 65536 + 22 + 20;
  for (const char* args : {"/V HUGE", "HUGE TEXT.TXT /V", "/R HUGE"}) {
    const int64_t size = SizeOf(huge);
    std::string trace;
    ASSERT_EQ(Shell("cd '" + dir.path() +
                        "' && strace -y -e trace=pread64,pwrite64,read,write -o trace.txt '" +
                        MARGINO_BINARY + "' " + args +
                        " </dev/null >/dev/null; echo rc=$?; cat trace.txt",
                    &trace),
              0);
    ASSERT_NE(trace.find("rc=0"), std::string::npos) << args << "\n" << trace;
    size_t calls = 0;
    for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = trace.substr(at, end - at);
      if (line.find("HUGE.ZIP>") == std::string::npos) continue;
      ++calls;
      ASSERT_TRUE(line.rfind("pread64(", 0) == 0 || line.rfind("pwrite64(", 0) == 0)
          << args << ": unpositioned call " << line;
      size_t close = line.rfind(')');
      size_t comma = line.rfind(',', close);
      int64_t offset = std::stoll(line.substr(comma + 1, close - comma - 1));
      EXPECT_TRUE(offset == 0 || offset >= size - window) << args << ": " << line;
    }
    EXPECT_GE(calls, 2u) << args << "\n" << trace;
  }
}

// --- names and comments that attack the terminal ---

TEST(HostileNames, NoControlByteOfANameReachesTheConsole) {
  const std::vector<std::string> names = {
      "a\x1b]0;TITEL\x07.zip",  // sets the window title
      "b\x1b[2J\x1b[31m.zip",   // clears the screen, turns red
      "c\x9b"
      "2J.zip",  // a raw C1 CSI, invalid UTF-8
      "d\xc2\x9b"
      "31m.zip",                        // a C1 CSI spelled in UTF-8
      "e\r\n\t\b\x7f.zip",              // line controls and DEL
      "f\xed\xa0\x80\xc0\xaf\xff.zip",  // a surrogate, an overlong "/", 0xFF
      "h\xc3\xa4\xe2\x86\x90.zip",      // valid UTF-8: ä and ←
  };
  const std::vector<std::vector<std::string>> runs = {
      {"/V", "*"}, {"/R", "*", "/V"}, {"*", "TEXT.TXT", "/V"}, {"/W", "*", "/V"}};
  for (bool utf8 : {false, true}) {
    for (const auto& args : runs) {
      TempDir dir;
      for (const auto& name : names) WriteFile(dir / name, BuildZip({.comment = "Kommentar"}));
      WriteFile(dir / "TEXT.TXT", "neu");
      RunResult r = RunMargino(args, dir.path(), {.input = std::string(20, 'k'), .utf8 = utf8});
      const std::string where = args[0] + " " + args[1] + (utf8 ? " UTF-8" : " C");
      ASSERT_EQ(r.code, 0) << where << "\n" << r.out;
      EXPECT_EQ(Count(r.out, utf8 ? "\u221A" : "\xFB"), names.size()) << where << "\n" << r.out;
      ExpectNoControlBytes(r.out, utf8, false, where);
      if (utf8) {
        EXPECT_NE(r.out.find("h\xc3\xa4\xe2\x86\x90.zip"), std::string::npos) << where;
      }
    }
  }
}

// A comment made of escape sequences, shown through a pipe by every
// operation that shows one: drawn as glyphs, never sent as ESC or C1.
TEST(HostileComment, EscapeSequencesAreDrawnByEveryOperation) {
  const std::string hostile =
      "\x1b[31mrot\x1b]0;TITEL\x07\x1b[2J\x1b"
      "c\x1b[?1049h\x9b"
      "31m\r\n";
  const std::vector<std::vector<std::string>> runs = {
      {"/V", "A"},       {"/R", "A", "/V"}, {"A", "TEXT.TXT", "/V"}, {"/C", "A", "B", "/V"},
      {"/W", "A", "/V"}, {"/V", "*"}};
  for (bool utf8 : {false, true}) {
    for (const auto& args : runs) {
      TempDir dir;
      WriteFile(dir / "A.ZIP", BuildZip({.comment = hostile}));
      WriteFile(dir / "B.ZIP", BuildZip({}));
      WriteFile(dir / "TEXT.TXT", "neu");
      RunResult r = RunMargino(args, dir.path(), {.input = "xyz", .utf8 = utf8});
      const std::string where = args[0] + " " + args[1] + (utf8 ? " UTF-8" : " C");
      ASSERT_EQ(r.code, 0) << where << "\n" << r.out;
      EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << where;
      EXPECT_NE(r.out.find(utf8 ? "\u2190[31mrot\u2190]0;TITEL\x07\u2190[2J\u2190"
                                  "c\u2190[?1049h\u00A2"
                                  "31m"
                                : "?[31mrot?]0;TITEL\x07?[2J?c?[?1049h\x9b"
                                  "31m"),
                std::string::npos)
          << where << "\n"
          << r.out;
      ExpectNoControlBytes(r.out, utf8, true, where);
    }
  }
}

}  // namespace

// The output check itself must catch what it is there for.
TEST(Utf8Check, FindsWhatATerminalCannotTake) {
  struct Case {
    std::string bytes;
    bool fine;
  };
  const Case cases[] = {
      {"plain \xE2\x94\x80 \xC3\xBC \xF0\x9F\x98\x80", true},
      {"\xC2\xA0 no-break space", true},
      {"\xC2\x9B csi as C1", false},
      {"\xC3", false},  // cut short
      {"\xC0\xAF overlong", false},
      {"\xED\xA0\x80 surrogate", false},
      {"\xE2\x28\xA1 bad continuation", false},
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Fault(c.bytes).empty(), c.fine) << c.bytes;
}
