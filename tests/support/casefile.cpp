// The reader and runner of the case files; see casefile.h.
#include "support/casefile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/cp437.h"
#include "support/expect.h"
#include "support/inprocess.h"
#include "support/runner.h"
#include "support/zipbuilder.h"

namespace {

// One line of a case file: its number, its first word, and what follows the
// blank behind it.
struct Directive {
  // Counted from 1 over all lines, blank and comment lines included, so 0 is free to mean "no
  // line".
  int line;
  std::string word;
  // Kept raw: escapes and quotes are still in it, and so are further blanks. "line  Hi" gives the
  // word "line" and the rest " Hi", which is how a console line that begins with a blank is
  // written.
  std::string rest;
};

struct Case {
  int line;  // of its "case" line
  std::string title;
  // The shared ones are copied in ahead of the case's own, so where a later directive replaces an
  // earlier one (run, keys, code, locale) the case overrides what the file shares.
  std::vector<Directive> directives;  // the shared ones first
};

// A piece of the expected console text and the line that asked for it; a
// piece inside a per block names its file and its group of blocks.
struct Piece {
  // Already in the bytes the console should receive, converted and with escapes resolved.
  std::string bytes;
  int line;
  std::string file;
  // Pieces with the same number belong to blocks that may change places; -1 marks a piece that
  // stays where it is.
  int group = -1;
};

// A mismatch found while reading or checking; reported at `line`.
struct CaseError {
  // 0 where the complaint concerns the file as a whole.
  int line;
  std::string what;
};

// Splits the file into cases without looking at what the directives mean; unknown words are found
// later, in Gather. Throws CaseError if the file can't be read or holds no case.
std::vector<Case> ReadCases(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw CaseError{0, "cannot read the case file"};
  std::vector<Directive> shared;
  std::vector<Case> cases;
  std::string text;
  for (int n = 1; std::getline(in, text); ++n) {
    size_t start = text.find_first_not_of(' ');
    // Only blanks count as indentation, and a # starts a comment only as the first character of a
    // line, so it may appear freely inside a directive's text.
    if (start == std::string::npos || text[start] == '#') continue;
    size_t blank = text.find(' ', start);
    // Without a blank, `blank` is npos and the length becomes huge; substr cuts it to the end of
    // the line, so a lone word such as "banner" comes out whole.
    Directive d{n, text.substr(start, blank - start),
                blank == std::string::npos ? "" : text.substr(blank + 1)};
    if (d.word == "case") {
      // `shared` is complete by now: once a first case exists, directives go to the latest case
      // instead.
      cases.push_back({n, d.rest, shared});
    } else if (cases.empty()) {
      shared.push_back(d);
    } else {
      cases.back().directives.push_back(d);
    }
  }
  // A file without a case would otherwise run nothing and pass.
  if (cases.empty()) throw CaseError{0, "the file holds no case"};
  return cases;
}

// The value of a hex digit in either case, or -1, which Escape uses to refuse a bad or cut-off \x.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte an escape at `s[i]` (just behind the backslash) stands for; `i`
// moves behind the escape.
char Escape(const std::string& s, size_t& i, int line) {
  // Callers step over the backslash before they call, so a backslash at the very end arrives here
  // with `i` at the size of the string.
  if (i >= s.size()) throw CaseError{line, "a backslash ends the line"};
  char c = s[i++];
  switch (c) {
    case 'r':
      return '\r';
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 's':
      return ' ';
    case '\\':
      return '\\';
    case '"':
      return '"';
    case 'x': {
      // A missing digit is treated like a wrong one, so "\x8" at the end of a line is refused and
      // not read past the end.
      int hi = i < s.size() ? HexDigit(s[i]) : -1;
      int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
      if (hi < 0 || lo < 0) throw CaseError{line, "\\x wants two hex digits"};
      i += 2;
      // For example \x81 gives 8 * 16 + 1 = 129, the single byte 0x81, whatever the encoding of
      // the run.
      return char(hi * 16 + lo);
    }
    default:
      throw CaseError{line, std::string("unknown escape \\") + c};
  }
}

// The next string of `s` from `i` on (see casefile.h); false at the end.
bool NextString(const std::string& s, size_t& i, std::string& out, int line) {
  while (i < s.size() && s[i] == ' ') ++i;
  // Only blanks were left. An empty string has to be written as "" and takes the quoted way below,
  // which returns true with `out` empty.
  if (i >= s.size()) return false;
  out.clear();
  // An unquoted word ends at the next blank. A quote inside it is an ordinary character, and a
  // blank can be had with \s.
  if (s[i] != '"') {
    while (i < s.size() && s[i] != ' ') {
      char c = s[i++];
      out += c == '\\' ? Escape(s, i, line) : c;
    }
    return true;
  }
  // A quoted string is a chain of pieces, each with an optional count, joined by +. With
  // "ab"*2+"c" the first turn appends "abab", steps over the + and the second appends "c", which
  // gives "ababc". No blanks may stand around * or +, since the next piece must open right behind
  // the +.
  for (;;) {
    if (i >= s.size() || s[i] != '"') throw CaseError{line, "a quoted piece expected"};
    std::string piece;
    for (++i;;) {
      if (i >= s.size()) throw CaseError{line, "a string without its closing quote"};
      char c = s[i++];
      // An escaped quote never gets here as `c`, because Escape has consumed it together with its
      // backslash.
      if (c == '"') break;
      piece += c == '\\' ? Escape(s, i, line) : c;
    }
    size_t times = 1;
    if (i < s.size() && s[i] == '*') {
      size_t used = 0;
      try {
        // stoul stops at the first character that is no digit and reports in `used` how far it
        // came, so the + behind a count does not disturb it.
        times = std::stoul(s.substr(i + 1), &used);
      } catch (const std::exception&) {
        throw CaseError{line, "a count expected behind *"};
      }
      // Steps over the * and the digits: with *12 that is 1 + 2 characters.
      i += 1 + used;
    }
    for (size_t k = 0; k < times; ++k) out += piece;
    // Without a + the string is finished, and `i` stands just behind it for the next call.
    if (i >= s.size() || s[i] != '+') return true;
    ++i;
  }
}

// Splits all of a directive's rest into its strings. NextString moves `i` itself, which is why the
// loop has no step of its own.
std::vector<std::string> Strings(const Directive& d) {
  std::vector<std::string> words;
  std::string w;
  for (size_t i = 0; NextString(d.rest, i, w, d.line);) words.push_back(w);
  return words;
}

// Exactly `n` strings, or a complaint at the directive's line.
std::vector<std::string> Strings(const Directive& d, size_t n) {
  std::vector<std::string> words = Strings(d);
  // Too many values are refused as well as too few, so a forgotten pair of quotes around a text
  // with blanks shows up here.
  if (words.size() != n)
    throw CaseError{d.line, d.word + " wants " + std::to_string(n) + " values"};
  return words;
}

// The whole string must be a number in `base`. "12x" is refused because only 2 of its 3 characters
// are used, and with base 8 "0844" is refused because reading stops at the 8.
long Number(const std::string& s, int line, int base = 10) {
  size_t used = 0;
  long v = 0;
  try {
    v = std::stol(s, &used, base);
  } catch (const std::exception&) {
    // stol throws for text without digits and for values out of range; both end in the same
    // complaint below.
    used = 0;
  }
  if (used == 0 || used != s.size()) throw CaseError{line, "not a number: " + s};
  return v;
}

// Console text as the run must write it: literal text converted to CP437
// unless the run is in UTF-8, escaped bytes as they are.
std::string ConsoleText(const std::string& s, bool utf8, int line) {
  // Literal text is collected and converted in whole stretches, because a character such as ü
  // takes two bytes in UTF-8 and can't be converted byte by byte.
  std::string out, literal;
  auto flush = [&] {
    try {
      out += utf8 ? literal : Cp437(literal);
    } catch (const std::exception& e) {
      // A conversion that fails is reported at the line of the case file and doesn't end the whole
      // test.
      throw CaseError{line, e.what()};
    }
    literal.clear();
  };
  for (size_t i = 0; i < s.size();) {
    char c = s[i++];
    if (c != '\\') {
      literal += c;
      continue;
    }
    // What came before the escape must be converted and appended first, or the order would change.
    // For "ü\x81" a CP437 run expects the bytes 81 81, a UTF-8 run C3 BC 81.
    flush();
    out += Escape(s, i, line);
  }
  flush();
  return out;
}

// Bytes shown readably in a failure message.
std::string Shown(const std::string& bytes, size_t limit = 160) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // As a plain char a byte from 0x80 up could be negative, and the shifts below would then index
    // outside `hex`.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c < 127) {
      out += char(c);
    } else {
      static const char* hex = "0123456789abcdef";
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
  }
  // The limit counts bytes of the input, not characters shown; one byte can take four characters,
  // as in \x81.
  if (bytes.size() > limit) out += "...";
  return out;
}

