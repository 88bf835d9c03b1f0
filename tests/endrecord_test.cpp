// Opening an archive and finding its end record: the backward search over
// the last 65536 + 22 bytes, which neither member data nor a comment holding
// the signature (or a whole copy of the record) misleads, ZIP64 archives, and
// every way the opening fails (codes 10, 11, 12, runtime error 100).
#include "archive/endrecord.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "frontend/runstate.h"
#include "platform/file.h"
#include "support/expect.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

const std::string kSig("PK\x05\x06", 4);
const std::string kReading = Text::kReadingFile + "\r\n";
const std::string kShowPrompt = Lines({Text::kShowPrompt});
const std::string kEndPrompt = Lines({Text::kEndPrompt});

// What FindEndRecord returns for the archive file `path`, open as Zip.ZipFile,
// and how sure it is (in *how).
int64_t SearchResult(const std::string& path, EndFound* how = nullptr) {
  if (FileOpenRW(path.c_str(), &Zip.ZipFile) != 0) throw std::runtime_error("open " + path);
  EndFound found;
  int64_t endPos = FindEndRecord(&found);
  FileClose(&Zip.ZipFile);
  if (how) *how = found;
  return endPos;
}

// The console of a single /V run that shows `comment`.
std::string ShownComment(const std::string& comment) {
  return Banner() + kReading + kShowPrompt + comment + "\r\n" + kEndPrompt;
}

// Member data of `size` bytes with a fake end record (signature and zero
// fields, so its central directory "ends" at offset 0) every 4 KiB.
std::string DataWithSignatures(size_t size) {
  std::string data(size, 'd');
  for (size_t at = 100; at + 22 < size; at += 4096)
    data.replace(at, 22, kSig + std::string(18, '\0'));
  return data;
}

struct SearchCase {
  const char* what;
  ZipLayout layout;
};

std::string Fixture(const std::string& name) {
  return ReadFile(std::string(MARGINO_SOURCE_DIR) + "/tests/fixtures/" + name);
}

}  // namespace

// Every archive here is valid and its end record is the one BuildZip wrote.
TEST(EndRecordSearch, FindsTheRealRecord) {
  std::string record22 = BuildZip({});
  record22 = record22.substr(record22.size() - 22);  // an end record without comment
  std::string zip64Record22 = BuildZip({.zip64 = true});
  zip64Record22 = zip64Record22.substr(zip64Record22.size() - 22);
  const SearchCase cases[] = {
      {"small archive", {.comment = "klein"}},
      {"no comment", {}},
      {"signature in member data beyond 64 KiB",
       {.members = {{"BIG.BIN", DataWithSignatures(200000)}}, .comment = "echt"}},
      {"signature in member data within the window",
       {.members = {{"A.BIN", DataWithSignatures(70000)}, {"B.BIN", DataWithSignatures(30000)}}}},
      {"record at 65532", {.comment = "x", .endRecordAt = 65532}},
      {"record at 65533", {.comment = "x", .endRecordAt = 65533}},
      {"record at 65534", {.comment = "x", .endRecordAt = 65534}},
      {"record at 65535", {.comment = "x", .endRecordAt = 65535}},
      {"record at 131068", {.endRecordAt = 131068}},
      {"comment holds the signature", {.comment = "vor PK\x05\x06 nach"}},
      {"comment is only the signature", {.comment = kSig}},
      {"comment ends in a copy of the record", {.comment = "Kopie:" + record22}},
      {"comment is a copy of the record", {.comment = record22}},
      {"stray bytes behind the record", {.comment = "c", .trailing = "stray bytes"}},
      {"stray copy of the record behind it", {.trailing = record22}},
      {"ZIP64 markers with locator", {.comment = "z64", .zip64 = true}},
      {"ZIP64 with stray bytes", {.trailing = "junk", .zip64 = true}},
      {"ZIP64, comment is a copy of the record", {.comment = zip64Record22, .zip64 = true}},
      {"comment of 65535 bytes", {.comment = std::string(65535, 'c')}},
      {"comment of 65535 bytes with signatures", {.comment = DataWithSignatures(65535)}},
      // as far back as zipfile looks: the record 65536 + 22 bytes before the end
      {"comment of 65535 bytes, one byte behind",
       {.comment = std::string(65535, 'c'), .trailing = "x"}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string zip = BuildZip(c.layout);
    WriteFile(dir / "T.ZIP", zip);
    // The real record stands right before the comment and the stray bytes.
    int64_t real = int64_t(zip.size() - c.layout.comment.size() - c.layout.trailing.size()) - 22;
    EXPECT_EQ(SearchResult(dir / "T.ZIP"), real + 4) << c.what;
  }
}

// Where no record has its central directory, the nearest whose central
// directory ends before it is taken; one whose central directory would end
// behind it never is. Such a guess is unsure where any signature stands
// behind the record guessed.
TEST(EndRecordSearch, FallbackAndRejectedRecords) {
  TempDir dir;
  std::string zip = BuildZip({.comment = "abc"});
  int64_t at = EndRecordOffset(zip);
  std::string shorter = zip;
  shorter.replace(size_t(at) + 12, 4, Le32(1));  // central directory ends before the record
  WriteFile(dir / "T.ZIP", shorter);
  EndFound how;
  EXPECT_EQ(SearchResult(dir / "T.ZIP", &how), at + 4);
  EXPECT_EQ(how, kEndGuessed);

  // Behind the guess: a signature cut off by the file's end, or a record
  // whose central directory would end behind it.
  for (const std::string& behind :
       {std::string("PK\x05\x06", 4),
        "PK\x05\x06" + std::string(8, '\0') + Le32(0x10000) + Le32(0) + Le16(0)}) {
    std::string unsure = shorter;
    unsure.replace(size_t(at) + 20, 2, Le16(uint16_t(3 + behind.size())));
    WriteFile(dir / "T.ZIP", unsure + behind);
    EXPECT_EQ(SearchResult(dir / "T.ZIP", &how), at + 4);
    EXPECT_EQ(how, kEndUnsure) << Hex(behind);
  }

  std::string longer = zip;
  longer.replace(size_t(at) + 12, 4, Le32(0x10000));  // would end behind the record
  WriteFile(dir / "T.ZIP", longer);
  EXPECT_EQ(SearchResult(dir / "T.ZIP"), 0);

  // Two inexact records: the one nearer the end wins.
  std::string two = shorter + shorter.substr(size_t(at));
  WriteFile(dir / "T.ZIP", two);
  EXPECT_EQ(SearchResult(dir / "T.ZIP", &how), int64_t(shorter.size()) + 4);
  EXPECT_EQ(how, kEndGuessed);

  // A record with ZIP64 markers but no locator before it is not exact, and
  // its markers put the central directory behind it: no record at all.
  std::string z64 = BuildZip({.zip64 = true});
  size_t loc = z64.find(std::string("PK\x06\x07", 4));
  ASSERT_NE(loc, std::string::npos);
  z64[loc + 3] = '\x08';
  WriteFile(dir / "T.ZIP", z64);
  EXPECT_EQ(SearchResult(dir / "T.ZIP"), 0);
}

// The search reads the archive's end only, whatever the archive's size.
TEST(EndRecordSearch, ReadsOnlyTheLastWindow) {
  TempDir dir;
  std::string zip =
      BuildZip({.members = {{"BIG.BIN", std::string(1 << 20, 'q')}}, .comment = "ende"});
  WriteFile(dir / "BIG.ZIP", zip);
  size_t bytesAsked = 0;
  long long lowestOffset = INT64_MAX;
  InProcessResult r;
  {
    FaultScope scope;
    r = RunInProcess({"/V", "big"}, dir.path(), "xy");
    for (const FaultCall& call : scope.Calls()) {
      if (call.name != "pread") continue;
      bytesAsked += call.bytes;
      if (call.offset > 0 && call.offset < lowestOffset) lowestOffset = call.offset;
    }
  }
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, ShownComment("ende"));
  // 4 signature bytes, the window (with room for a ZIP64 locator), 2 + 4 of the comment field.
  EXPECT_LE(bytesAsked, 4 + 65536 + 22 + 20 + 2 + 4u);
  EXPECT_EQ(lowestOffset, int64_t(zip.size()) - int64_t(65536 + 22 + 20));
}

