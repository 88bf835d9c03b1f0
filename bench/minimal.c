// The floor of the benchmark: an archive-comment tool that makes only the
// system calls the job needs and nothing else (no locale, no case
// resolution, no messages, no undo). Each Margino operation is compared with
// the same operation here, on the same file system, with the same fsync.
//
//   minimal set    ARCHIVE COMMENTFILE   set the comment from a file
//   minimal remove ARCHIVE               remove the comment
//   minimal export ARCHIVE OUTFILE       write the comment into a file
//   minimal view   ARCHIVE               write the comment to stdout, wait for a key
//   minimal set3   ARCHIVE COMMENTFILE   set and remove with the three flushes of a
//   minimal remove3 ARCHIVE              change that takes an undo record (see below)
//
// Exit 0 on success, 1 on any failure.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kRecord = 22, kTailMax = 22 + 65535 };

static unsigned char Tail[kTailMax];
static unsigned char Comment[2 + 65535];  // length field and comment, written in one call

// Reads the archive's last bytes and returns the offset of the end record
// nearest the end that fits in the file, or -1.
static int64_t FindRecord(int fd, int64_t* tailStart, ssize_t* tailLen) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  int64_t want = st.st_size < kTailMax ? st.st_size : kTailMax;
  *tailStart = st.st_size - want;
  *tailLen = pread(fd, Tail, (size_t)want, *tailStart);
  if (*tailLen != want || want < kRecord) return -1;
  for (ssize_t i = *tailLen - kRecord; i >= 0; --i)
    if (memcmp(Tail + i, "PK\x05\x06", 4) == 0) return *tailStart + i;
  return -1;
}

static unsigned StoredLen(int64_t rec, int64_t tailStart) {
  const unsigned char* p = Tail + (rec - tailStart) + 20;
  return p[0] | (unsigned)p[1] << 8;
}

// The floor of a change that takes an undo record: the bytes the write will
// cover (and 80 more, the record's fixed fields) are written behind both
// ends and flushed before the write, the write is flushed before the cut,
// and the cut is flushed: three flushes, no checksum, no recovery.
static int WriteRecord(int fd, int64_t rec, int64_t tailStart, ssize_t tailLen, ssize_t n) {
  int64_t oldEnd = tailStart + tailLen - (rec + 20), newEnd = n + 2;
  size_t count = (size_t)(oldEnd < newEnd ? oldEnd : newEnd);
  int64_t at = rec + 20 + (oldEnd > newEnd ? oldEnd : newEnd);
  static unsigned char record[80 + 2 + 65535];
  memset(record, 'R', 80);
  memcpy(record + 80, Tail + (rec + 20 - tailStart), count);
  if (pwrite(fd, record, 80 + count, at) != (ssize_t)(80 + count)) return 1;
  return fsync(fd) != 0;
}

// Writes the n comment bytes waiting in Comment + 2 (n = 0 removes the comment);
// `record` adds the undo record's flushes.
static int SetComment(const char* archive, ssize_t n, int record) {
  int fd = open(archive, O_RDWR);
  if (fd < 0) return 1;
  int64_t tailStart;
  ssize_t tailLen;
  int64_t rec = FindRecord(fd, &tailStart, &tailLen);
  if (rec < 0) return 1;
  Comment[0] = (unsigned char)n;
  Comment[1] = (unsigned char)(n >> 8);
  if (record && WriteRecord(fd, rec, tailStart, tailLen, n) != 0) return 1;
  if (pwrite(fd, Comment, (size_t)n + 2, rec + 20) != n + 2) return 1;
  if (record && fsync(fd) != 0) return 1;
  if (ftruncate(fd, rec + kRecord + n) != 0 || fsync(fd) != 0) return 1;
  return close(fd) != 0;
}

static int SetFromFile(const char* archive, const char* commentFile, int record) {
  int cf = open(commentFile, O_RDONLY);
  if (cf < 0) return 1;
  ssize_t n = read(cf, Comment + 2, 65535);
  close(cf);
  return n < 0 ? 1 : SetComment(archive, n, record);
}

// Finds the comment of `archive`; returns its length or -1 and leaves it in Tail.
static ssize_t LoadComment(const char* archive, const unsigned char** text) {
  int fd = open(archive, O_RDONLY);
  if (fd < 0) return -1;
  int64_t tailStart;
  ssize_t tailLen;
  int64_t rec = FindRecord(fd, &tailStart, &tailLen);
  close(fd);
  if (rec < 0) return -1;
  unsigned len = StoredLen(rec, tailStart);
  int64_t room = tailStart + tailLen - (rec + kRecord);
  if (len > room) len = (unsigned)room;
  *text = Tail + (rec - tailStart) + kRecord;
  return len;
}

static int Export(const char* archive, const char* outFile) {
  const unsigned char* text;
  ssize_t len = LoadComment(archive, &text);
  if (len < 0) return 1;
  int out = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return 1;
  if (write(out, text, (size_t)len) != len || fsync(out) != 0) return 1;
  return close(out) != 0;
}

static int View(const char* archive) {
  const unsigned char* text;
  ssize_t len = LoadComment(archive, &text);
  if (len < 0 || write(1, text, (size_t)len) != len) return 1;
  char key;
  return read(0, &key, 1) < 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "set") == 0) return SetFromFile(argv[2], argv[3], 0);
  if (argc == 3 && strcmp(argv[1], "remove") == 0) return SetComment(argv[2], 0, 0);
  if (argc == 4 && strcmp(argv[1], "set3") == 0) return SetFromFile(argv[2], argv[3], 1);
  if (argc == 3 && strcmp(argv[1], "remove3") == 0) return SetComment(argv[2], 0, 1);
  if (argc == 4 && strcmp(argv[1], "export") == 0) return Export(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "view") == 0) return View(argv[2]);
  return 1;
}
