// The archive builder of the tests; see zipbuilder.h.
#include "support/zipbuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Builds ZIP archives byte by byte from strings, so that a test can set fields to values an
// ordinary packer would not write, and finds the end record and comment in finished ones. Members
// are stored uncompressed, local headers and data first, then the central directory, an optional
// ZIP64 tail and the end record. The header functions return plain strings, and offsets are taken
// from the length of what has been joined so far, so the order of the joins matters.
uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // The subtraction gives all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The CRC register is linear over GF(2): feeding n zero bytes is a 32x32
// matrix to the power 8n, found by squaring, so a 4 GiB member of zeros
// gets its true CRC without reading 4 GiB.
uint32_t Gf2Times(const uint32_t* mat, uint32_t vec) {
  // mat[i] is what bit i alone turns into; the result is the XOR over the set bits, so 5 gives
  // mat[0] ^ mat[2].
  uint32_t sum = 0;
  for (int i = 0; vec; vec >>= 1, ++i)
    if (vec & 1) sum ^= mat[i];
  return sum;
}

void Gf2Square(uint32_t* square, const uint32_t* mat) {
  // Each column is sent through the matrix once more. The two arrays must differ, as mat is read
  // to the end.
  for (int n = 0; n < 32; ++n) square[n] = Gf2Times(mat, mat[n]);
}

uint32_t Crc32Zeros(uint64_t len) {
  uint32_t odd[32], even[32];
  odd[0] = 0xEDB88320u;  // one zero bit
  // The other bits only move down by one place.
  for (int n = 1; n < 32; ++n) odd[n] = 1u << (n - 1);
  Gf2Square(even, odd);  // two zero bits
  Gf2Square(odd, even);  // four zero bits
  uint32_t crc = 0xFFFFFFFFu;
  while (len) {
    // The first squaring here reaches eight zero bits, one byte, and each further one doubles
    // that. For len 5 (binary 101) the matrices for 1 and 4 bytes are applied and the one for 2 is
    // skipped. A len of 0 skips the loop and gives 0, the CRC of no data.
    Gf2Square(even, odd);
    if (len & 1) crc = Gf2Times(even, crc);
    len >>= 1;
    if (!len) break;
    Gf2Square(odd, even);
    if (len & 1) crc = Gf2Times(odd, crc);
    len >>= 1;
  }
  return ~crc;
}

std::string LocalHeader(const std::string& name, const std::string& data) {
  // 30 bytes before the name. The size stands twice, compressed and plain, because the data is
  // stored as it is.
  return "PK\x03\x04" + Le16(10) + Le16(0) + Le16(0) + Le16(0) + Le16(0x21) + Le32(Crc32(data)) +
         Le32(static_cast<uint32_t>(data.size())) + Le32(static_cast<uint32_t>(data.size())) +
         Le16(static_cast<uint16_t>(name.size())) + Le16(0) + name;
}

std::string CentralEntry(const std::string& name, const std::string& data, uint32_t offset) {
  // 46 bytes before the name; `offset` is where the member's local header starts.
  return "PK\x01\x02" + Le16(20) + Le16(10) + Le16(0) + Le16(0) + Le16(0) + Le16(0x21) +
         Le32(Crc32(data)) + Le32(static_cast<uint32_t>(data.size())) +
         Le32(static_cast<uint32_t>(data.size())) + Le16(static_cast<uint16_t>(name.size())) +
         Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(offset) + name;
}

std::string Zip64Tail(uint64_t entries, uint64_t cdSize, uint64_t cdOffset, uint64_t recordAt) {
  // 44 is the length of the record after this field: 56 bytes in all, less the signature (4) and
  // the field itself (8).
  std::string rec = "PK\x06\x06" + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) +
                    Le64(entries) + Le64(entries) + Le64(cdSize) + Le64(cdOffset);
  // The 20-byte locator leads a reader from the end record back to the ZIP64 record at `recordAt`.
  std::string loc = "PK\x06\x07" + Le32(0) + Le64(recordAt) + Le32(1);
  return rec + loc;
}

std::string EndRecord(uint16_t entries, uint32_t cdSize, uint32_t cdOffset, uint16_t fieldLen) {
  return "PK\x05\x06" + Le16(0) + Le16(0) + Le16(entries) + Le16(entries) + Le32(cdSize) +
         Le32(cdOffset) + Le16(fieldLen);
}

}  // namespace

std::string Le16(uint16_t v) {
  // Low byte first: 0x012C becomes 2C 01. Le32 and Le64 build on this order.
  return std::string{char(v & 0xFF), char(v >> 8)};
}

std::string Le32(uint32_t v) {
  return Le16(v & 0xFFFF) + Le16(v >> 16);
}

std::string Le64(uint64_t v) {
  return Le32(v & 0xFFFFFFFFu) + Le32(v >> 32);
}

