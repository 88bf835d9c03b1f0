// The undo record and the recovery: an archive whose change was cut off
// (here by a device that died in the middle of it, through the fault layer)
// is read as it was before that change by the next reading run, which
// writes nothing, and gets its old end back from the next changing run,
// which then makes its own change; a record that is torn, fails its
// checksum or names another end record is stray bytes, and so is a comment
// that holds a copy of a record. A failure at every file call of a change
// and of a recovery leaves an archive that reads as old or new, and that
// the next change makes exactly new.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/expect.h"
#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

namespace {

const std::string kShowPrompt = Lines({Text::kShowPrompt});

std::string LongComment(char c) {
  std::string s;
  for (int i = 0; s.size() < 8192; ++i) s += c + std::to_string(i) + " Zeile\r\n";
  return s.substr(0, 8192);
}

// One change of an archive's end: its old bytes, the new ones, and the
// command line that makes it.
struct Change {
  const char* what;
  ZipLayout layout;
  std::string comment;  // the new comment; empty: the change is /R
};

void PrintTo(const Change& c, std::ostream* os) {
  *os << c.what;
}

std::vector<std::string> ArgsOf(const Change& c) {
  return c.comment.empty() ? std::vector<std::string>{"/R", "A"}
                           : std::vector<std::string>{"A", "NEU.TXT"};
}

std::string NewOf(const Change& c, const std::string& old) {
  return old.substr(0, EndRecordOffset(old) + 20) + Le16(uint16_t(c.comment.size())) + c.comment;
}

// Every change here writes across a sector boundary, so it writes a record;
// the last two stay inside one 4 KiB page.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"grow to 8 KiB", {.comment = "alter Kommentar"}, LongComment('n')},
      {"length field across a page boundary",
       {.comment = "alt", .endRecordAt = 8171},
       "neuer Kommentar"},
      {"shrink with stray bytes",
       {.comment = LongComment('a'), .trailing = "Reste", .endRecordAt = 4070},
       "kurz und neu"},
      {"remove, length field across a page boundary",
       {.comment = LongComment('a').substr(0, 8000), .endRecordAt = 4075},
       ""},
      {"shrink inside a page across sectors",
       {.comment = LongComment('a').substr(0, 3000), .endRecordAt = 4096 + 480 - 20},
       LongComment('k').substr(0, 100)},
      {"remove, length field across a sector boundary",
       {.comment = "alt", .endRecordAt = 4096 + 511 - 20},
       ""},
  };
  return changes;
}

struct Dir {
  TempDir dir;
  std::string old;
  explicit Dir(const Change& c) : old(BuildZip(c.layout)) { Reset(c); }
  void Reset(const Change& c) {
    WriteFile(dir / "A.ZIP", old);
    WriteFile(dir / "NEU.TXT", c.comment.empty() ? "x" : c.comment);
  }
  std::string Archive() const { return ReadFile(dir / "A.ZIP"); }
};

// The calls of a clean run of `args`.
std::vector<FaultCall> CallsOf(const std::vector<std::string>& args, const Dir& d) {
  FaultScope scope;
  InProcessResult r = RunInProcess(args, d.dir.path(), "xy");
  EXPECT_EQ(r.code, 0) << r.out;
  return scope.Calls();
}

// The number of the n-th call named `name` (1-based), or 0.
long NthCall(const std::vector<FaultCall>& calls, const std::string& name, int n) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == name && --n == 0) return static_cast<long>(i + 1);
  return 0;
}

InProcessResult RunWithFault(const std::vector<std::string>& args, const Dir& d,
                             const FaultPlan& plan) {
  FaultScope scope(plan);
  return RunInProcess(args, d.dir.path(), "xy");
}

// The archive as a change leaves it when the device dies at its one write:
// `half` has that write deliver half its bytes first, else none.
std::string Interrupted(const Change& c, Dir& d, bool half) {
  d.Reset(c);
  long oneWrite = NthCall(CallsOf(ArgsOf(c), d), "pwrite", 2);
  d.Reset(c);
  FaultPlan plan = half ? FaultPlan{.at = oneWrite, .shortIo = true, .thenErr = EIO}
                        : FaultPlan{.at = oneWrite, .err = EIO, .sticky = true};
  InProcessResult r = RunWithFault(ArgsOf(c), d, plan);
  EXPECT_NE(r.code, 0) << r.out;
  return d.Archive();
}