// Through the whole program: each of these archives shows its own comment.
// Records at the window's edge, a signature in the comment, stray bytes and
// ZIP64 are cases/endrecord.test.
TEST(EndRecordSearch, ViewShowsTheRealComment) {
  TempDir dir;
  std::string record22 = BuildZip({}).substr(BuildZip({}).size() - 22);
  const std::pair<const char*, ZipLayout> cases[] = {
      {"member data", {.members = {{"BIG.BIN", DataWithSignatures(200000)}}, .comment = "echt"}},
      {"copy in comment", {.comment = "K" + record22}},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "A.ZIP", BuildZip(c.second));
    RunResult r = RunMargino({"/V", "A"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(r.code, 0) << c.first;
    std::string comment = c.second.comment;
    for (char& ch : comment)
      if (((unsigned char)ch < 32 || ch == 127) && ch != 7 && ch != 8 && ch != 10 && ch != 13)
        ch = ch == 0 ? ' ' : '?';
    EXPECT_EQ(r.out, ShownComment(comment)) << c.first;
  }
}

// An archive of more than 4 GiB (sparse, ZIP64): 64-bit offsets all the way.
TEST(EndRecordSearch, HugeZip64Archive) {
  TempDir dir;
  WriteSparseZip64(dir / "HUGE.ZIP", (uint64_t(1) << 32) + 12345, "riesig");
  RunResult r = RunMargino({"/V", "huge"}, dir.path(), {.input = "xy"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, ShownComment("riesig"));
}

TEST(OpenArchive, FailuresAndTheirCodes) {
  TempDir dir;
  std::string valid = BuildZip({.comment = "c"});
  std::string noRecord = valid.substr(0, size_t(EndRecordOffset(valid)));
  WriteFile(dir / "NOREC.ZIP", noRecord);
  WriteFile(dir / "EXE.ZIP", "MZ\x90\x00" + valid);  // an archive behind a program: read as any
  WriteFile(dir / "EXENOREC.ZIP", "MZ\x90\x00" + noRecord);
  WriteFile(dir / "TEXT.ZIP", "Hallo Welt, kein Archiv");
  WriteFile(dir / "SIGONLY.ZIP", std::string("PK\x03\x04", 4));
  std::string bigCd = valid;
  bigCd.replace(size_t(EndRecordOffset(valid)) + 12, 4, Le32(0x7FFFFFF0));
  WriteFile(dir / "BADCD.ZIP", bigCd);
  WriteFile(dir / "EXEBADCD.ZIP", "MZ\x90\x00" + bigCd);
  WriteFile(dir / "RO.ZIP", valid);
  chmod((dir / "RO.ZIP").c_str(), 0444);  // read-only: reading it is all /V asks
  mkdir((dir / "DIR.ZIP").c_str(), 0755);
  mkfifo((dir / "FIFO.ZIP").c_str(), 0644);

  const std::string notFound = kReading + "\r\nFehler: Die Zip-Datei wurde nicht gefunden!\r\n";
  const std::string noZip = kReading + "\r\n" + Cp437(Text::kNotAnArchive) + "\r\n";
  const std::string badStructure =
      kReading + "\r\nFehler: Falsche Datenstruktur. Bitte DIZARI benutzen!\r\n";
  const struct {
    const char* name;
    int code;
    std::string text;
  } cases[] = {
      {"missing", 10, notFound},   {"ro", 0, kReading + kShowPrompt + "c\r\n" + kEndPrompt},
      {"dir", 10, notFound},       {"fifo", 10, notFound},
      {"nodir/a", 10, notFound},   {"exe", 0, kReading + kShowPrompt + "c\r\n" + kEndPrompt},
      {"text", 11, noZip},         {"sigonly", 12, badStructure},
      {"norec", 12, badStructure}, {"badcd", 12, badStructure},
      {"exenorec", 11, noZip},     {"exebadcd", 11, noZip},
  };
  for (const auto& c : cases) {
    RunResult r = RunMargino({"/V", c.name}, dir.path(), {.input = "xy"});
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.out, Banner() + c.text) << c.name;
  }
  struct stat st;
  ASSERT_EQ(stat((dir / "RO.ZIP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadFile(dir / "RO.ZIP"), valid);
}

// Archives joined by cat: the record of the last archive is the one every
// other reader takes, so it is the one used, also where the first one's
// comment length reaches over the one behind it. Stray bytes and copies of
// a record never count (nor, as the next test shows, the zeros of an empty
// record inside a comment).
TEST(EndRecordSearch, ConcatenatedArchivesUseTheLastOne) {
  const std::string a = BuildZip({.comment = "comment of a"});
  const std::string b = BuildZip({.members = {{"B.TXT", "second\r\n"}}, .comment = "of b"});
  const std::string c = BuildZip({.members = {{"C.TXT", "third"}}});
  const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const struct {
    const char* what;
    std::string bytes;
    int64_t record;  // offset of the record to be taken
  } cases[] = {
      {"a b", a + b, int64_t(a.size()) + EndRecordOffset(b)},
      {"a b c", a + b + c, int64_t(a.size() + b.size()) + EndRecordOffset(c)},
      {"a b, stray bytes", a + b + "stray", int64_t(a.size()) + EndRecordOffset(b)},
      {"a, stray bytes, b", a + "stray" + b, int64_t(a.size() + 5) + EndRecordOffset(b)},
      {"a b with a comment", a + BuildZip({.comment = "PK\x05\x06"}),
       int64_t(a.size()) + EndRecordOffset(BuildZip({}))},
      {"a, b inside a's comment", BuildZip({.comment = b}),
       EndRecordOffset(BuildZip({.comment = b})) + 22 + EndRecordOffset(b)},
      {"a, b inside a's comment of length 65535", BuildZip({.comment = b, .fieldLen = 0xFFFF}),
       EndRecordOffset(BuildZip({.comment = b})) + 22 + EndRecordOffset(b)},
      {"a, b, c inside a's comment of length 65535",
       BuildZip({.comment = b + c, .fieldLen = 0xFFFF}),
       EndRecordOffset(BuildZip({.comment = b + c})) + 22 + int64_t(b.size()) + EndRecordOffset(c)},
      {"a, an empty archive", a + empty, int64_t(a.size())},
      {"a, an empty archive behind stray bytes", a + "stray" + empty, int64_t(a.size()) + 5},
      {"a b, an empty archive", a + b + empty, int64_t(a.size() + b.size())},
      // The offsets of the last archive count from a program taken away
      // again: its directory's offset field points behind its start.
      {"b, a stripped archive", Fixture("JOINSTRIP.ZIP"),
       int64_t(Fixture("JOINSTRIP.ZIP").rfind(kSig))},
      {"an empty archive, a stripped archive", Fixture("EMPTYSTRIP.ZIP"),
       int64_t(Fixture("EMPTYSTRIP.ZIP").rfind(kSig))},
  };
  TempDir dir;
  for (const auto& k : cases) {
    WriteFile(dir / "T.ZIP", k.bytes);
    EndFound how;
    EXPECT_EQ(SearchResult(dir / "T.ZIP", &how), k.record + 4) << k.what;
    EXPECT_EQ(how, kEndReal) << k.what;
  }
}

// The readers take the last signature of all. Where a whole record stands
// behind the comment of the last one whose central directory is there, they
// take it (and what it names), so the end taken is unsure; so too inside
// that comment where they find a directory for it (right before it, or
// where its offset field says) or list an empty archive. A record inside
// the comment with no directory at either place, or a signature the file's
// end cuts off, leaves it sure.
TEST(EndRecordSearch, ARecordBehindTheCommentMakesTheEndUnsure) {
  const std::string a = BuildZip({.comment = "comment of a"});
  const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const std::string b = BuildZip({.members = {{"B.TXT", "second\r\n"}}, .comment = "of b"});
  const std::string bRecord = b.substr(size_t(EndRecordOffset(b)));
  const std::string signBlock = Fixture("SIGNBLOCK.ZIP");
  const struct {
    const char* what;
    std::string bytes;
    int64_t record;  // offset of the record taken
    EndFound how;
  } cases[] = {
      {"a, b's end record alone", a + bRecord, EndRecordOffset(a), kEndRealUnsure},
      {"a, stray bytes, b's end record", a + "xy" + bRecord, EndRecordOffset(a), kEndRealUnsure},
      {"b, an archive whose directory ends in a signature block", signBlock,
       EndRecordOffset(signBlock.substr(0, signBlock.find("PK\x03\x04", 4))), kEndRealUnsure},
      {"an empty archive, an archive with a wrong entry", Fixture("WRONGENTRY.ZIP"), 0,
       kEndRealUnsure},
      {"a, b's end record in a's comment", BuildZip({.comment = "K" + bRecord}),
       EndRecordOffset(BuildZip({.comment = "K" + bRecord})), kEndReal},
      {"a, a signature cut off by the file's end", a + kSig, EndRecordOffset(a), kEndReal},
      {"a, empty records inside a's comment", BuildZip({.comment = "x" + empty + "y" + empty}),
       EndRecordOffset(BuildZip({.comment = "x" + empty + "y" + empty})), kEndRealUnsure},
      {"an empty archive, an empty record in its comment",
       std::string("PK\x05\x06", 4) + std::string(16, '\0') + Le16(24) + "x" + empty + "y", 0,
       kEndRealUnsure},
      {"a b, empty records in b's comment", a + BuildZip({.comment = empty + empty}),
       int64_t(a.size()) + EndRecordOffset(BuildZip({})), kEndRealUnsure},
      {"a, an archive with a wrong entry inside a's comment", Fixture("INSIDEWRONG.ZIP"),
       int64_t(Fixture("INSIDEWRONG.ZIP").find(kSig)), kEndRealUnsure},
      {"a, an archive found by its offset field inside a's comment", Fixture("INSIDEOFFSET.ZIP"),
       int64_t(Fixture("INSIDEOFFSET.ZIP").find(kSig)), kEndRealUnsure},
  };
  TempDir dir;
  for (const auto& k : cases) {
    WriteFile(dir / "T.ZIP", k.bytes);
    EndFound how;
    EXPECT_EQ(SearchResult(dir / "T.ZIP", &how), k.record + 4) << k.what;
    EXPECT_EQ(how, k.how) << k.what;
  }
}

namespace {

// One change of a joined archive and the comment it leaves.
struct Change {
  std::vector<std::string> args;
  std::string comment;  // afterwards
};

// The three changes a joined archive goes through, the archive named
// `archive` as typed: a comment set from K.TXT, the comment removed, the
// comment of OTHER.ZIP copied; PutChangeSources puts those files in place.
std::vector<Change> ThreeChanges(const std::string& archive) {
  return {
      {{archive, "K.TXT"}, "neuer Kommentar"},
      {{"/R", archive}, ""},
      {{"/C", "OTHER", archive}, "anderer"},
  };
}

void PutChangeSources(const TempDir& dir) {
  WriteFile(dir / "K.TXT", "neuer Kommentar");
  WriteFile(dir / "OTHER.ZIP", BuildZip({.comment = "anderer"}));
}

}  // namespace

// A concatenation made by zip and cat: a change goes into the last archive,
// which unzip and Python's zipfile read afterwards with the new comment and
// all its members; the first is never changed, which would cut the last away.
TEST(EndRecordSearch, ConcatenatedArchiveStaysReadableAfterAChange) {
  if (!HaveTool("unzip") || !HaveTool("python3")) GTEST_SKIP() << "unzip and python3 are needed";
  const std::string concat = Fixture("CONCAT.ZIP");
  for (const Change& c : ThreeChanges("concat")) {
    TempDir dir;
    WriteFile(dir / "CONCAT.ZIP", concat);
    PutChangeSources(dir);
    RunResult v = RunMargino({"/V", "concat"}, dir.path(), {.input = "ab"});
    EXPECT_NE(v.out.find("comment of b"), std::string::npos) << v.out;
    RunResult r = RunMargino(c.args, dir.path());
    ASSERT_EQ(r.code, 0) << r.out;
    std::string after = ReadFile(dir / "CONCAT.ZIP");
    size_t bStart = concat.find(std::string("PK\x03\x04", 4), 4);
    ASSERT_NE(bStart, std::string::npos);
    // The first archive and the second's members stay as they were.
    size_t bRecord = concat.rfind(std::string("PK\x05\x06", 4));
    EXPECT_EQ(after.substr(0, bRecord + 20), concat.substr(0, bRecord + 20));
    // unzip warns (1) about the first archive in front, and tests the second.
    ReadersView readers = ReadWithOtherPrograms(dir / "CONCAT.ZIP");
    EXPECT_LE(readers.unzipStatus, 1) << readers.unzipOut;
    EXPECT_NE(readers.unzipOut.find("No errors detected"), std::string::npos) << readers.unzipOut;
    EXPECT_TRUE(readers.zipfileOpens && readers.membersIntact);
    EXPECT_EQ(readers.names, "B.TXT\n");
    EXPECT_EQ(readers.commentHex, Hex(c.comment));
  }
}

namespace {

// The comment and the member names unzip shows for the archive at `path`.
std::string UnzipView(const std::string& path) {
  std::string comment, names;
  Shell("unzip -z '" + path + "' 2>/dev/null | tail -n +2", &comment);
  Shell("unzip -Z1 '" + path + "' 2>/dev/null | grep -vx 'Empty zipfile.'", &names);
  return comment + "|" + names;
}

// What Margino's /V shows of the archive A.ZIP in `dir`: the comment ("" after
// the no-comment message), or the whole console of a run that failed.
std::string MarginoShows(const std::string& dir) {
  RunResult v = RunMargino({"/V", "a"}, dir, {.input = "ab"});
  if (v.code == 0 && v.out == Banner() + kReading + "Fehler: Kein Kommentar gespeichert!\r\n")
    return "";
  size_t from = v.out.find(kShowPrompt);
  if (v.code != 0 || from == std::string::npos) return v.out;
  from += kShowPrompt.size();
  return v.out.substr(from, v.out.rfind("\r\n" + kEndPrompt) - from);
}

}  // namespace

// Joined archives as cat makes them of zip's own output: a streamed archive
// (zip writing to a pipe puts a ZIP64 end record and locator between its
// central directory and its end record) and an empty 22-byte archive behind
// another, and an archive behind one whose comment length reaches over it. Margino shows the
// comment that unzip and zipfile show, and each change goes into that archive: the first part stays
// byte for byte, the members of every part stay readable, and both readers see the new comment.
// Taking the first archive instead would cut the rest away at a change.
TEST(EndRecordSearch, JoinedStreamedAndEmptyArchivesAsOtherReadersSeeThem) {
  if (!HaveTool("zip") || !HaveTool("unzip") || !HaveTool("python3"))
    GTEST_SKIP() << "zip, unzip and python3 are needed";
  TempDir made;
  ASSERT_EQ(Shell("echo hi | zip -q - - >'" + made / "S.ZIP" + "'"), 0);
  const std::string streamed = ReadFile(made / "S.ZIP");
  ASSERT_NE(streamed.find(std::string("PK\x06\x07", 4)), std::string::npos) << "no ZIP64 locator";
  const std::string a = BuildZip({.members = {{"A.TXT", "erstes\r\n"}}, .comment = "comment of a"});
  const std::string empty = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  const struct {
    const char* what;
    std::string bytes;
    std::string names;  // what zipfile lists before and after
  } joined[] = {
      {"a, streamed", a + streamed, "-\n"},
      {"a, empty", a + empty, ""},
      {"a, streamed, empty", a + streamed + empty, ""},
      {"streamed, empty", streamed + empty, ""},
      // The first one's comment length reaches over the one joined behind it.
      {"b inside a's comment", Fixture("INSIDEEXACT.ZIP"), "B1.TXT\nB2.TXT\n"},
      {"b inside a's comment of length 65535", Fixture("INSIDELONG.ZIP"), "B1.TXT\nB2.TXT\n"},
  };
  for (const auto& j : joined) {
    for (const Change& c : ThreeChanges("a")) {
      SCOPED_TRACE(std::string(j.what) + ": " + c.args[0]);
      TempDir dir;
      WriteFile(dir / "A.ZIP", j.bytes);
      PutChangeSources(dir);
      ReadersView before = ReadWithOtherPrograms(dir / "A.ZIP");
      ASSERT_TRUE(before.zipfileOpens && before.membersIntact);
      EXPECT_EQ(before.names, j.names);
      // Before the change: all three show the same archive's comment.
      std::string comment = UnzipView(dir / "A.ZIP");
      comment = comment.substr(0, comment.rfind('|'));
      if (!comment.empty() && comment.back() == '\n') comment.pop_back();
      EXPECT_EQ(Hex(comment), before.commentHex);
      EXPECT_EQ(MarginoShows(dir.path()), comment);
      RunResult r = RunMargino(c.args, dir.path());
      ASSERT_EQ(r.code, 0) << r.out;
      std::string after = ReadFile(dir / "A.ZIP");
      EXPECT_EQ(after.substr(0, a.size()), j.bytes.substr(0, a.size()));
      size_t record = j.bytes.rfind(std::string("PK\x05\x06", 4));
      EXPECT_EQ(after.substr(0, record + 20), j.bytes.substr(0, record + 20));
      ReadersView v = ReadWithOtherPrograms(dir / "A.ZIP");
      EXPECT_LE(v.unzipStatus, 1) << v.unzipOut;
      EXPECT_TRUE(v.zipfileOpens && v.membersIntact);
      EXPECT_EQ(v.names, j.names);
      EXPECT_EQ(v.commentHex, Hex(c.comment));
      EXPECT_EQ(UnzipView(dir / "A.ZIP"),
                c.comment + (c.comment.empty() ? "" : "\n") + "|" + j.names);
      EXPECT_EQ(MarginoShows(dir.path()), c.comment);
    }
  }
}

// Files whose end the readers and Margino could take differently, as unzip
// and zipfile list them. An archive whose offsets count from a program
// taken away (its directory's offset field behind its start), alone or
// behind another archive, is changed like any: both readers list the same
// members before and after and read the new comment. Where a whole record
// stands behind the comment of the end taken (a last archive whose
// directory ends in a signature block, or has a wrong entry), and where a
// file that begins like no archive has bytes behind the comment (a library
// holding an empty record, a document with an archive inside), every change
// is refused with 12 and the file stays byte for byte: taking the end there
// would cut away what the readers list, or the rest of the file.
TEST(EndRecordSearch, EndsTheReadersMayTakeOtherwiseAreChangedOnlyWhenSure) {
  if (!HaveTool("unzip") || !HaveTool("python3")) GTEST_SKIP() << "unzip and python3 are needed";
  const struct {
    const char* fixture;
    int code;           // of every change
    std::string names;  // what unzip lists, before and after
  } files[] = {
      {"STRIPPED.ZIP", 0, "A1.TXT\nA2.TXT\n"},   {"JOINSTRIP.ZIP", 0, "A1.TXT\nA2.TXT\n"},
      {"EMPTYSTRIP.ZIP", 0, "A1.TXT\nA2.TXT\n"}, {"SIGNBLOCK.ZIP", 12, "A1.TXT\nA2.TXT\n"},
      {"WRONGENTRY.ZIP", 12, "A1.TXT\n"},        {"LIBRARY.O", 12, ""},
      {"DOCUMENT.PDF", 12, "A1.TXT\nA2.TXT\n"},
  };
  for (const auto& f : files) {
    const std::string bytes = Fixture(f.fixture);
    for (const Change& c : ThreeChanges("a")) {
      SCOPED_TRACE(std::string(f.fixture) + ": " + c.args[0]);
      TempDir dir;
      WriteFile(dir / "A.ZIP", bytes);
      PutChangeSources(dir);
      ReadersView before = ReadWithOtherPrograms(dir / "A.ZIP");
      std::string unzipBefore = UnzipView(dir / "A.ZIP");
      EXPECT_EQ(unzipBefore.substr(unzipBefore.rfind('|') + 1), f.names);
      RunResult r = RunMargino(c.args, dir.path());
      EXPECT_EQ(r.code, f.code) << r.out;
      std::string after = ReadFile(dir / "A.ZIP");
      if (f.code != 0) {
        EXPECT_NE(r.out.find("Fehler: Falsche Datenstruktur."), std::string::npos) << r.out;
        EXPECT_TRUE(after == bytes) << "a refused change wrote";
        continue;
      }
      size_t record = bytes.rfind(kSig);
      EXPECT_EQ(after.substr(0, record + 20), bytes.substr(0, record + 20));
      ReadersView now = ReadWithOtherPrograms(dir / "A.ZIP");
      EXPECT_EQ(now.unzipStatus, before.unzipStatus) << now.unzipOut;
      EXPECT_TRUE(now.zipfileOpens && now.membersIntact);
      EXPECT_EQ(now.names, before.names);
      EXPECT_EQ(now.names, f.names);
      EXPECT_EQ(now.commentHex, Hex(c.comment));
      EXPECT_EQ(UnzipView(dir / "A.ZIP"),
                c.comment + (c.comment.empty() ? "" : "\n") + "|" + f.names);
      EXPECT_EQ(MarginoShows(dir.path()), c.comment);
    }
  }
}

// An end record that the end of the file cuts off before the end of its
// length field is found. A read cannot read that field: runtime error 100,
// the file as it was. A change writes the field without reading it, so /R
// and a write complete the record (its missing bytes zero) and give it the
// new comment; where the record kept its central directory's fields, unzip
// and zipfile read the archive afterwards.
TEST(EndRecordSearch, CutOffLengthFieldIsReadAs100AndCompletedByAChange) {
  const std::string cut = Fixture("CUTFIELD.ZIP");
  const std::string full = BuildZip({.comment = "abc"});
  const size_t record = size_t(EndRecordOffset(full));
  TempDir dir;
  WriteFile(dir / "K.TXT", "text");
  WriteFile(dir / "B.ZIP", BuildZip({.comment = "b"}));
  struct Cut {
    std::string bytes;
    size_t record;  // offset of the cut record
  };
  std::vector<Cut> files = {{cut, cut.rfind(std::string("PK\x05\x06", 4))}};
  for (size_t keep : {4, 12, 16, 19, 20, 21})
    files.push_back({full.substr(0, record + keep), record});
  const struct {
    std::vector<std::string> args;
    int code;
    const char* comment;  // the new comment of a change; nullptr: a read, nothing changes
  } ops[] = {
      {{"/V", "a"}, 100, nullptr}, {{"/R", "a", "/V"}, 100, nullptr},
      {{"/W", "a"}, 100, nullptr}, {{"/C", "a", "b"}, 100, nullptr},
      {{"/R", "a"}, 0, ""},        {{"a", "K.TXT"}, 0, "text"},
      {{"/C", "b", "a"}, 0, "b"},
  };
  for (const Cut& f : files) {
    for (const auto& op : ops) {
      SCOPED_TRACE(op.args[0] + " " + op.args[1] + ", " + std::to_string(f.bytes.size()) +
                   " bytes");
      WriteFile(dir / "A.ZIP", f.bytes);
      RunResult r = RunMargino(op.args, dir.path(), {.input = "xyz"});
      EXPECT_EQ(r.code, op.code) << r.out;
      EXPECT_FALSE(FileExists(dir / "A.ANS"));
      if (!op.comment) {
        EXPECT_NE(r.out.find("Runtime error 100 at 0002:0023."), std::string::npos) << r.out;
        EXPECT_EQ(ReadFile(dir / "A.ZIP"), f.bytes);
        continue;
      }
      std::string completed = f.bytes;
      completed.resize(f.record + 20, '\0');
      std::string comment = op.comment;
      completed += std::string{char(comment.size()), '\0'} + comment;
      EXPECT_EQ(ReadFile(dir / "A.ZIP"), completed);
      if (f.bytes.size() >= f.record + 20) ExpectReadersAccept(dir / "A.ZIP", comment);
    }
  }
  EXPECT_EQ(ReadFile(dir / "B.ZIP"), BuildZip({.comment = "b"}));
}

// Files shorter than a signature, a length field past the end and the limit
// of 8192 comment bytes are cases/comment-limits.test.

namespace {

// The calls a clean run makes, and the number (1-based) of the first one of
// `name` after the call numbered `after`.
long NextCall(const std::vector<FaultCall>& calls, const std::string& name, long after) {
  for (long n = after + 1; n <= static_cast<long>(calls.size()); ++n)
    if (calls[n - 1].name == name) return n;
  throw std::runtime_error("no " + name + " after call " + std::to_string(after));
}

std::vector<FaultCall> CleanCalls(const std::vector<std::string>& args, const std::string& dir) {
  FaultScope scope;
  InProcessResult r = RunInProcess(args, dir, "xy");
  if (r.code != 0) throw std::runtime_error("clean run failed:\n" + r.out);
  return scope.Calls();
}

}  // namespace

// The archive is opened once; its size and its last bytes come from that
// handle. A failing size query leaves nothing to search (12); a failing read
// of the last bytes is the internal failure with runtime error 10; a failing
// opening is a missing archive (10).
TEST(OpenArchive, OneOpeningWhoseSizeAndTailReadsFailAsBefore) {
  TempDir dir;
  WriteFile(dir / "A.ZIP", BuildZip({.comment = "c"}));
  std::vector<FaultCall> calls = CleanCalls({"/V", "A.ZIP"}, dir.path());
  long opens = 0;
  for (const FaultCall& c : calls) opens += c.name == "open";
  EXPECT_EQ(opens, 1);
  long open = NextCall(calls, "open", 0);
  long signature = NextCall(calls, "pread", open);
  const std::string reading = kReading;
  const struct {
    const char* what;
    long failing;
    int code;
    std::string text;
  } cases[] = {
      {"opening", open, 10, reading + "\r\nFehler: Die Zip-Datei wurde nicht gefunden!\r\n"},
      {"size", NextCall(calls, "fstat", signature), 12,
       reading + "\r\nFehler: Falsche Datenstruktur. Bitte DIZARI benutzen!\r\n"},
      {"tail", NextCall(calls, "pread", signature), 10,
       reading + "\r\n*** INTERNER FEHLER: Variable TempFile konnte nicht initialisiert werden!\r\n"
                 "*** Abbruch durch Runtime-Error.\r\nRuntime error 010 at 0002:0020.\r\n"},
  };
  for (const auto& c : cases) {
    FaultScope scope({.at = c.failing, .err = EIO});
    InProcessResult r = RunInProcess({"/V", "A.ZIP"}, dir.path(), "xy");
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.out, Banner() + c.text) << c.what;
  }
}

// Another process puts a different archive under the name right after the
// opening: the run goes on with the file it opened, taking its size, its
// end record and its change from that one file, and leaves the newcomer be.
TEST(OpenArchive, ANameReplacedAfterTheOpeningChangesNothingButTheOpenedFile) {
  const std::string original =
      BuildZip({.members = {{"GROSS.TXT", std::string(3000, 'g')}}, .comment = "alt"});
  const std::string newcomer = BuildZip({.comment = "ein ganz anderes Archiv"});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"A", "NEU.TXT"}, {"/R", "A"}, {"/C", "B", "A"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    TempDir dir;
    auto populate = [&] {
      Shell("rm -f '" + dir / "A.ZIP" + "' '" + dir / "MOVED.ZIP" + "'");
      WriteFile(dir / "A.ZIP", original);
      WriteFile(dir / "B.ZIP", BuildZip({.comment = "neu"}));
      WriteFile(dir / "OTHER.ZIP", newcomer);
      WriteFile(dir / "NEU.TXT", "neu");
    };
    populate();
    std::vector<FaultCall> calls = CleanCalls(args, dir.path());
    long open = 0;
    for (long n = 1; n <= static_cast<long>(calls.size()); ++n)
      if (!open && calls[n - 1].name == "open" &&
          calls[n - 1].target.find("A.ZIP") != std::string::npos)
        open = n;
    ASSERT_GT(open, 0);
    populate();
    FaultPlan plan;
    plan.hookAt = NextCall(calls, "pread", open) + 1;  // behind the signature's read
    plan.hook = [&] {
      // the opened file stays reachable as MOVED.ZIP to be looked at afterwards
      EXPECT_EQ(link((dir / "A.ZIP").c_str(), (dir / "MOVED.ZIP").c_str()), 0);
      EXPECT_EQ(rename((dir / "OTHER.ZIP").c_str(), (dir / "A.ZIP").c_str()), 0);
    };
    FaultScope scope(plan);
    InProcessResult r = RunInProcess(args, dir.path(), "xy");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), newcomer);
    std::string want = args[0] == "/R" ? "" : "neu";
    ExpectComment(original, ReadFile(dir / "MOVED.ZIP"), want);
  }
}

