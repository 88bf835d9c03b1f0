// The shared expectations of the operation tests; see expect.h.
#include "support/expect.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include "support/runner.h"
#include "support/texts.h"
#include "support/zipbuilder.h"

std::string Checked(const std::string& utf8) {
  // The mark is appended after the conversion because a lone FB byte is not valid UTF-8.
  return Cp437(utf8) + "\xFB\r\n";
}

std::vector<std::string> ListingOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    ADD_FAILURE() << "cannot list " << dir;
    return names;
  }
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}

std::string WithNewComment(const std::string& before, const std::string& comment) {
  // The comment's length field sits 20 bytes into the end record: with the record at 100, bytes 0
  // to 119 are kept, the field takes 120 and 121, and the comment starts at 122.
  size_t field = size_t(EndRecordOffset(before)) + 20;
  return before.substr(0, field) + Le16(uint16_t(comment.size())) + comment;
}

void ExpectComment(const std::string& before, const std::string& after,
                   const std::string& comment) {
  size_t eocd = size_t(EndRecordOffset(before));
  // A wrong size ends the check here, so the substr calls below cannot start past the end of
  // `after` and throw.
  ASSERT_EQ(after.size(), eocd + 22 + comment.size());
  EXPECT_EQ(after.substr(0, eocd + 20), before.substr(0, eocd + 20));
  EXPECT_EQ(after.substr(eocd + 20, 2), Le16(uint16_t(comment.size())));
  EXPECT_EQ(after.substr(eocd + 22), comment);
}

std::string ShownBy(const std::string& out) {
  const std::string open = Lines({Text::kShowPrompt}), close = "\r\n" + Lines({Text::kEndPrompt});
  // First opening prompt, last closing one: a comment that itself contains the closing text is
  // still returned whole.
  size_t from = out.find(open), to = out.rfind(close);
  if (from == std::string::npos || to == std::string::npos || to < from + open.size())
    return "(no comment shown)";
  return out.substr(from + open.size(), to - from - open.size());
}
