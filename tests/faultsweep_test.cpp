// Every writing operation against a failing file system, one call at a time.
//
// Each case runs once clean to learn the file calls it makes, then again for
// every call N with that call failing (ENOSPC, EIO, EROFS, EACCES), coming up
// short (half the bytes), or failing together with every call after it (a
// device that died, perhaps in the middle of a transfer). After each run: a failure is reported
// with its runtime-error line or a documented message and the matching exit code; nothing the
// output or a 0 exit claims as done is missing; every archive is byte for byte its old self or
// carries exactly the new comment (after a dead device: begins with one of the two, stray bytes
// behind allowed), and unzip and Python's zipfile accept it with the old or the new comment; an
// export file is as it was before the run (absent, or B's older export) or whole, never partly
// written. A picture (/P) is judged as an export, against the picture the
// clean run made.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/faultsys.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"
#include "support/zipreaders.h"

namespace {

enum class Op { kWrite, kCopy, kRemove, kExport, kPicture };

struct Case {
  Op op;
  std::vector<std::string> args;
  bool wildcard;
  bool view;
};

using Files = std::map<std::string, std::string>;

const std::string kCheck = "\xFB";
const std::string kNewComment =
    Lines({"Neuer Kommentar f\xC3\xBCr alle Archive", "zweite Zeile", "dritte und letzte Zeile"});

// The archive with `comment` in place of its own and nothing behind it.
std::string WithComment(const std::string& zip, const std::string& comment) {
  return zip.substr(0, EndRecordOffset(zip) + 20) + Le16(uint16_t(comment.size())) + comment;
}

// The directory every run starts from: a comment shorter than the new one
// (A), a longer one (B, so the cut behind the comment matters), none (C),
// and an older export of B that a failing export must leave whole.
Files StartFiles() {
  return {{"A.ZIP", BuildZip({.comment = "Alter Kommentar von A\r\n"})},
          {"B.ZIP", BuildZip({.members = {{"B1.TXT", "eins\r\n"}, {"B2.TXT", "zwei\r\n"}},
                              .comment = std::string(300, 'b') + "\r\n"})},
          {"C.ZIP", BuildZip({.members = {{"C.TXT", "drei"}}})},
          {"NEU.TXT", kNewComment},
          {"B.ANS", "die alte Ausfuhr von B\r\n"}};
}

std::vector<std::string> Touched(const Case& c) {
  if (c.wildcard) return {"A.ZIP", "B.ZIP", "C.ZIP"};
  return {c.args[c.op == Op::kWrite ? 0 : c.op == Op::kCopy ? 2 : 1] + ".ZIP"};
}

// What the directory holds after a run that did everything it should.
Files Expected(const Case& c, const Files& start) {
  Files want = start;
  for (const std::string& name : Touched(c)) {
    const std::string& old = start.at(name);
    if (c.op == Op::kWrite) want[name] = WithComment(old, kNewComment);
    if (c.op == Op::kRemove) want[name] = WithComment(old, "");
    if (c.op == Op::kCopy) want[name] = WithComment(old, CommentOf(start.at(c.args[1] + ".ZIP")));
    bool picture = c.op == Op::kPicture;
    if ((c.op == Op::kExport || picture) && CommentFieldOf(old) > 0) {
      bool named = !c.wildcard && c.args.size() == 3 && c.args[2][0] != '/';
      std::string ext = picture ? ".PNG" : ".ANS";
      // a picture's bytes are what the clean run drew (TakePictures)
      want[named ? c.args[2] : name.substr(0, name.size() - 4) + ext] =
          picture ? "" : CommentOf(old);
    }
  }
  return want;
}

// The line with which a wildcard run (or the copy's second half) starts on
// an archive; the next such line means the one before was finished.
std::string Announcement(const Case& c, const std::string& name) {
  switch (c.op) {
    case Op::kWrite:
      return c.view ? "Lese Kommentar aus " + name + "." : "Schreibe Kommentar in " + name + "...";
    case Op::kRemove:
      return c.view ? "Lese die Datei " + name + "..."
                    : Cp437("Lösche Kommentar des Files ") + name + "...";
    case Op::kExport:
    case Op::kPicture:
      return "Lese Datei " + name + "...";
    case Op::kCopy:
      return "Kopiere Kommentar...";
  }
  return "";
}

void ClearDir(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
  closedir(d);
}

Files ReadDir(const std::string& dir) {
  Files files;
  DIR* d = opendir(dir.c_str());
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') files[e->d_name] = ReadFile(dir + "/" + e->d_name);
  closedir(d);
  return files;
}

// What unzip -t and Python's zipfile make of an archive: empty when both
// accept it, and the comment Python reads; checked once per distinct content.
struct ToolView {
  std::string refusal;
  std::string comment;
};

const ToolView& ViewOfTools(const std::string& zip) {
  static std::map<std::string, ToolView> seen;
  auto it = seen.find(zip);
  if (it != seen.end()) return it->second;
  TempDir t;
  WriteFile(t / "X.ZIP", zip);
  ReadersView r = ReadWithOtherPrograms(t / "X.ZIP");
  ToolView v;
  if (r.unzipStatus != 0) v.refusal = "unzip -t";
  if (!r.zipfileOpens || !r.membersIntact) v.refusal += " python zipfile";
  v.comment = r.commentHex;
  return seen[zip] = v;
}

// The error numbers a failure of this plan may be reported with.
std::set<int> ReportableNumbers(const FaultPlan& plan) {
  std::set<int> numbers = {10, 100, 101};  // internal open failure, short read, short write
  std::map<int, int> mapped = {{ENOSPC, 101}, {EIO, 162}, {EROFS, 150}, {EACCES, 5}};
  if (!plan.shortIo) numbers.insert(mapped.at(plan.err));
  if (plan.thenErr) numbers.insert(mapped.at(plan.thenErr));
  return numbers;
}

// Documented messages that a failed file call leads to, with their codes.
const std::map<int, std::string>& DocumentedMessages() {
  static const std::map<int, std::string> messages = {{10, Text::kNoArchive},
                                                      {12, Text::kBadStructure},
                                                      {13, Text::kNoTextFile},
                                                      {16, Text::kNotCreated}};
  return messages;
}

std::string LastLine(const std::string& out) {
  std::string s = out;
  while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) s.resize(s.size() - 2);
  size_t at = s.rfind("\r\n");
  return at == std::string::npos ? s : s.substr(at + 2);
}

