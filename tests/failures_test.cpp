// The failure table against the documents that repeat it: the manual page's
// EXIT STATUS, the README's exit-code table and the fuzzer's list of the
// codes a run may end with. A failure added, renumbered or reworded in one
// place and not in the others fails here. The texts a run must write are
// checked by the end-to-end tests, each with its own copy of them.
#include "frontend/failures.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../fuzz/exitcodes.h"
#include "platform/errors.h"
#include "support/runner.h"

namespace {

using Entry = std::pair<int, std::string>;  // exit code, text (UTF-8)

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::set<Entry> TableEntries() {
  std::set<Entry> entries;
  for (const FailureEntry& f : kFailures) entries.insert({f.code, Utf8Of(f.text)});
  return entries;
}

// One message line of the page: `.B "text"`, or `.BI "before" word "after"`
// with the italic word standing for the parameter; roff's \- is a hyphen.
std::string PageLine(const std::string& line) {
  std::string out;
  bool quoted = false, slot = false;
  for (size_t i = line.find(' ') + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      out += c;
    } else if (c != ' ' && !slot) {
      out += "%s";
      slot = true;
    } else if (c == ' ') {
      slot = false;
    }
  }
  return std::regex_replace(out, std::regex(R"(\\-)"), "-");
}

// The page's EXIT STATUS: the entries that quote a message, and the numbers
// listed as runtime errors.
void PageExitStatus(std::set<Entry>* messages, std::set<int>* runtime) {
  bool inSection = false, inErrors = false, tagNext = false, inText = false;
  int code = -1;
  std::string text;
  for (const std::string& line :
       Lines(ReadFile(std::string(MARGINO_SOURCE_DIR) + "/docs/margino.1"))) {
    if (line.rfind(".SH", 0) == 0) {
      inSection = line == ".SH EXIT STATUS";
      continue;
    }
    if (!inSection) continue;
    if (line == "The error numbers:") inErrors = true;
    if (line.rfind(".TP", 0) == 0) {
      tagNext = true;
    } else if (tagNext) {
      tagNext = false;
      code = std::stoi(line.substr(3));  // ".B n"
      if (inErrors) runtime->insert(code);
    } else if (line == ".nf") {
      inText = true;
      text.clear();
    } else if (line == ".fi") {
      inText = false;
      messages->insert({code, text});
    } else if (inText) {
      text += (text.empty() ? "" : "\n") + PageLine(line);
    }
  }
}

TEST(Failures, ManualPageListsEveryFailureAndNoOther) {
  std::set<Entry> page;
  std::set<int> runtime;
  PageExitStatus(&page, &runtime);
  std::set<Entry> table = TableEntries();
  for (const Entry& e : table)
    EXPECT_TRUE(page.count(e)) << "EXIT STATUS lacks " << e.first << ": \"" << e.second << '"';
  for (const Entry& e : page)
    EXPECT_TRUE(table.count(e)) << "EXIT STATUS has " << e.first << ": \"" << e.second
                                << "\", which the program does not write";
  std::set<int> numbers;
  for (int i = 0; i < kErrorNumberCount; ++i) numbers.insert(kErrorNumbers[i].number);
  EXPECT_EQ(runtime, numbers) << "the runtime errors the page lists";
}

// The README's rows by code: "| 10 | ... |".
std::vector<std::pair<std::string, std::string>> ReadmeRows() {
  std::vector<std::pair<std::string, std::string>> rows;
  std::regex row(R"(^\| (\w+) \| (.*) \|$)");
  bool inTable = false;
  for (const std::string& line : Lines(ReadFile(std::string(MARGINO_SOURCE_DIR) + "/README.md"))) {
    if (line.rfind("## ", 0) == 0) inTable = line == "## Exit codes";
    std::smatch m;
    if (inTable && std::regex_match(line, m, row) && m[1] != "Code") rows.push_back({m[1], m[2]});
  }
  return rows;
}

// The README writes a message on one line ("\n" and the indent as one
// blank) and an example for the parameter.
bool ReadmeQuotes(const std::string& quote, const std::string& text) {
  std::string oneLine = std::regex_replace(text, std::regex("\n *"), " ");
  size_t slot = oneLine.find("%s");
  if (slot == std::string::npos) return quote == oneLine;
  std::string before = oneLine.substr(0, slot), after = oneLine.substr(slot + 2);
  return quote.size() > before.size() + after.size() && quote.rfind(before, 0) == 0 &&
         quote.compare(quote.size() - after.size(), after.size(), after) == 0;
}

TEST(Failures, ReadmeTableQuotesEveryFailureAndNoOther) {
  std::set<Entry> table = TableEntries();
  std::set<Entry> found;
  std::set<int> codes;
  std::regex quoted("\"([^\"]*)\"");
  for (const auto& [code, meaning] : ReadmeRows()) {
    if (code == "n") continue;
    codes.insert(std::stoi(code));
    for (std::sregex_iterator q(meaning.begin(), meaning.end(), quoted), end; q != end; ++q) {
      bool known = false;
      for (const Entry& e : table)
        if (e.first == std::stoi(code) && ReadmeQuotes((*q)[1], e.second)) {
          found.insert(e);
          known = true;
        }
      EXPECT_TRUE(known) << "the README quotes " << (*q)[0] << " under " << code
                         << ", which the program does not write with that code";
    }
  }
  for (const Entry& e : table)
    EXPECT_TRUE(found.count(e)) << "the README lacks " << e.first << ": \"" << e.second << '"';
  std::set<int> want = {0, 1};
  for (const Entry& e : table) want.insert(e.first);
  EXPECT_EQ(codes, want) << "the codes of the README's table";
}

TEST(Failures, ReadmeNamesEveryRuntimeError) {
  std::string row;
  for (const auto& [code, meaning] : ReadmeRows())
    if (code == "n") row = meaning;
  ASSERT_FALSE(row.empty()) << "the README has no row for the runtime errors";
  std::set<int> listed, numbers;
  std::regex number(R"([:,] (\d+) )");
  for (std::sregex_iterator m(row.begin(), row.end(), number), end; m != end; ++m)
    listed.insert(std::stoi((*m)[1]));
  for (int i = 0; i < kErrorNumberCount; ++i) {
    const ErrorNumberEntry& e = kErrorNumbers[i];
    numbers.insert(e.number);
    std::string named = std::to_string(e.number) + " " + e.meaning;
    EXPECT_NE(row.find(named), std::string::npos) << "the README lacks \"" << named << '"';
  }
  EXPECT_EQ(listed, numbers);
}

TEST(Failures, FuzzerAllowsExactlyTheDocumentedCodes) {
  std::set<int> allowed(std::begin(kDocumentedExitCodes), std::end(kDocumentedExitCodes));
  std::set<int> want = {0, 1};
  for (const FailureEntry& f : kFailures) want.insert(f.code);
  for (int i = 0; i < kErrorNumberCount; ++i) want.insert(kErrorNumbers[i].number);
  EXPECT_EQ(allowed, want);
}

}  // namespace