// Turns the words behind the archive's name into a layout for BuildZip; w[0] is that name, so the
// keys start at 1. Keys may come in any order, and apart from `member` a repeated key replaces its
// earlier value.
ZipLayout Layout(const Directive& d, const std::vector<std::string>& w) {
  ZipLayout layout;
  bool ownMembers = false;
  for (size_t i = 1; i < w.size(); ++i) {
    const std::string& key = w[i];
    // Moves `i` onto the value, so the loop goes on behind it and a value spelled like a key, such
    // as the comment "field", isn't taken for one.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= w.size()) throw CaseError{d.line, key + " wants a value"};
      return w[++i];
    };
    if (key == "comment") {
      layout.comment = value();
    } else if (key == "field") {
      layout.fieldLen = int(Number(value(), d.line));
    } else if (key == "trailing") {
      layout.trailing = value();
    } else if (key == "at") {
      layout.endRecordAt = Number(value(), d.line);
    } else if (key == "zip64") {
      layout.zip64 = true;
    } else if (key == "member") {
      // The first `member` drops the members a layout starts with; further ones add to the list. A
      // case thus gets either the default members or exactly those it names.
      if (!ownMembers) layout.members.clear();
      ownMembers = true;
      std::string name = value();
      layout.members.push_back({name, value()});
    } else {
      throw CaseError{d.line, "unknown archive key " + key};
    }
  }
  return layout;
}