// The record a change left at the end of `state`, whose first `oldSize`
// bytes are the old archive.
std::string RecordOf(const std::string& state, size_t oldSize, const std::string& neu) {
  return state.substr(std::max(oldSize, neu.size()));
}

uint64_t Fnv(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Puts a fresh checksum into a record that a test has changed.
std::string Resealed(std::string record) {
  char sum[17];
  snprintf(sum, sizeof sum, "%016llX",
           static_cast<unsigned long long>(Fnv(record.substr(0, record.size() - 24))));
  record.replace(record.size() - 24, 16, sum);
  return record;
}

// What a /W of A into OUT.TXT exports (in-process), or "(none)" when the
// run exports nothing; the archive must stay byte for byte.
std::string Exported(const Dir& d) {
  const std::string before = d.Archive();
  InProcessResult r = RunInProcess({"/W", "A", "OUT.TXT"}, d.dir.path(), "xy");
  EXPECT_TRUE(d.Archive() == before) << "an export changed the archive";
  std::string out = r.code == 0 ? ReadFile(d.dir / "OUT.TXT") : "(none)";
  remove((d.dir / "OUT.TXT").c_str());
  return out;
}

// The comment the archive's own length field names, as a record that does
// not count leaves it to be read.
std::string OwnComment(const std::string& zip, const std::string& old) {
  size_t field = size_t(EndRecordOffset(old)) + 20;
  return zip.substr(field + 2, uint8_t(zip[field]) + 256u * uint8_t(zip[field + 1]));
}

class Recovery : public ::testing::TestWithParam<Change> {};

// The next reading run reads the old end and writes nothing, whether the
// one write had begun or not; the next change puts the old end back, shows
// it as the old comment and makes its own change at the same end record.
TEST_P(Recovery, AReadReadsTheOldEndAndAChangePutsItBack) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string neu = NewOf(c, d.old);
  for (bool half : {false, true}) {
    SCOPED_TRACE(half ? "half written" : "not begun");
    const std::string state = Interrupted(c, d, half);
    ASSERT_GT(state.size(), std::max(d.old.size(), neu.size())) << "no record written";
    if (half) {
      EXPECT_NE(state.compare(0, d.old.size(), d.old), 0) << "the write did not begin";
    }
    InProcessResult r = RunInProcess({"/V", "A"}, d.dir.path(), "xy");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(ShownBy(r.out), c.layout.comment);
    EXPECT_TRUE(Exported(d) == c.layout.comment);
    EXPECT_TRUE(d.Archive() == state) << "a read wrote";
    WriteFile(d.dir / "DRITTER.TXT", "dritter Kommentar\r\n");
    r = RunInProcess({"A", "DRITTER.TXT", "/V"}, d.dir.path(), "xyz");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(Cp437(Text::kOldPrompt) + c.layout.comment), std::string::npos);
    ExpectComment(d.old, d.Archive(), "dritter Kommentar\r\n");
  }
}

// A record that is not whole and sound, or that belongs to another end
// record, is stray bytes: a read gives the comment the length field names
// (here the new or torn one of a write that had begun).
TEST_P(Recovery, IgnoresARecordThatIsNotSound) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string neu = NewOf(c, d.old);
  const std::string state = Interrupted(c, d, true);
  const std::string base = state.substr(0, std::max(d.old.size(), neu.size()));
  const std::string record = RecordOf(state, d.old.size(), neu);
  // (A torn length field may name more bytes than there are: nothing exported.)
  std::string own = OwnComment(base, d.old);
  if (own.empty() || own.size() < unsigned(uint8_t(base[EndRecordOffset(d.old) + 20]) +
                                           256u * uint8_t(base[EndRecordOffset(d.old) + 21])))
    own = "(none)";
  ASSERT_NE(own, c.layout.comment);
  std::string wrongPos = record;
  char pos[17];
  snprintf(pos, sizeof pos, "%016llX",
           static_cast<unsigned long long>(EndRecordOffset(d.old) + 4 + 1));
  wrongPos.replace(8, 16, pos);
  std::string flipped = record;
  flipped[60] ^= 1;
  const struct {
    const char* what;
    std::string archive;
  } cases[] = {
      {"cut short by a byte", state.substr(0, state.size() - 1)},
      {"only its first half", base + record.substr(0, record.size() / 2)},
      {"last page missing", base + record.substr(0, 50) + std::string(record.size() - 50, '\0')},
      {"a bit flipped", base + flipped},
      {"wrong position, checksum sealed anew", base + Resealed(wrongPos)},
      {"marker at the end only", base + record.substr(record.size() - 8)},
  };
  for (const auto& k : cases) {
    WriteFile(d.dir / "A.ZIP", k.archive);
    EXPECT_TRUE(Exported(d) == own) << k.what;
    EXPECT_TRUE(d.Archive() == k.archive) << k.what;
  }
  // The sound record on the same bytes is honoured.
  WriteFile(d.dir / "A.ZIP", base + Resealed(record));
  EXPECT_TRUE(Exported(d) == c.layout.comment);
}