// A central directory larger than the search window: its entries before the
// window are not read, the signature at its start is (one positioned read
// of four bytes from the same handle). With it the record has its central
// directory, also behind a program in front; without it the record is only
// a guess, and a file that does not begin with a local header is no archive.
// A failing read of that signature is the internal failure.
TEST(EndRecordSearch, CentralDirectoryBeforeTheWindow) {
  ZipLayout layout{.members = {}, .comment = "gross"};
  for (int i = 0; i < 2000; ++i)
    layout.members.push_back(
        {"member-with-a-long-name-" + std::to_string(10000 + i) + ".TXT", "m"});
  const std::string zip = BuildZip(layout);
  const int64_t record = EndRecordOffset(zip);
  size_t cdSize = 0;  // the record's central-directory size field
  for (int k = 3; k >= 0; --k) cdSize = cdSize << 8 | uint8_t(zip[size_t(record) + 12 + k]);
  ASSERT_GT(cdSize, 22 + 65535 + 20u);
  std::string broken = zip;
  broken[size_t(record) - cdSize + 3] = 'X';
  const std::string program = "MZ ein Programm davor\n";
  TempDir dir;
  const struct {
    const char* what;
    std::string bytes;
    int64_t record;
    EndFound how;
    int code;  // of /V
  } cases[] = {
      {"archive", zip, record, kEndReal, 0},
      {"program in front", program + zip, int64_t(program.size()) + record, kEndReal, 0},
      {"first entry's signature broken", broken, record, kEndGuessed, 0},
      {"program in front, signature broken", program + broken, int64_t(program.size()) + record,
       kEndGuessed, 11},
  };
  for (const auto& c : cases) {
    WriteFile(dir / "A.ZIP", c.bytes);
    EndFound how;
    EXPECT_EQ(SearchResult(dir / "A.ZIP", &how), c.record + 4) << c.what;
    EXPECT_EQ(how, c.how) << c.what;
    RunResult r = RunMargino({"/V", "a"}, dir.path(), {.input = "xy"});
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
    if (c.code == 0) {
      EXPECT_EQ(r.out, ShownComment("gross")) << c.what;
    }
  }
  WriteFile(dir / "A.ZIP", zip);
  std::vector<FaultCall> calls = CleanCalls({"/V", "A.ZIP"}, dir.path());
  long tail = NextCall(calls, "pread", NextCall(calls, "pread", NextCall(calls, "open", 0)));
  FaultScope scope({.at = NextCall(calls, "pread", tail), .err = EIO});
  InProcessResult r = RunInProcess({"/V", "A.ZIP"}, dir.path(), "xy");
  EXPECT_EQ(r.code, 10);
  EXPECT_NE(r.out.find("Runtime error 010 at 0002:0020."), std::string::npos) << r.out;
}