// The files of a case's directory and the bytes each was built with.
struct Built {
  // Keyed by the name as the directive writes it, relative to the case directory. The checks must
  // use the same spelling.
  std::map<std::string, std::string> bytes;
  // Filled by RunCase once everything is built, just before the run.
  std::map<std::string, struct timespec> mtime;
  // Holds only what a `zip` directive made; a fixture isn't in it, even if it is an archive.
  std::map<std::string, bool> isZip;
};

// Carries out a directive that builds something; false if it is no such one.
bool Build(const Directive& d, const TempDir& dir, Built& built) {
  // Each directive acts at once, in the order of the case, so a file must come before the `link`
  // or `mode` that uses it and a directory before the files inside it.
  if (d.word == "zip") {
    std::vector<std::string> w = Strings(d);
    if (w.empty()) throw CaseError{d.line, "zip wants a name"};
    std::string zip = BuildZip(Layout(d, w));
    WriteFile(dir / w[0], zip);
    built.bytes[w[0]] = zip;
    built.isZip[w[0]] = true;
  } else if (d.word == "file") {
    std::vector<std::string> w = Strings(d, 2);
    WriteFile(dir / w[0], w[1]);
    built.bytes[w[0]] = w[1];
  } else if (d.word == "fixture") {
    std::vector<std::string> w = Strings(d, 2);
    // Recorded like the others, so a fixture can be checked for being unchanged, though not with
    // the `comment` check, which wants a file made by `zip`.
    std::string bytes = ReadFile(std::string(MARGINO_SOURCE_DIR) + "/tests/fixtures/" + w[1]);
    WriteFile(dir / w[0], bytes);
    built.bytes[w[0]] = bytes;
  } else if (d.word == "dir") {
    std::vector<std::string> w = Strings(d, 1);
    if (mkdir((dir / w[0]).c_str(), 0755) != 0) throw CaseError{d.line, "cannot make " + w[0]};
  } else if (d.word == "link") {
    std::vector<std::string> w = Strings(d, 2);
    // The new name comes first in the directive, the existing file second. No bytes are recorded
    // for the new name, so checks against the built bytes must name the original.
    if (link((dir / w[1]).c_str(), (dir / w[0]).c_str()) != 0)
      throw CaseError{d.line, "cannot make " + w[0]};
  } else if (d.word == "symlink") {
    std::vector<std::string> w = Strings(d, 2);
    // The target is stored as written, without the case directory in front, so a relative one is
    // looked up from where the link stands, and it may point at nothing.
    if (symlink(w[1].c_str(), (dir / w[0]).c_str()) != 0)
      throw CaseError{d.line, "cannot make " + w[0]};
  } else if (d.word == "mode") {
    std::vector<std::string> w = Strings(d, 2);
    // Read as octal, so 0444 and 444 mean the same.
    if (chmod((dir / w[0]).c_str(), mode_t(Number(w[1], d.line, 8))) != 0)
      throw CaseError{d.line, "cannot chmod " + w[0]};
  } else {
    return false;
  }
  return true;
}