// A comment that holds a whole, sound record of this very archive is a
// comment: it is kept, and exported as it is where it fits the buffer.
TEST_P(Recovery, NeverTakesACommentForARecord) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string neu = NewOf(c, d.old);
  const std::string record = RecordOf(Interrupted(c, d, false), d.old.size(), neu);
  // The last one stands exactly where the change put the record.
  const std::string before = neu.substr(EndRecordOffset(d.old) + 22);
  const std::string padding(std::max(d.old.size(), neu.size()) - neu.size(), 'p');
  for (const std::string& comment : {record, "Vorwort\r\n" + record, before + padding + record}) {
    const std::string holding = NewOf({.comment = comment}, d.old);
    WriteFile(d.dir / "A.ZIP", holding);
    InProcessResult r = RunInProcess({"/W", "A", "OUT.TXT"}, d.dir.path(), "xy");
    EXPECT_TRUE(d.Archive() == holding) << "a comment taken for a record";
    if (comment.size() <= 8192) {
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_TRUE(ReadFile(d.dir / "OUT.TXT") == comment);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Undo, Recovery, ::testing::ValuesIn(Changes()),
                         [](const auto& info) { return std::to_string(info.index); });

// The plans of a sweep: each call failing once (EIO, ENOSPC), and a device
// that dies at that call for good, or in the middle of a transfer.
std::vector<FaultPlan> PlansFor(const std::vector<FaultCall>& calls) {
  std::vector<FaultPlan> plans;
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    plans.push_back({.at = n, .err = EIO});
    plans.push_back({.at = n, .err = ENOSPC});
    plans.push_back({.at = n, .err = EIO, .sticky = true});
    if (calls[n - 1].transfersBytes) plans.push_back({.at = n, .shortIo = true, .thenErr = EIO});
  }
  return plans;
}

std::string Where(const FaultPlan& plan, const std::vector<FaultCall>& calls) {
  const FaultCall& call = calls[plan.at - 1];
  return FaultName(plan) + " at call " + std::to_string(plan.at) + " (" + call.name + ")";
}

// What the archive is once a failed run is over: a read shows the old
// comment or the new one (`neu`, empty: none) and writes nothing, and the
// next change (a clean /R) leaves exactly the old archive without comment,
// whatever stray bytes or record the failure left.
void ExpectOldOrNew(const Dir& d, const std::string& neu, const std::string& where) {
  const std::string now = d.Archive();
  InProcessResult next = RunInProcess({"/V", "A"}, d.dir.path(), "xy");
  EXPECT_EQ(next.code, 0) << where << next.out;
  std::string shown = ShownBy(next.out);
  EXPECT_TRUE(shown == OwnComment(d.old, d.old) ||
              shown == (neu.empty() ? "(no comment shown)" : neu))
      << where << ": neither old nor new: " << shown.substr(0, 80) << " size " << now.size();
  EXPECT_TRUE(d.Archive() == now) << where << ": a read wrote";
  EXPECT_EQ(RunInProcess({"/R", "A"}, d.dir.path(), "xy").code, 0) << where;
  ExpectComment(d.old, d.Archive(), "");
}

class Sweep : public ::testing::TestWithParam<Change> {};