// A change of a self-extracting archive cut off at its one write leaves its
// undo record behind the comment: bytes behind it in a file that does not
// begin like an archive. The refusal of such bytes judges the archive as it
// was before that change, so the next change puts the old end back and
// makes its own; the program in front keeps every byte.
TEST(OpenArchive, ASelfExtractingArchiveWhoseChangeWasCutOffIsChangedAgain) {
  const std::string program = "MZ" + std::string(510, 'p');  // keeps the zip's sector offsets
  const std::string zip = BuildZip({.comment = "alt", .endRecordAt = 4096 + 511 - 20});
  const std::string old = program + zip;
  TempDir dir;
  WriteFile(dir / "A.EXE", old);
  WriteFile(dir / "NEU.TXT", "neuer Kommentar");
  std::vector<FaultCall> calls = CleanCalls({"A.EXE", "NEU.TXT"}, dir.path());
  long oneWrite = NextCall(calls, "pwrite", NextCall(calls, "pwrite", 0));
  WriteFile(dir / "A.EXE", old);
  {
    FaultScope scope({.at = oneWrite, .err = EIO, .sticky = true});
    InProcessResult r = RunInProcess({"A.EXE", "NEU.TXT"}, dir.path(), "xy");
    EXPECT_NE(r.code, 0) << r.out;
  }
  ASSERT_GT(ReadFile(dir / "A.EXE").size(), old.size() + 20) << "no undo record left";
  InProcessResult r = RunInProcess({"/V", "A.EXE"}, dir.path(), "xy");
  EXPECT_EQ(r.out, ShownComment("alt"));
  WriteFile(dir / "DRITTER.TXT", "dritter");
  r = RunInProcess({"A.EXE", "DRITTER.TXT"}, dir.path(), "xy");
  EXPECT_EQ(r.code, 0) << r.out;
  const size_t field = program.size() + size_t(EndRecordOffset(zip)) + 20;
  EXPECT_EQ(ReadFile(dir / "A.EXE"), old.substr(0, field) + Le16(7) + "dritter");
}
