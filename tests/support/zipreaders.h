// The one check of an archive by other programs: unzip -t and Python's
// zipfile. A change that Margino made is only good if the archive stays
// readable for the programs people use next to it.
#pragma once

#include <string>

// What the other programs make of one archive file.
struct ReadersView {
  int unzipStatus = -1;        // exit status of unzip -tq (0: no errors, 1: warnings only)
  std::string unzipOut;        // what unzip -tq printed
  bool zipfileOpens = false;   // Python's zipfile reads the central directory
  bool membersIntact = false;  // and finds every member's CRC right (if tested)
  std::string commentHex;      // the comment zipfile reads, in hex
  std::string names;           // the member names zipfile lists, one a line
};

// Whether `tool` can be run.
bool HaveTool(const std::string& tool);

// unzip -t and Python's zipfile on the archive at `path`; without
// `testMembers` only zipfile reads the directory and the comment (no member
// is read, which matters for an archive of some GiB).
ReadersView ReadWithOtherPrograms(const std::string& path, bool testMembers = true);

// Fails the calling test unless unzip -t finds no error in the archive at
// `path` and zipfile finds every member intact and exactly `comment`.
void ExpectReadersAccept(const std::string& path, const std::string& comment);

// Bytes in lower-case hex, as zipfile's comment is given.
std::string Hex(const std::string& bytes);