// What a case asks of its run, gathered from its directives.
struct Expected {
  // With {dir} and {DIR} already replaced.
  std::vector<std::string> args;
  bool haveRun = false;
  std::string keys;
  long keysRead = -1;  // how many of the keys the run must read; -1: not checked
  int keysReadLine = 0;
  bool utf8 = false;
  // Whether a code was asked for is told by `codeLine`, not by this value.
  int code = -1;
  int codeLine = 0;
  std::vector<Piece> console;
  // These point into the directives of the Case, which must therefore outlive this object;
  // RunCaseFile keeps its cases until all of them have run.
  std::vector<const Directive*> after;  // the checks of the files
};

// `text` with {dir} replaced by the case directory's absolute path and {DIR}
// by the same upper-cased, as the console shows a name from the command line.
std::string WithDir(std::string text, const TempDir& dir) {
  // Only a to z are raised; other characters of the path stay as they are.
  std::string upper = dir.path();
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path());
  for (size_t at; (at = text.find("{DIR}")) != std::string::npos;) text.replace(at, 5, upper);
  return text;
}

// Where the console directives stand: the per block they belong to, if any.
struct PerState {
  std::string file;
  // Each `per` up to the next `end` joins the same group; the first `per` after an `end` opens a
  // new one. For per A, per B, end, per C, end the groups are 0, 0 and 1.
  int group = -1;  // the group of blocks under way; -1: none
  int groups = 0;
};