// One swept run and what is wrong with it (empty: nothing).
struct Verdict {
  bool survived = false;  // exit 0 and everything done
  bool torn = false;      // an archive was left with a torn comment
  std::vector<std::string> wrongs;
};

class Judge {
 public:
  Judge(const Case& c, const Files& start, const Files& want) : c_(c), start_(start), want_(want) {}

  Verdict Of(const FaultPlan& plan, const InProcessResult& r, const Files& now) {
    v_ = Verdict{};
    r_ = &r;
    if (r.code != 0) CheckReport(plan);
    for (const auto& [name, bytes] : now)
      if (!want_.count(name)) Wrong("left a file it should not have made: " + name);
    for (const auto& [name, wanted] : want_) {
      auto it = now.find(name);
      const std::string* got = it == now.end() ? nullptr : &it->second;
      if (IsArchive(name))
        CheckArchive(name, got, plan);
      else if (start_.count(name) && start_.at(name) == wanted)
        Expect(got && *got == wanted, name + " changed");
      else
        CheckExport(name, got);
    }
    v_.survived = r.code == 0 && v_.wrongs.empty();
    return v_;
  }

 private:
  static bool IsArchive(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".ZIP") == 0;
  }

  void Wrong(const std::string& what) { v_.wrongs.push_back(what); }
  void Expect(bool ok, const std::string& what) {
    if (!ok) Wrong(what);
  }

  void CheckReport(const FaultPlan& plan) {
    std::string line = LastLine(r_->out);
    std::smatch m;
    // written at the cursor: a progress text left open may stand before it
    static const std::regex runtime(".*Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.");
    if (std::regex_match(line, m, runtime)) {
      int number = std::stoi(m[1]);
      Expect(number == r_->code,
             "runtime error " + m[1].str() + " but exit code " + std::to_string(r_->code));
      Expect(ReportableNumbers(plan).count(number),
             "runtime error " + m[1].str() + " for " + FaultName(plan));
      return;
    }
    auto it = DocumentedMessages().find(r_->code);
    Expect(it != DocumentedMessages().end() && line == it->second,
           "exit code " + std::to_string(r_->code) + " after the line \"" + line + "\"");
  }

  // The output begins work on `name` (always so in a single-archive run).
  bool Reached(const std::string& name) const {
    return !c_.wildcard || r_->out.find(Announcement(c_, name)) != std::string::npos;
  }

  // The output or the exit code says the work on `name` is done: the run
  // ended well, went on to another archive, or wrote or copied the comment
  // and set the check mark behind it.
  bool Claimed(const std::string& name) const {
    if (r_->code == 0) return true;
    if (!c_.wildcard && c_.op != Op::kCopy) return false;
    size_t at = r_->out.find(Announcement(c_, name));
    if (at == std::string::npos) return false;
    size_t end = r_->out.size();
    for (const std::string& other : Touched(c_)) {
      size_t o = r_->out.find(Announcement(c_, other));
      if (o != std::string::npos && o > at) end = std::min(end, o);
    }
    if (end < r_->out.size()) return true;
    bool marks = c_.op == Op::kWrite || c_.op == Op::kCopy;
    return marks && r_->out.find("..." + kCheck, at) != std::string::npos;
  }

  // A dead device may leave stray bytes behind the old or the new end; one
  // that died in the middle of the one write of length and comment may leave
  // a torn comment, but never touches what stands before the length field.
  void CheckArchive(const std::string& name, const std::string* got, const FaultPlan& plan) {
    if (!got) return Wrong(name + " is gone");
    const std::string& old = start_.at(name);
    const std::string& neu = want_.at(name);
    bool torn = false;
    if (*got != old && *got != neu) {
      bool prefix = got->compare(0, old.size(), old) == 0 || got->compare(0, neu.size(), neu) == 0;
      size_t field = static_cast<size_t>(EndRecordOffset(old) + 20);
      torn = plan.thenErr && got->size() >= field && got->compare(0, field, old, 0, field) == 0;
      if (!(plan.sticky || plan.thenErr) || !(prefix || torn))
        return Wrong(name + " is neither its old self nor the new archive");
      v_.torn = v_.torn || !prefix;
    }
    if (Claimed(name) && *got != neu) Wrong(name + " reported done but not changed as it should");
    if (!Reached(name) && *got != old) Wrong(name + " changed although the run never reached it");
    const ToolView& tools = ViewOfTools(*got);
    Expect(tools.refusal.empty(), name + " refused by" + tools.refusal);
    Expect(torn || tools.comment == Hex(CommentOf(old)) || tools.comment == Hex(CommentOf(neu)),
           name + " shows a comment that is neither the old nor the new one");
  }

  void CheckExport(const std::string& name, const std::string* got) {
    const std::string& wanted = want_.at(name);
    std::string archive = c_.wildcard ? name.substr(0, name.size() - 4) + ".ZIP" : Touched(c_)[0];
    if (Claimed(archive))
      return Expect(got && *got == wanted, name + " reported written but not whole");
    // an older export stays whole until the new one replaces it whole
    auto old = start_.find(name);
    bool asBefore = old == start_.end() ? !got : got && *got == old->second;
    Expect(asBefore || (got && *got == wanted),
           name + " is neither as it was nor the whole export");
  }

  const Case& c_;
  const Files& start_;
  const Files& want_;
  const InProcessResult* r_ = nullptr;
  Verdict v_;
};

