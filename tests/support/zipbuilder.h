// Builds the ZIP archives the tests need, byte for byte.
//
// Members are stored (not compressed) so that the tests control exactly
// where every byte lands: a signature inside member data, an end record at a
// chosen offset, a comment whose length field lies. The archives are valid
// for unzip and Python's zipfile unless a test asks for damage.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

struct ZipLayout {
  std::vector<std::pair<std::string, std::string>> members = {{"A.TXT", "hello\r\n"}};
  std::string comment;       // the comment bytes
  int fieldLen = -1;         // the comment length field; -1: the comment's length
  std::string trailing;      // stray bytes behind the comment
  int64_t endRecordAt = -1;  // pad the last member so the end record starts here
  bool zip64 = false;        // ZIP64 end record and locator, markers in the end record
};

// The archive's bytes.
std::string BuildZip(const ZipLayout& layout);

// Offset of the end record's signature in an archive BuildZip made.
int64_t EndRecordOffset(const std::string& zip);

// The comment length field of that end record, and the comment it names.
unsigned CommentFieldOf(const std::string& zip);
std::string CommentOf(const std::string& zip);

// Writes a sparse ZIP64 archive of more than 4 GiB at `path` (one stored
// member of `dataSize` zero bytes) with `comment`; it takes almost no disk.
void WriteSparseZip64(const std::string& path, uint64_t dataSize, const std::string& comment);

// Little-endian helpers for tests that patch archives.
std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
std::string Le64(uint64_t v);