// Takes a directive of the console text into `e`; false if it is no such one.
bool GatherConsole(const Directive& d, const TempDir& dir, PerState& per, Expected& e) {
  std::string bytes;
  if (d.word == "banner") {
    // Depends on the locale, which Gather has settled before it reaches any console directive.
    bytes = Banner(e.utf8);
  } else if (d.word == "line" || d.word == "text") {
    // `line` adds the line end and `text` does not, so several `text` directives and a closing
    // `line` can make up one console line. An empty `line` expects just "\r\n".
    bytes = ConsoleText(WithDir(d.rest, dir), e.utf8, d.line) + (d.word == "line" ? "\r\n" : "");
  } else if (d.word == "repeat") {
    // The count ends at the first blank and the rest is repeated as it stands: "repeat 3 ab"
    // expects "ababab", with no line end added.
    size_t blank = d.rest.find(' ');
    long times = Number(d.rest.substr(0, blank), d.line);
    std::string once =
        ConsoleText(blank == std::string::npos ? "" : d.rest.substr(blank + 1), e.utf8, d.line);
    for (long k = 0; k < times; ++k) bytes += once;
  } else if (d.word == "per") {
    per.file = Strings(d, 1)[0];
    // A `per` inside an open group keeps the group's number and only changes the file.
    if (per.group < 0) per.group = per.groups++;
    return true;
  } else if (d.word == "end") {
    if (per.group < 0) throw CaseError{d.line, "end without per"};
    per.file.clear();
    per.group = -1;
    return true;
  } else {
    return false;
  }
  // One piece for each directive, so that a mismatch can be reported at the very line that
  // expected the bytes.
  e.console.push_back({bytes, d.line, per.file, per.group});
  return true;
}

// Takes a directive of the run (command line, keys, code) into `e`; false if
// it is no such one.
bool GatherRun(const Directive& d, const TempDir& dir, Expected& e) {
  if (d.word == "run") {
    // A later `run` replaces an earlier one as a whole, so a case can override a shared command
    // line.
    e.args.clear();
    for (const std::string& w : Strings(d)) e.args.push_back(WithDir(w, dir));
    e.haveRun = true;
  } else if (d.word == "keys") {
    e.keys = Strings(d, 1)[0];
  } else if (d.word == "keysread") {
    e.keysRead = Number(Strings(d, 1)[0], d.line);
    e.keysReadLine = d.line;
  } else if (d.word == "code") {
    e.code = int(Number(Strings(d, 1)[0], d.line));
    e.codeLine = d.line;
  } else if (d.word == "locale") {
    std::vector<std::string> w = Strings(d, 1);
    // Only checks the word: Gather has already applied it in its first pass.
    if (w[0] != "utf8" && w[0] != "c") throw CaseError{d.line, "locale is utf8 or c"};
  } else {
    return false;
  }
  return true;
}

// Builds the case's files in `dir` and gathers what it asks of its run.
Expected Gather(const Case& c, const TempDir& dir, Built& built) {
  Expected e;
  // A separate pass, because banners and console text are converted as they are gathered and a
  // `locale` line may stand below them. The last one wins, so a case overrides a shared locale.
  for (const Directive& d : c.directives)
    if (d.word == "locale") e.utf8 = Strings(d, 1)[0] == "utf8";  // known before any text
  static const std::vector<std::string> kChecks = {"unchanged", "untouched", "comment",    "bytes",
                                                   "absent",    "entries",   "lastcomment"};
  PerState per;
  for (const Directive& d : c.directives) {
    // Each of the three returns false for a word it doesn't know and passes it on. Build changes
    // the directory right here; the other two only collect.
    if (Build(d, dir, built) || GatherRun(d, dir, e) || GatherConsole(d, dir, per, e)) continue;
    // A misspelled directive must fail the case, or its check would silently be left out.
    if (std::find(kChecks.begin(), kChecks.end(), d.word) == kChecks.end())
      throw CaseError{d.line, "unknown directive " + d.word};
    // These can only be judged after the run, so they are kept for CheckAfter.
    e.after.push_back(&d);
  }
  if (per.group >= 0) throw CaseError{c.line, "a per block without its end"};
  if (!e.haveRun) throw CaseError{c.line, "the case has no run line"};
  // Line numbers start at 1, so 0 means no `code` directive was seen.
  if (e.codeLine == 0) throw CaseError{c.line, "the case has no code line"};
  return e;
}

