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

NOT_FUZZED bool HasZip64Markers(const std::string& f, int64_t rec) {
  for (int at = 4; at < 12; at += 2)
    if (Le(f, rec + at, 2) == 0xFFFF) return true;
  return Le(f, rec + 12, 4) == 0xFFFFFFFF || Le(f, rec + 16, 4) == 0xFFFFFFFF;
}

// True when `size` bytes right before `end`, all at or behind `from`, begin
// with a central-directory signature.
NOT_FUZZED bool CentralRightBefore(const std::string& f, int64_t end, uint64_t size, int64_t from) {
  return size >= 4 && end - from >= 0 && size <= static_cast<uint64_t>(end - from) &&
         SignatureAt(f, end - static_cast<int64_t>(size), "PK\x01\x02");
}

// A 56-byte ZIP64 end record and its locator right before the record at
// `at`, and the central directory that ZIP64 record names right before them.
NOT_FUZZED bool Zip64RightBefore(const std::string& f, int64_t at, int64_t from) {
  int64_t zip64 = at - 20 - 56;
  if (zip64 < from || !SignatureAt(f, zip64, "PK\x06\x06") ||
      !SignatureAt(f, at - 20, "PK\x06\x07"))
    return false;
  uint64_t size = Le(f, zip64 + 40, 4) | (uint64_t{Le(f, zip64 + 44, 4)} << 32);
  return CentralRightBefore(f, zip64, size, from);
}

// The record of an archive appended behind the record at `prior` (as cat
// makes): the last record behind prior's comment whose central directory
// stands right before it (or a ZIP64 end record and locator between), or an
// empty archive's record right at that comment's end; and so on behind that
// one. Else `prior`.
NOT_FUZZED int64_t LaterArchive(const std::string& f, int64_t prior) {
  int64_t size = static_cast<int64_t>(f.size());
  while (prior + 22 <= size) {
    int64_t commentEnd = prior + 22 + Le(f, prior + 20, 2), later = -1;
    for (int64_t at = size - 4; at >= commentEnd && later < 0; --at) {
      if (at + 20 > size || !SignatureAt(f, at, "PK\x05\x06")) continue;
      uint32_t cdSize = Le(f, at + 12, 4);
      if (CentralRightBefore(f, at, cdSize, commentEnd) || Zip64RightBefore(f, at, commentEnd) ||
          (at == commentEnd && cdSize == 0))
        later = at;
    }
    if (later < 0) return prior;
    prior = later;
  }
  return prior;
}

// Offset of the end record the program must take, or -1: searching back from
// the end, within the last 22 + 65535 bytes, the first record whose central
// directory ends right at it (or a ZIP64 record with its locator right
// before it), or a later archive behind it; failing that, the first whose
// central directory ends at or before it; failing that, the first that the
// end of the file cuts off before its offset field ends. Offset 0 is the
// local header.
NOT_FUZZED int64_t ExpectedEndRecord(const std::string& f) {
  int64_t size = static_cast<int64_t>(f.size());
  int64_t lowest = size - 22 - 65535 > 0 ? size - 22 - 65535 : 0;
  int64_t fallback = -1, cutOff = -1;
  for (int64_t at = size - 4; at >= lowest && at > 0; --at) {
    if (!SignatureAt(f, at, "PK\x05\x06")) continue;
    if (at + 20 > size) {
      if (cutOff < 0) cutOff = at;
      continue;
    }
    int64_t centralEnd = int64_t{Le(f, at + 12, 4)} + Le(f, at + 16, 4);
    if (centralEnd == at || (HasZip64Markers(f, at) && SignatureAt(f, at - 20, "PK\x06\x07")))
      return LaterArchive(f, at);
    if (fallback < 0 && centralEnd <= at) fallback = at;
  }
  return fallback >= 0 ? fallback : cutOff;
}

// The exit code a run of OpenArchive and LoadStoredComment must end with on
// `f`, whose end record the rules place at `rec`, or 0 when both return.
NOT_FUZZED int ExpectedCode(const std::string& f, int64_t rec, bool batch) {
  if (f.size() < 4) return 100;
  if (!SignatureAt(f, 0, "PK\x03\x04")) return 11;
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
  int64_t expected = ExpectedEndRecord(f);
  PutFile(kName, f);
  InProcessResult run = RunPieceInProcess(
      [&] {
        CopyStr(Op.ZipName, kName);
        Op.BatchMode = batch;
        OpenArchive(kToRead);
        int64_t rec = Zip.EndPos - 4;
        if (rec <= 0 || !SignatureAt(f, rec, "PK\x05\x06"))
          Violated("EndPos does not follow an end-record signature");
        // a length field that the end of the file cuts off ends the run here
        LoadStoredComment(Zip.EndPos, {Comments.StoredComment, &Comments.StoredLen});
        if (rec + 22 > static_cast<int64_t>(f.size()))
          Violated("a comment was loaded from a record that the file cuts off");
        CheckLoaded(f, expected, batch);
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
