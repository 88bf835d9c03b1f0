// Fuzz target: an arbitrary command line through the whole program, against
// a small directory of archives, a text file, a subdirectory and a file that
// is no archive.
//
// Input format: byte 0 holds flags (bit 0: UTF-8 locale, else C); the rest is
// split at NUL bytes into at most 10 words (NUL cannot occur in a real
// argument; bytes after the tenth word are dropped). The directory is put
// back before every input, so runs do not depend on each other.
//
// Checked after every run: the exit code is one the program documents; the
// console output holds no control byte but BEL, BS, LF and CR (there is no
// terminal, so no escape sequence either) and, in UTF-8, is valid UTF-8 with
// no C1 control; outside an export nothing is created or deleted, the text
// file and the non-archive are unchanged, and every archive is either
// byte-identical or changed only in its comment, ending right behind it.
#include <dirent.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exitcodes.h"
#include "fuzzsupport.h"
#include "support/inprocess.h"
#include "support/utf8check.h"
#include "support/zipbuilder.h"

namespace {

struct Entry {
  std::string bytes;
  unsigned mode;
  int64_t endRecord;  // offset of the end record; -1 for a file that is no archive
};

std::string Dir;
std::map<std::string, Entry> Fixture;  // relative path -> contents

void AddArchive(const std::string& name, const ZipLayout& layout, unsigned mode = 0644) {
  std::string zip = BuildZip(layout);
  Fixture[name] = {zip, mode, EndRecordOffset(zip)};
}

void BuildFixture() {
  AddArchive("A.ZIP", {.comment = "Hallo Welt\r\nZweite Zeile\r\n"});
  AddArchive("B.ZIP", {});
  AddArchive("C.ZIP", {.comment = "Gr\x81\xe1"
                                  "e",
                       .trailing = "stray"});
  AddArchive("BIG.ZIP", {.comment = std::string(40, 'x'), .fieldLen = 9000});
  AddArchive("LIE.ZIP", {.comment = "short", .fieldLen = 100});
  AddArchive("Z64.ZIP", {.comment = "vierundsechzig", .zip64 = true});
  AddArchive("RO.ZIP", {.comment = "nur lesen"}, 0444);
  AddArchive("SUB/D.ZIP", {.comment = "unten"});
  AddArchive("SUB/e.zip", {.members = {{"X", "y"}}});
  Fixture["TEXT.TXT"] = {"Neuer Kommentar\r\n", 0644, -1};
  Fixture["EMPTY.TXT"] = {"", 0644, -1};
  Fixture["NOTZIP.ZIP"] = {"MZ\x90\x00 no archive here", 0644, -1};
}

// Every regular file under Dir, by relative path (the program makes no
// directories, so SUB is the only one).
std::set<std::string> ListFiles() {
  std::set<std::string> names;
  for (const char* sub : {"", "SUB/"}) {
    DIR* d = opendir((Dir + "/" + sub).c_str());
    if (!d) Violated("listing the work directory");
    while (struct dirent* e = readdir(d))
      if (e->d_type != DT_DIR) names.insert(std::string(sub) + e->d_name);
    closedir(d);
  }
  return names;
}

void RestoreFixture() {
  for (const auto& name : ListFiles())
    if (!Fixture.count(name) && unlink((Dir + "/" + name).c_str()) != 0) Violated("unlink");
  for (const auto& [name, entry] : Fixture) PutFile(Dir + "/" + name, entry.bytes, entry.mode);
}

bool Documented(int code) {
  for (int documented : kDocumentedExitCodes)
    if (code == documented) return true;
  return false;
}

void CheckOutput(const std::string& out, bool utf8) {
  for (unsigned char c : out)
    if ((c < 32 && c != 7 && c != 8 && c != 10 && c != 13) || c == 127)
      Violated("a control byte reached the console");
  if (!utf8) return;
  std::string fault = Utf8Fault(out);
  if (!fault.empty()) Violated(fault.c_str());
}

// An archive is as it was, or carries some comment right behind its end
// record, everything before the length field untouched.
bool KeptOrRecommented(const Entry& was, const std::string& now) {
  if (now == was.bytes) return true;
  int64_t field = was.endRecord + 20;
  if (static_cast<int64_t>(now.size()) < field + 2 ||
      now.compare(0, field, was.bytes, 0, field) != 0)
    return false;
  unsigned len =
      static_cast<unsigned char>(now[field]) + 256u * static_cast<unsigned char>(now[field + 1]);
  return len <= 8192 && static_cast<int64_t>(now.size()) == field + 2 + len;
}

void CheckFiles() {
  if (ListFiles().size() != Fixture.size())
    Violated("a file appeared or vanished outside an export");
  for (const auto& [name, entry] : Fixture) {
    std::string now = GetFile(Dir + "/" + name);
    if (entry.endRecord < 0 ? now != entry.bytes : !KeptOrRecommented(entry, now))
      Violated("a file was changed other than in its comment");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Dir = MakeWorkDir("cmdline");
  if (mkdir((Dir + "/SUB").c_str(), 0755) != 0) Violated("mkdir");
  BuildFixture();
  InstallFence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  bool utf8 = data[0] & 1;
  std::vector<std::string> words;
  if (size > 1) words.emplace_back();
  for (size_t i = 1; i < size; ++i) {
    if (data[i] != 0) {
      words.back() += static_cast<char>(data[i]);
    } else if (words.size() == 10) {
      break;
    } else {
      words.emplace_back();
    }
  }
  RestoreFixture();
  InProcessResult run = RunInProcess(words, Dir, "", utf8);
  if (!Documented(run.code)) Violated("an undocumented exit code");
  CheckOutput(run.out, utf8);
  bool exporting = !words.empty() && (words[0] == "/W" || words[0] == "/w");
  if (!exporting) CheckFiles();
  return 0;
}