// The expected console text: the blocks of each per group put into the
// order in which the directory of their files (below `root`) lists them.
std::vector<Piece> InListingOrder(const std::vector<Piece>& console, const std::string& root) {
  // Has to be called before the run, with the files in place. If the directory lists B before A,
  // the pieces A1 A2 B1 of one group become B1 A1 A2.
  std::vector<Piece> out;
  for (size_t i = 0; i < console.size();) {
    if (console[i].group < 0) {
      out.push_back(console[i++]);
      continue;
    }
    // Group numbers are not used again, so equal neighbours are exactly one group, and two groups
    // that touch stay apart.
    size_t j = i;
    while (j < console.size() && console[j].group == console[i].group) ++j;
    std::vector<Piece> group(console.begin() + long(i), console.begin() + long(j));
    auto rank = [&](const Piece& p) {
      // "SUB/X.ZIP" is looked up as X.ZIP in the listing of SUB; the rank is its position there.
      size_t slash = p.file.rfind('/');
      std::string base = slash == std::string::npos ? p.file : p.file.substr(slash + 1);
      std::vector<std::string> listing =
          ListingOrder(slash == std::string::npos ? root : root + "/" + p.file.substr(0, slash));
      auto at = std::find(listing.begin(), listing.end(), base);
      if (at == listing.end()) throw CaseError{p.line, p.file + " is not in the directory"};
      return at - listing.begin();
    };
    // The sort must be stable: the pieces of one file have equal ranks and must keep the order the
    // case gives them.
    std::stable_sort(group.begin(), group.end(),
                     [&](const Piece& a, const Piece& b) { return rank(a) < rank(b); });
    out.insert(out.end(), group.begin(), group.end());
    i = j;
  }
  return out;
}

// A run's console text written as the case lines that would expect it, to
// compare by eye with the lines of the case.
std::string AsCaseLines(const std::string& out, bool utf8) {
  std::string rest = out, lines;
  // The banner becomes a single directive, but only at the very start of the output and in the
  // encoding of the run.
  if (rest.compare(0, Banner(utf8).size(), Banner(utf8)) == 0) {
    lines = "    banner\n";
    rest = rest.substr(Banner(utf8).size());
  }
  std::string line;
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // Only the pair \r\n ends a case line. A lone \r or \n falls to the next branch and is written
    // as an escape, as it must be in a case file.
    if (c == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') {
      lines += (line.empty() ? "    line" : "    line " + line) + "\n";
      line.clear();
      ++i;
    } else if (c < 32 || c == 127 || c == '\\') {
      line += Shown(std::string(1, char(c)));
    } else {
      // From 128 up a CP437 byte is written as its glyph, so that it reads like the text of the
      // case; in a UTF-8 run the bytes are readable already.
      line += utf8 || c < 128 ? std::string(1, char(c)) : std::string(Cp437Glyph(c));
    }
  }
  // Output that stops without a line end is what a `text` directive expects.
  if (!line.empty()) lines += "    text " + line + "\n";
  return lines;
}

// The first mismatch between the console text and `pieces`, reported at the
// line that expected the bytes where they part.
void CompareConsole(const std::string& path, const std::string& label,
                    const std::vector<Piece>& pieces, const std::string& out, int caseLine,
                    bool utf8) {
  // Moves only past bytes that matched, so it never goes beyond the end of the output.
  size_t at = 0;
  for (const Piece& p : pieces) {
    // Near the end of the output this is shorter than the piece and so differs from it; output
    // that stops early is reported as a mismatch too.
    std::string got = out.substr(std::min(at, out.size()), p.bytes.size());
    if (got != p.bytes) {
      // If "abc" is expected and "abX" written, this ends at 2; if only "ab" was written, it also
      // ends at 2, the length of `got`.
      size_t k = 0;
      while (k < got.size() && got[k] == p.bytes[k]) ++k;
      ADD_FAILURE_AT(path.c_str(), p.line)
          << label << ": the console text differs at byte " << k << " of this line\n"
          << "  expected: " << Shown(p.bytes) << "\n"
          << "  written:  " << Shown(out.substr(at)) << "\n  the run as case lines:\n"
          << AsCaseLines(out, utf8);
      // One mismatch is enough, since all later pieces would be compared at shifted places.
      return;
    }
    at += p.bytes.size();
  }
  // Every piece matched but bytes are left over. They are reported at the last directive of the
  // console text, or at the `case` line if it has none.
  if (at < out.size())
    ADD_FAILURE_AT(path.c_str(), pieces.empty() ? caseLine : pieces.back().line)
        << label << ": the run wrote more after this line: " << Shown(out.substr(at))
        << "\n  the run as case lines:\n"
        << AsCaseLines(out, utf8);
}