struct Tally {
  long runs = 0, injected = 0, survived = 0, torn = 0;
  std::map<std::string, long> survivedBy;
};

std::string Describe(const Case& c) {
  std::string s;
  for (const std::string& a : c.args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Fills in the pictures the clean run drew, each a PNG, for the files
// Expected names.
void TakePictures(const TempDir& dir, Files* want) {
  for (auto& [name, bytes] : *want) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".PNG") != 0) continue;
    bytes = ReadFile(dir / name);
    EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name << " is no PNG";
  }
}

InProcessResult RunWith(const Case& c, const TempDir& dir, const Files& start,
                        const FaultPlan& plan, std::vector<FaultCall>* calls, long* hits) {
  ClearDir(dir.path());
  for (const auto& [name, bytes] : start) WriteFile(dir / name, bytes);
  FaultScope scope(plan);
  InProcessResult r = RunInProcess(c.args, dir.path(), std::string(8, 'x'));
  if (calls) *calls = scope.Calls();
  *hits = scope.Hits();
  return r;
}

// The plans of one sweep: each single fault at every call, a short transfer
// at every call that moves bytes, and a dead device from every call on.
std::vector<FaultPlan> PlansFor(const std::vector<FaultCall>& calls) {
  std::vector<FaultPlan> plans;
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    for (int err : {ENOSPC, EIO, EROFS, EACCES}) plans.push_back({.at = n, .err = err});
    if (calls[n - 1].transfersBytes) {
      plans.push_back({.at = n, .shortIo = true});
      plans.push_back({.at = n, .shortIo = true, .thenErr = EIO});
    }
    for (int err : {EIO, ENOSPC}) plans.push_back({.at = n, .err = err, .sticky = true});
  }
  return plans;
}