std::string BuildZip(const ZipLayout& layout) {
  // A copy, since the padding below lengthens the last member.
  auto members = layout.members;
  // Pads the last member until the end record starts at the wanted offset, so at least one member
  // is needed. Names count twice, in the local header and the central entry: a 5-byte name with 10
  // bytes of data takes 30 + 46 + 10 + 10 = 96, and for offset 100 four 'x' are added.
  if (layout.endRecordAt >= 0) {
    int64_t size = 0;
    for (auto& m : members)
      size += 30 + 46 + 2 * int64_t(m.first.size()) + int64_t(m.second.size());
    if (layout.zip64) size += 56 + 20;
    if (size > layout.endRecordAt) throw std::runtime_error("endRecordAt too small");
    members.back().second += std::string(size_t(layout.endRecordAt - size), 'x');
  }
  std::string local, central;
  for (auto& m : members) {
    // Before `local` grows: its length now is the offset of the header about to be added.
    central += CentralEntry(m.first, m.second, uint32_t(local.size()));
    local += LocalHeader(m.first, m.second);
    local += m.second;
  }
  // A fieldLen of 0 or more is written even if it differs from the comment's real length.
  uint16_t fieldLen = uint16_t(layout.fieldLen >= 0 ? layout.fieldLen : int(layout.comment.size()));
  std::string out = local + central;
  if (layout.zip64) {
    // out.size() is taken before the tail is appended, so it is the position of the ZIP64 record.
    out += Zip64Tail(members.size(), central.size(), local.size(), out.size());
    // All ones in these fields send a reader to the ZIP64 record for the real values.
    out += EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, fieldLen);
  } else {
    out += EndRecord(uint16_t(members.size()), uint32_t(central.size()), uint32_t(local.size()),
                     fieldLen);
  }
  return out + layout.comment + layout.trailing;
}

int64_t EndRecordOffset(const std::string& zip) {
  size_t at = zip.rfind(std::string("PK\x05\x06", 4));
  while (at != std::string::npos) {
    uint32_t cdSize = uint8_t(zip[at + 12]) | uint8_t(zip[at + 13]) << 8 |
                      uint8_t(zip[at + 14]) << 16 | uint32_t(uint8_t(zip[at + 15])) << 24;
    uint32_t cdOff = uint8_t(zip[at + 16]) | uint8_t(zip[at + 17]) << 8 |
                     uint8_t(zip[at + 18]) << 16 | uint32_t(uint8_t(zip[at + 19])) << 24;
    // The signature may also occur inside a comment, so a hit counts only if the directory ends
    // exactly where it stands: offset 40 and size 51 need a record at 91. With the ZIP64 marker
    // there is no such sum to check.
    if (uint64_t(cdSize) + cdOff == at || cdSize == 0xFFFFFFFF) return int64_t(at);
    // at - 1 would wrap round to npos and start the search from the end again.
    if (at == 0) break;
    at = zip.rfind(std::string("PK\x05\x06", 4), at - 1);
  }
  throw std::runtime_error("no end record");
}

unsigned CommentFieldOf(const std::string& zip) {
  size_t at = static_cast<size_t>(EndRecordOffset(zip)) + 20;
  // The length field at offset 20, low byte first: 2C 01 gives 44 + 256 = 300.
  return static_cast<unsigned char>(zip[at]) + 256u * static_cast<unsigned char>(zip[at + 1]);
}

std::string CommentOf(const std::string& zip) {
  // The comment follows the 22 fixed bytes; substr stops at the end of the string if the field
  // claims more.
  return zip.substr(static_cast<size_t>(EndRecordOffset(zip)) + 22, CommentFieldOf(zip));
}

void WriteSparseZip64(const std::string& path, uint64_t dataSize, const std::string& comment) {
  const std::string name = "BIG.BIN";
  // The header's 32-bit sizes are all ones, so the real ones stand in this extra field: id 1, 16
  // bytes, two 64-bit sizes.
  std::string extraLocal = Le16(1) + Le16(16) + Le64(dataSize) + Le64(dataSize);
  std::string local = "PK\x03\x04" + Le16(45) + Le16(0) + Le16(0) + Le16(0) + Le16(0x21) +
                      Le32(Crc32Zeros(dataSize)) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF) +
                      Le16(uint16_t(name.size())) + Le16(uint16_t(extraLocal.size())) + name +
                      extraLocal;
  uint64_t cdOffset = local.size() + dataSize;
  std::string extraCentral = Le16(1) + Le16(16) + Le64(dataSize) + Le64(dataSize);
  std::string central = "PK\x01\x02" + Le16(45) + Le16(45) + Le16(0) + Le16(0) + Le16(0) +
                        Le16(0x21) + Le32(Crc32Zeros(dataSize)) + Le32(0xFFFFFFFF) +
                        Le32(0xFFFFFFFF) + Le16(uint16_t(name.size())) +
                        Le16(uint16_t(extraCentral.size())) + Le16(0) + Le16(0) + Le16(0) +
                        Le32(0) + Le32(0) + name + extraCentral;
  std::string tail = central + Zip64Tail(1, central.size(), cdOffset, cdOffset + central.size()) +
                     EndRecord(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, uint16_t(comment.size())) + comment;
  // O_TRUNC matters: bytes of an older file would otherwise remain in the gap that has to read as
  // zeros.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  // Only the two ends are written. The gap between them reads as zeros, which is the data
  // Crc32Zeros was computed for. A short write counts as a failure.
  bool ok = ::pwrite(fd, local.data(), local.size(), 0) == ssize_t(local.size()) &&
            ::pwrite(fd, tail.data(), tail.size(), off_t(cdOffset)) == ssize_t(tail.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}