// The names in one line, for the failure message of `entries`.
std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// The checks of the files after the run.
void CheckAfter(const std::string& path, const std::string& label, const Directive& d,
                const TempDir& dir, const Built& built) {
  std::vector<std::string> w = Strings(d);
  // `untouched` is `unchanged` plus the modification time: this finds a write that put the same
  // bytes back. The bytes are compared further down.
  if (d.word == "untouched" && w.size() == 1) {
    auto m = built.mtime.find(w[0]);
    struct stat st;
    if (m == built.mtime.end()) throw CaseError{d.line, w[0] + " was not built by the case"};
    if (stat((dir / w[0]).c_str(), &st) != 0 || st.st_mtim.tv_sec != m->second.tv_sec ||
        st.st_mtim.tv_nsec != m->second.tv_nsec)
      ADD_FAILURE_AT(path.c_str(), d.line) << label << ": " << w[0] << " was written to";
  }
  auto report = [&](const std::string& what) {
    ADD_FAILURE_AT(path.c_str(), d.line) << label << ": " << what;
  };
  // Compares the complete contents of the case directory, so an extra file fails it as well as a
  // missing one. Stands before the check for a name because `entries` without names expects an
  // empty directory.
  if (d.word == "entries") {
    std::vector<std::string> now = ListingOrder(dir.path());
    // Both sides are sorted, so the order in the case file and in the directory doesn't matter.
    std::sort(now.begin(), now.end());
    std::sort(w.begin(), w.end());
    if (now != w) report("the directory holds " + Listed(now));
    return;
  }
  if (w.empty()) throw CaseError{d.line, d.word + " wants a name"};
  const std::string& name = w[0];
  bool there = FileExists(dir / name);
  if (d.word == "absent") {
    if (there) report(name + " is there");
    return;
  }
  if (!there) {
    report(name + " is not there");
    return;
  }
  std::string now = ReadFile(dir / name), want;
  // These four start from the bytes the case built. `bytes` does not, so it also works for a file
  // that the run itself made.
  if (d.word == "unchanged" || d.word == "untouched" || d.word == "comment" ||
      d.word == "lastcomment") {
    auto b = built.bytes.find(name);
    if (b == built.bytes.end()) throw CaseError{d.line, name + " was not built by the case"};
    want = b->second;
  }
  if (d.word == "comment") {
    if (w.size() != 2) throw CaseError{d.line, "comment wants a name and a string"};
    if (!built.isZip.count(name)) throw CaseError{d.line, name + " is no archive of the case"};
    want = WithNewComment(want, w[1]);
  } else if (d.word == "lastcomment") {
    if (w.size() != 2) throw CaseError{d.line, "lastcomment wants a name and a string"};
    // The end record is taken to begin at the last place where its signature stands.
    size_t record = want.rfind(std::string("PK\x05\x06", 4));
    if (record == std::string::npos) throw CaseError{d.line, name + " holds no end record"};
    // In a ZIP end record the length of the comment is at offset 20 and the comment follows at 22.
    // With the record at 100 the archive is cut to 120 bytes; the comment "Hi" then adds 02 00 and
    // its two letters, 124 bytes in all. Whatever stood behind the record is gone, and a record
    // cut short is filled with zeros.
    want.resize(record + 20, '\0');
    want += Le16(uint16_t(w[1].size())) + w[1];
  } else if (d.word == "bytes") {
    if (w.size() != 2) throw CaseError{d.line, "bytes wants a name and a string"};
    want = w[1];
  }
  if (now == want) return;
  // If one is the beginning of the other, this ends at the length of the shorter one, whose rest
  // is then shown as empty.
  size_t k = 0;
  while (k < now.size() && k < want.size() && now[k] == want[k]) ++k;
  report(name + " differs from byte " + std::to_string(k) + " on (" + std::to_string(now.size()) +
         " bytes, expected " + std::to_string(want.size()) +
         ")\n  expected: " + Shown(want.substr(k)) + "\n  found:    " + Shown(now.substr(k)));
}

