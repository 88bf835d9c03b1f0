// Fuzz target: arbitrary bytes as an archive, through opening, the end-record
// search and the loading of the stored comment.
//
// Each input is tried as the whole file and, when its size is 2 or 3 modulo 4
// (half of them: the long file costs ten times as much), once more behind a
// local header and 70,000 zero bytes, so that the search also meets a file
// larger than the window it reads. The outcome is checked against a plain restatement of the
// rules (which end record is taken, which exit code a damaged file gives),
// and the file must be unchanged afterwards: opening and loading only read.
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "archive/commentfield.h"
#include "archive/openarchive.h"
#include "frontend/runstate.h"
#include "fuzzsupport.h"
#include "support/inprocess.h"

namespace {

constexpr char kName[] = "A.ZIP";
constexpr int64_t kPadding = 70000;

std::string Dir;  // the target's working directory
// The restatement of the rules below is kept out of the coverage feedback
// (NOT_FUZZED: its branches say nothing about the program) and compares bytes
// by hand (libFuzzer traces every memcmp, which would cost more than the run
// itself).

NOT_FUZZED uint32_t Le(const std::string& f, int64_t at, int width) {
  uint32_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(f[at + k]);
  return v;
}

NOT_FUZZED bool SignatureAt(const std::string& f, int64_t at, const char* sig) {
  if (at < 0 || at + 4 > static_cast<int64_t>(f.size())) return false;
  for (int k = 0; k < 4; ++k)
    if (f[at + k] != sig[k]) return false;
  return true;
}

NOT_FUZZED uint64_t Le64(const std::string& f, int64_t at) {
  return Le(f, at, 4) | (uint64_t{Le(f, at + 4, 4)} << 32);
}

// The program keeps the file's last 65536 + 22 + 20 bytes (a longest comment,
// its record, a byte more and a ZIP64 locator) and takes an end record only
// from the last 65536 + 22 of them.
constexpr int64_t kKept = 65536 + 22 + 20;
constexpr int64_t kWindow = 65536 + 22;

// True when the `size` bytes right before `end` are a central directory:
// entries beginning with its signature that fill it exactly. One that begins
// before `keptFrom` (the first byte the program keeps) has only its first
// signature looked at. An empty one is there when `noEntries` says so and
// `emptyCounts` lets it.
NOT_FUZZED bool DirectoryThere(const std::string& f, int64_t end, uint64_t size, bool noEntries,
                               int64_t keptFrom, bool emptyCounts) {
  if (size > static_cast<uint64_t>(end)) return false;
  if (size == 0) return noEntries && emptyCounts;
  int64_t at = end - static_cast<int64_t>(size);
  if (at < keptFrom) return SignatureAt(f, at, "PK\x01\x02");
  while (at < end) {
    if (end - at < 46 || !SignatureAt(f, at, "PK\x01\x02")) return false;
    at += 46 + Le(f, at + 28, 2) + Le(f, at + 30, 2) + Le(f, at + 32, 2);
  }
  return at == end;
}

// True when the record at `at` counts as an archive's end: the central
// directory that its ZIP64 end record (56 bytes, with its locator right
// before `at`, both kept) or its own fields name stands right before that
// record. The offset field plays no part. A record of an empty directory
// counts only at or behind `archiveFrom`, the end of the comment of the
// last record before it that counted.
NOT_FUZZED bool RecordCounts(const std::string& f, int64_t at, int64_t keptFrom,
                             int64_t archiveFrom) {
  bool emptyCounts = at >= archiveFrom;
  int64_t zip64 = at - 20 - 56;
  if (zip64 >= keptFrom && SignatureAt(f, zip64, "PK\x06\x06") &&
      SignatureAt(f, at - 20, "PK\x06\x07") &&
      DirectoryThere(f, zip64, Le64(f, zip64 + 40),
                     Le64(f, zip64 + 24) == 0 && Le64(f, zip64 + 32) == 0, keptFrom, emptyCounts))
    return true;
  return DirectoryThere(f, at, Le(f, at + 12, 4), Le(f, at + 8, 2) == 0 && Le(f, at + 10, 2) == 0,
                        keptFrom, emptyCounts);
}

// The end record the program must take: its offset (-1 for none), and
// whether it counts (which makes any file an archive).
struct ExpectedEnd {
  int64_t rec = -1;
  bool counts = false;
};

// The last record in the window that counts, the records judged from the
// first kept byte on (a record the file cuts off before its offset field
// never counts). Failing that, the old guesses: searching back from the
// end, the first record whose central directory ends at or before it by
// its offset and size fields, else the first that the end of the file cuts
// off before its offset field ends.
NOT_FUZZED ExpectedEnd ExpectedEndRecord(const std::string& f) {
  int64_t size = static_cast<int64_t>(f.size());
  int64_t keptFrom = size > kKept ? size - kKept : 0;
  int64_t windowFrom = size > kWindow ? size - kWindow : 0;
  ExpectedEnd taken;
  int64_t archiveFrom = 0;
  for (int64_t at = keptFrom; at + 20 <= size; ++at) {
    if (!SignatureAt(f, at, "PK\x05\x06") || !RecordCounts(f, at, keptFrom, archiveFrom)) continue;
    archiveFrom = at + 22 <= size ? at + 22 + Le(f, at + 20, 2) : size;
    if (at >= windowFrom) taken = {at, true};
  }
  if (taken.counts) return taken;
  for (int64_t at = size - 4; at >= windowFrom; --at) {
    if (!SignatureAt(f, at, "PK\x05\x06")) continue;
    if (at + 20 > size) {
      if (taken.rec < 0) taken.rec = at;
    } else if (int64_t{Le(f, at + 16, 4)} + Le(f, at + 12, 4) <= at) {
      taken.rec = at;
      return taken;
    }
  }
  return taken;
}

// The exit code a run of OpenArchive and LoadStoredComment must end with on
// `f`, whose end the rules place at `end`, or 0 when both return. A file is
// an archive when it begins with a local header or its end record counts;
// a read takes the end record whatever else stands behind it.
NOT_FUZZED int ExpectedCode(const std::string& f, ExpectedEnd end, bool batch) {
  if (f.size() < 4) return 100;
  if (!SignatureAt(f, 0, "PK\x03\x04") && !end.counts) return 11;
  int64_t rec = end.rec;
  if (rec < 0) return 12;
  if (rec + 22 > static_cast<int64_t>(f.size())) return 100;  // the length field is cut off
  uint32_t field = Le(f, rec + 20, 2);
  if (field > 8192) return batch ? 0 : 15;
  if (rec + 22 + field > static_cast<int64_t>(f.size())) return 100;
  return 0;
}

NOT_FUZZED void CheckLoaded(const std::string& f, int64_t rec, bool batch) {
  if (Zip.EndPos != rec + 4) Violated("EndPos is not the end record the rules choose");
  uint32_t field = Le(f, rec + 20, 2);
  if (Comments.FieldLen != field || Comments.StoredLen != field)
    Violated("FieldLen/StoredLen differ from the field");
  if (field > 8192 && !batch) Violated("an oversized comment did not end a single run");
  if (field <= 8192 && memcmp(Comments.StoredComment, f.data() + rec + 22, field) != 0)
    Violated("the loaded comment differs from the file's bytes at EndPos + 18");
}

void Try(const std::string& f) {
  bool batch = f.size() % 2 == 1;  // both ways of meeting an oversized comment
  ExpectedEnd expected = ExpectedEndRecord(f);
  PutFile(kName, f);
  InProcessResult run = RunPieceInProcess(
      [&] {
        CopyStr(Op.ZipName, kName);
        Op.BatchMode = batch;
        OpenArchive(kToRead);
        int64_t rec = Zip.EndPos - 4;
        if (rec < 0 || !SignatureAt(f, rec, "PK\x05\x06"))
          Violated("EndPos does not follow an end-record signature");
        // a length field that the end of the file cuts off ends the run here
        LoadStoredComment(Zip.EndPos, {Comments.StoredComment, &Comments.StoredLen});
        if (rec + 22 > static_cast<int64_t>(f.size()))
          Violated("a comment was loaded from a record that the file cuts off");
        CheckLoaded(f, expected.rec, batch);
      },
      Dir);
  if (run.code != ExpectedCode(f, expected, batch))
    Violated("the run ended with another code than the rules say");
  if (GetFile(kName) != f) Violated("opening or loading changed the archive");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Dir = MakeWorkDir("archive");
  if (chdir(Dir.c_str()) != 0) Violated("chdir");
  InstallFence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string f(reinterpret_cast<const char*>(data), size);
  Try(f);
  if (size % 4 >= 2) Try(std::string("PK\x03\x04", 4) + std::string(kPadding, '\0') + f);
  return 0;
}