void Sweep(const Case& c, Tally* tally) {
  SCOPED_TRACE(Describe(c));
  TempDir dir;
  Files start = StartFiles();
  Files want = Expected(c, start);
  std::vector<FaultCall> calls;
  long hits = 0;
  // The drawing module is loaded once a process, and checking where it
  // lies makes calls of its own: loaded before the clean run, so that every
  // run of the sweep makes the same calls.
  if (c.op == Op::kPicture) RunWith(c, dir, start, {}, nullptr, &hits);
  InProcessResult clean = RunWith(c, dir, start, {}, &calls, &hits);
  ASSERT_EQ(clean.code, 0) << clean.out;
  if (c.op == Op::kPicture) TakePictures(dir, &want);
  Judge judge(c, start, want);
  ASSERT_EQ(ReadDir(dir.path()), want);
  ASSERT_GT(calls.size(), 0u);
  std::vector<std::string> wrongs;
  for (const FaultPlan& plan : PlansFor(calls)) {
    InProcessResult r = RunWith(c, dir, start, plan, nullptr, &hits);
    const FaultCall& call = calls[plan.at - 1];
    std::string where = FaultName(plan) + " at call " + std::to_string(plan.at) + " (" + call.name +
                        " " + call.target + "): ";
    Verdict v = judge.Of(plan, r, ReadDir(dir.path()));
    if (!plan.sticky && !plan.thenErr && hits != 1)
      v.wrongs.push_back("the fault hit " + std::to_string(hits) + " calls");
    // A short transfer is retried, and a failed look of the case lookup
    // only decides the spelling (the name as given where that look fails);
    // every other failed call must end the run. The lookup's look at the
    // spelling given is an lstat, as are the export's own looks at its
    // name: that those end the run is checked in exporttarget_test.cpp.
    bool look = call.name == "stat" || call.name == "lstat";
    if (r.code == 0 && (!plan.shortIo || plan.thenErr) && !look)
      v.wrongs.push_back("the failure went unreported");
    for (const std::string& w : v.wrongs) wrongs.push_back(where + w + "\n" + r.out);
    tally->runs++;
    tally->injected += hits > 0;
    tally->torn += v.torn;
    if (v.survived) tally->survived++, tally->survivedBy[FaultName(plan) + " in " + call.name]++;
  }
  EXPECT_TRUE(wrongs.empty()) << wrongs.size() << " faulty outcomes, the first:\n"
                              << (wrongs.empty() ? "" : wrongs[0]);
}