// Does one case one way: build, order the console text, note the times, run, compare. The
// directory is made anew for each call, so the two ways don't see each other's changes. Mismatches
// are recorded without stopping, so one run can report several; a CaseError ends it.
void RunCase(const std::string& path, const Case& c, bool inProcess) {
  std::string label =
      std::string(inProcess ? "in-process" : "binary") + " run of case \"" + c.title + "\"";
  TempDir dir;
  Built built;
  Expected e = Gather(c, dir, built);
  std::vector<Piece> console = InListingOrder(e.console, dir.path());
  // Read only after all directives are done, since a later one may write a file again.
  for (const auto& b : built.bytes) {
    struct stat st;
    if (stat((dir / b.first).c_str(), &st) == 0) built.mtime[b.first] = st.st_mtim;
  }
  int code;
  std::string out;
  long consumed;
  if (inProcess) {
    InProcessResult r = RunInProcess(e.args, dir.path(), e.keys, e.utf8);
    code = r.code, out = r.out, consumed = long(r.consumed);
  } else {
    // The keys are asked to come from a file only if the case checks how many of them were read.
    RunResult r = RunMargino(e.args, dir.path(),
                             {.input = e.keys, .utf8 = e.utf8, .keysFromFile = e.keysRead >= 0});
    code = r.code, out = r.out, consumed = r.consumed;
  }
  if (e.keysRead >= 0 && consumed != e.keysRead)
    ADD_FAILURE_AT(path.c_str(), e.keysReadLine)
        << label << ": the run read " << consumed << " key bytes, expected " << e.keysRead;
  if (code != e.code)
    ADD_FAILURE_AT(path.c_str(), e.codeLine)
        << label << ": exit code " << code << ", expected " << e.code
        << "\n  console ends: " << Shown(out.substr(out.size() > 300 ? out.size() - 300 : 0));
  CompareConsole(path, label, console, out, c.line, e.utf8);
  for (const Directive* d : e.after) CheckAfter(path, label, *d, dir, built);
}

}  // namespace

// Returns bare names without `dir`, sorted so that the order doesn't depend on the file system. A
// file called just ".test" is left out.
std::vector<std::string> CaseFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const std::string& n : ListingOrder(dir))
    if (n.size() > 5 && n.substr(n.size() - 5) == ".test") names.push_back(n);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs each case with the binary first and then in-process. The outer handler takes what ReadCases
// throws, and then no case runs at all.
void RunCaseFile(const std::string& path) {
  try {
    for (const Case& c : ReadCases(path))
      for (bool inProcess : {false, true}) {
        // An error in a case itself would come up again in-process, so the second way is skipped;
        // the next case still runs.
        try {
          RunCase(path, c, inProcess);
        } catch (const CaseError& e) {
          ADD_FAILURE_AT(path.c_str(), e.line) << "case \"" << c.title << "\": " << e.what;
          break;
        }
      }
  } catch (const CaseError& e) {
    ADD_FAILURE_AT(path.c_str(), e.line) << e.what;
  }
}
