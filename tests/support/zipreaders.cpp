// The zip-reader check; see zipreaders.h.
#include "support/zipreaders.h"

#include <gtest/gtest.h>

#include "support/runner.h"

bool HaveTool(const std::string& tool) {
  return Shell("command -v '" + tool + "' >/dev/null") == 0;
}

ReadersView ReadWithOtherPrograms(const std::string& path, bool testMembers) {
  ReadersView v;
  if (testMembers) v.unzipStatus = Shell("unzip -tq '" + path + "' 2>&1", &v.unzipOut);
  // First line: intact or damaged; second: the comment in hex; then the names.
  std::string out;
  // With "0" the `or` stops before testzip, so no member is read and the answer is "damaged":
  // membersIntact says nothing about an untested archive.
  int rc = Shell(
      "python3 -c 'import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(\"damaged\" if sys.argv[2] == \"0\" or z.testzip() is not None else \"intact\")\n"
      "print(z.comment.hex())\n"
      "for n in z.namelist(): print(n)' '" +
          path + "' " + (testMembers ? "1" : "0") + " 2>/dev/null",
      &out);
  // An exception in Python, even one from testzip after the directory was read, ends here with
  // zipfileOpens still false.
  if (rc != 0) return v;
  size_t first = out.find('\n'), second = out.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return v;
  v.zipfileOpens = true;
  v.membersIntact = out.substr(0, first) == "intact";
  // From "intact\n4869\na.txt\n", first is 6 and second 11, which gives "4869"; an empty comment
  // leaves an empty line and so "".
  v.commentHex = out.substr(first + 1, second - first - 1);
  v.names = out.substr(second + 1);
  return v;
}

void ExpectReadersAccept(const std::string& path, const std::string& comment) {
  ReadersView v = ReadWithOtherPrograms(path);
  // Warnings alone (status 1) fail here too.
  EXPECT_EQ(v.unzipStatus, 0) << path << ": " << v.unzipOut;
  EXPECT_TRUE(v.zipfileOpens && v.membersIntact) << path << ": zipfile refuses it";
  EXPECT_EQ(v.commentHex, Hex(comment)) << path;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte from 0x80 up cannot give a negative index: 0xe4 gives digits 14 and
  // 4, "e4".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