void SweepAll(const char* what, const std::vector<Case>& cases) {
  auto began = std::chrono::steady_clock::now();
  Tally tally;
  for (const Case& c : cases) Sweep(c, &tally);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  printf(
      "fault sweep, %s: %ld runs, %ld faults injected, %ld survived with nothing lost, "
      "%ld left a torn comment (device died mid-write), %.1f s\n",
      what, tally.runs, tally.injected, tally.survived, tally.torn, secs);
  for (const auto& [kind, n] : tally.survivedBy) printf("  survived: %ld x %s\n", n, kind.c_str());
}

TEST(FaultSweep, WriteFromText) {
  SweepAll("write from text", {{Op::kWrite, {"A", "NEU.TXT"}, false, false},
                               {Op::kWrite, {"B", "NEU.TXT", "/V"}, false, true},
                               {Op::kWrite, {"*.ZIP", "NEU.TXT"}, true, false},
                               {Op::kWrite, {"*.ZIP", "NEU.TXT", "/V"}, true, true}});
}

TEST(FaultSweep, Copy) {
  SweepAll("copy", {{Op::kCopy, {"/C", "A", "B"}, false, false},
                    {Op::kCopy, {"/C", "B", "A", "/V"}, false, true},
                    {Op::kCopy, {"/C", "A", "C"}, false, false}});
}

TEST(FaultSweep, Remove) {
  SweepAll("remove", {{Op::kRemove, {"/R", "B"}, false, false},
                      {Op::kRemove, {"/R", "A", "/V"}, false, true},
                      {Op::kRemove, {"/R", "*.ZIP"}, true, false},
                      {Op::kRemove, {"/R", "*.ZIP", "/V"}, true, true}});
}

TEST(FaultSweep, Export) {
  SweepAll("export", {{Op::kExport, {"/W", "B"}, false, false},
                      {Op::kExport, {"/W", "A", "KOMM.TXT"}, false, false},
                      {Op::kExport, {"/W", "A", "/V"}, false, true},
                      {Op::kExport, {"/W", "*.ZIP"}, true, false},
                      {Op::kExport, {"/W", "*.ZIP", "/V"}, true, true}});
}

TEST(FaultSweep, Picture) {
  SweepAll("picture", {{Op::kPicture, {"/P", "B"}, false, false},
                       {Op::kPicture, {"/P", "A", "BILD.PNG"}, false, false},
                       {Op::kPicture, {"/P", "*.ZIP"}, true, false}});
}

// An export whose file would be the archive itself is refused (16); no
// failing call on the way may make the check pass and empty the archive.
TEST(FaultSweep, ExportNeverEmptiesTheArchiveItReads) {
  TempDir dir;
  const std::string zip = BuildZip({.comment = "Kommentar\r\n"});
  std::vector<FaultCall> calls;
  long hits = 0;
  const Case self{Op::kExport, {"/W", "K.ANS"}, false, false};
  InProcessResult clean = RunWith(self, dir, {{"K.ANS", zip}}, {}, &calls, &hits);
  ASSERT_EQ(clean.code, 16) << clean.out;
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    for (int err : {EIO, EACCES}) {
      FaultPlan plan{.at = n, .err = err};
      InProcessResult r = RunWith(self, dir, {{"K.ANS", zip}}, plan, nullptr, &hits);
      SCOPED_TRACE(FaultName(plan) + " at " + calls[n - 1].name + " " + calls[n - 1].target);
      EXPECT_NE(r.code, 0);
      EXPECT_EQ(ReadFile(dir / "K.ANS"), zip) << r.out;
    }
  }
}

}  // namespace