// A failure at every call of a change (reservation, record, its flush, the
// one write, its flush, the cut, the final flush).
TEST_P(Sweep, EveryCallOfAChange) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string neu = NewOf(c, d.old);
  std::vector<FaultCall> calls = CallsOf(ArgsOf(c), d);
  ASSERT_TRUE(d.Archive() == neu);
  ASSERT_GE(NthCall(calls, "fsync", 3), 1) << "record, write and cut are flushed one by one";
  long lastSync = 0;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].name == "fsync") lastSync = static_cast<long>(i + 1);
  long injected = 0;
  for (const FaultPlan& plan : PlansFor(calls)) {
    d.Reset(c);
    InProcessResult r = RunWithFault(ArgsOf(c), d, plan);
    std::string where = Where(plan, calls);
    if (r.code == 0) {
      EXPECT_TRUE(d.Archive() == neu) << where << ": exit 0 but not the new archive";
    }
    // A failure once the change is on the medium (closing) leaves the new one.
    bool after = plan.at > lastSync && d.Archive() == neu;
    if (!plan.sticky && !plan.thenErr && r.code != 0) {
      EXPECT_TRUE(d.Archive() == d.old || after) << where << ": a failure not undone\n" << r.out;
    }
    ++injected;
    ExpectOldOrNew(d, c.comment, where);
  }
  printf("sweep of the change, %s: %zu calls, %ld faulty runs\n", c.what, calls.size(), injected);
}

// A failure at every call of a recovery, which the next change makes before
// its own (here one that writes 8 KiB, with a record of its own): a read
// afterwards shows the old comment or that one, and the change after it
// ends the undo.
TEST_P(Sweep, EveryCallOfARecovery) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string state = Interrupted(c, d, true);
  const std::string third = LongComment('d');
  WriteFile(d.dir / "DRITTER.TXT", third);
  const std::vector<std::string> change = {"A", "DRITTER.TXT"};
  std::vector<FaultCall> calls = CallsOf(change, d);
  ExpectComment(d.old, d.Archive(), third);
  ASSERT_GE(NthCall(calls, "ftruncate", 2), 1) << "the change put no old end back first";
  for (const FaultPlan& plan : PlansFor(calls)) {
    WriteFile(d.dir / "A.ZIP", state);
    InProcessResult r = RunWithFault(change, d, plan);
    std::string where = Where(plan, calls);
    if (r.code == 0) {
      ExpectComment(d.old, d.Archive(), third);
    }
    ExpectOldOrNew(d, third, where);
  }
}

// A failure at any call before the old end goes back (the opening, the
// reads, and the look at the file-size limit and the reservation of the
// disk's room that come right before that write) ends the run and leaves
// the archive byte for byte, record and all.
TEST_P(Sweep, EveryCallBeforeTheOldEndGoesBackWritesNothing) {
  const Change& c = GetParam();
  Dir d(c);
  const std::string state = Interrupted(c, d, true);
  WriteFile(d.dir / "DRITTER.TXT", LongComment('d'));
  const std::vector<std::string> change = {"A", "DRITTER.TXT"};
  std::vector<FaultCall> calls = CallsOf(change, d);
  const long putBack = NthCall(calls, "pwrite", 1);
  ASSERT_GE(putBack, 1);
  const long limit = NthCall(calls, "getrlimit", 1);
  ASSERT_TRUE(limit >= 1 && limit < putBack) << "no look at the limit before the old end goes back";
  const long reserve = NthCall(calls, "fallocatemode", 1);
  EXPECT_TRUE(reserve == 0 || reserve < putBack);
  std::vector<FaultPlan> plans;
  for (long n = 1; n < putBack; ++n)
    for (int err : {EIO, ENOSPC}) plans.push_back({.at = n, .err = err});
  for (const FaultPlan& plan : plans) {
    WriteFile(d.dir / "A.ZIP", state);
    InProcessResult r = RunWithFault(change, d, plan);
    std::string where = Where(plan, calls);
    const std::string& name = calls[plan.at - 1].name;
    if (name == "getrlimit" || name == "fallocatemode") {
      EXPECT_NE(r.code, 0) << where << ": the failure went unreported";
    }
    if (r.code != 0) {
      EXPECT_TRUE(d.Archive() == state) << where << ": a failed change wrote\n" << r.out;
    }
  }
  printf("before the put-back, %s: %ld calls, the reservation %s\n", c.what, putBack - 1,
         reserve ? "among them" : "not needed");
}

INSTANTIATE_TEST_SUITE_P(Undo, Sweep, ::testing::ValuesIn(Changes()),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
