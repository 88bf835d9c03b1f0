// The fault-injecting file layer; see faultsys.h.
#include "support/faultsys.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/syscalls.h"

namespace {

enum class Verdict { kPass, kFail, kShort };

// The entries of the table, and their names, from its one list.
enum class Call {
#define SYSCALL(name, ret, params, real) name,
#include "platform/syscalls.def"
#undef SYSCALL
  // Comes after the last entry, so its value is the number of entries and bounds the loop in
  // Loggable.
  kCount
};
// Indexed by Call, which works because both lists expand the same .def file in the same order.
const char* const kCallNames[] = {
#define SYSCALL(name, ret, params, real) #name,
#include "platform/syscalls.def"
#undef SYSCALL
};

// The name a call is logged and planned under: its entry's, but for the
// calls relative to a directory, which count as their plain forms (openat
// and fstatat count through the entries open, lstat and stat; renameat and
// unlinkat as rename and unlink, of which the table has no entry).
const char* LoggedName(Call c) {
  if (c == Call::renameat) return "rename";
  if (c == Call::unlinkat) return "unlink";
  return kCallNames[static_cast<int>(c)];
}

// True when a plan's `call` names calls that can be logged ("" names all).
bool Loggable(const std::string& call) {
  if (call.empty()) return true;
  // Compares logged names, not entry names: "rename" is accepted and "renameat" refused, since
  // nothing is logged under the latter and a plan naming it would number no call.
  for (int c = 0; c < static_cast<int>(Call::kCount); ++c)
    if (call == LoggedName(static_cast<Call>(c))) return true;
  return false;
}

// The scope under way (one at a time) and the table it replaced.
bool Active = false;
FaultPlan Plan;
SysTable Saved;
std::vector<FaultCall> CallLog;
long Numbered = 0;  // calls numbered for the plan: all counted ones, or those of Plan.call
long HitCount = 0;
int FailErr = 0;  // the errno of the failure Count last decided on

bool IsConsole(int fd) {
  return fd >= 0 && fd <= 2;
}

// The calls that only a plan naming them counts.
bool Named(Call c) {
  return Plan.call == LoggedName(c);
}

// Counts one call and says what happens to it.
Verdict Count(Call c, std::string target, bool transfers, size_t bytes = 0, long long offset = -1) {
  const char* name = LoggedName(c);
  // Logged before the plan's name is looked at, so Calls() also holds calls the plan does not
  // number. With call "fsync", the position in the log is therefore not the number that `at`
  // means.
  CallLog.push_back({name, std::move(target), transfers, bytes, offset});
  if (!Plan.call.empty() && Plan.call != name) return Verdict::kPass;
  long n = ++Numbered;
  // Runs before the verdict and before the real call, so the call already meets what the hook
  // changed. The number is kept in n, so calls the hook itself makes through Sys cannot shift this
  // verdict.
  if (n == Plan.hookAt && Plan.hook) Plan.hook();
  FailErr = Plan.thenErr != 0 ? Plan.thenErr : Plan.err;
  // Tested before the other cases, so it wins over nextErr and sticky. With at 3, shortIo and
  // thenErr EIO, call 3 is halved and calls 4, 5 and so on fail with EIO, whether they transfer
  // bytes or not.
  if (Plan.at > 0 && Plan.thenErr != 0 && n > Plan.at) {
    ++HitCount;
    return Verdict::kFail;
  }
  // Fails one call only: with at 3, call 4 fails with nextErr and call 5 passes again unless the
  // plan is sticky.
  if (Plan.at > 0 && Plan.nextErr != 0 && n == Plan.at + 1) {
    ++HitCount;
    FailErr = Plan.nextErr;
    return Verdict::kFail;
  }
  bool due = Plan.at > 0 && (n == Plan.at || (Plan.sticky && n > Plan.at));
  if (!due) return Verdict::kPass;
  if (Plan.shortIo) {
    // A call that moves no bytes cannot come up short. It passes without a hit, so Hits() staying
    // 0 tells a sweep that the plan did not take effect.
    if (!transfers) return Verdict::kPass;
    ++HitCount;
    return Verdict::kShort;
  }
  ++HitCount;
  return Verdict::kFail;
}

std::string Fd(int fd) {
  return "fd " + std::to_string(fd);
}

int FailWith(int rc) {
  errno = FailErr;
  return rc;
}

int FaultOpen(const char* path, int flags, mode_t mode) {
  if (Count(Call::open, path, false) == Verdict::kFail) return FailWith(-1);
  return Saved.open(path, flags, mode);
}

int FaultClose(int fd) {
  if (IsConsole(fd)) return Saved.close(fd);
  Verdict v = Count(Call::close, Fd(fd), false);
  // Closes for real even when a failure is due, or each injected failure would leak a descriptor.
  // The planned errno is set afterwards, so it replaces whatever this close left.
  int rc = Saved.close(fd);
  // Linux releases the descriptor even when close reports an error.
  return v == Verdict::kFail ? FailWith(-1) : rc;
}

ssize_t FaultRead(int fd, void* buf, size_t n) {
  if (IsConsole(fd)) return Saved.read(fd, buf, n);
  Verdict v = Count(Call::read, Fd(fd), true, n);
  if (v == Verdict::kFail) return FailWith(-1);
  if (v == Verdict::kShort) n /= 2;
  // Half of 1 byte is 0: a short one-byte read returns 0, which a caller sees as end of file,
  // without touching the descriptor.
  return n == 0 ? 0 : Saved.read(fd, buf, n);
}

ssize_t FaultWrite(int fd, const void* buf, size_t n) {
  // Console output passes uncounted unless the plan names "write"; then writes to fd 0 to 2 are
  // numbered together with those to files.
  if (IsConsole(fd) && !Named(Call::write)) return Saved.write(fd, buf, n);
  Verdict v = Count(Call::write, Fd(fd), true, n);
  if (v == Verdict::kFail) return FailWith(-1);
  if (v == Verdict::kShort) n /= 2;
  return n == 0 ? 0 : Saved.write(fd, buf, n);
}

ssize_t FaultPread(int fd, void* buf, size_t n, off_t at) {
  Verdict v = Count(Call::pread, Fd(fd), true, n, at);
  if (v == Verdict::kFail) return FailWith(-1);
  if (v == Verdict::kShort) n /= 2;
  return n == 0 ? 0 : Saved.pread(fd, buf, n, at);
}

ssize_t FaultPwrite(int fd, const void* buf, size_t n, off_t at) {
  Verdict v = Count(Call::pwrite, Fd(fd), true, n, at);
  if (v == Verdict::kFail) return FailWith(-1);
  if (v == Verdict::kShort) n /= 2;
  return n == 0 ? 0 : Saved.pwrite(fd, buf, n, at);
}

int FaultFstat(int fd, struct stat* st) {
  if (IsConsole(fd)) return Saved.fstat(fd, st);
  if (Count(Call::fstat, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.fstat(fd, st);
}

int FaultStat(const char* path, struct stat* st) {
  if (Count(Call::stat, path, false) == Verdict::kFail) return FailWith(-1);
  return Saved.stat(path, st);
}

int FaultLstat(const char* path, struct stat* st) {
  if (Count(Call::lstat, path, false) == Verdict::kFail) return FailWith(-1);
  return Saved.lstat(path, st);
}

// The calls relative to a directory count as their plain forms, named by
// the name within the directory.
int FaultRenameat(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  // Both names go into one target, such as "a.tmp -> a.zip", so the log shows the direction of the
  // rename.
  if (Count(Call::renameat, std::string(from) + " -> " + to, false) == Verdict::kFail)
    return FailWith(-1);
  return Saved.renameat(fromDir, from, toDir, to, flags);
}

int FaultUnlinkat(int dir, const char* path, int flags) {
  if (Count(Call::unlinkat, path, false) == Verdict::kFail) return FailWith(-1);
  return Saved.unlinkat(dir, path, flags);
}

int FaultOpenat(int dir, const char* path, int flags, mode_t mode) {
  if (Count(Call::open, path, false) == Verdict::kFail) return FailWith(-1);
  return Saved.openat(dir, path, flags, mode);
}

int FaultFstatat(int dir, const char* path, struct stat* st, int flags) {
  // With AT_SYMLINK_NOFOLLOW the call examines the link itself, as lstat does; without it, it
  // follows the link like stat.
  if (Count((flags & AT_SYMLINK_NOFOLLOW) ? Call::lstat : Call::stat, path, false) ==
      Verdict::kFail)
    return FailWith(-1);
  return Saved.fstatat(dir, path, st, flags);
}

int FaultFchown(int fd, uid_t owner, gid_t group) {
  if (Count(Call::fchown, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.fchown(fd, owner, group);
}

int FaultFchmod(int fd, mode_t mode) {
  if (Count(Call::fchmod, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.fchmod(fd, mode);
}

int FaultFtruncate(int fd, off_t size) {
  if (Count(Call::ftruncate, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.ftruncate(fd, size);
}

int FaultFallocate(int fd, off_t at, off_t len) {
  // Returns the error number itself and leaves errno alone, as posix_fallocate does. The variant
  // with a mode below reports through -1 and errno.
  if (Count(Call::fallocate, Fd(fd), false) == Verdict::kFail) return FailErr;
  return Saved.fallocate(fd, at, len);
}

int FaultFallocatemode(int fd, int mode, off_t at, off_t len) {
  if (Count(Call::fallocatemode, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.fallocatemode(fd, mode, at, len);
}

int FaultGetrlimit(int resource, struct rlimit* limit) {
  if (Count(Call::getrlimit, "the limits", false) == Verdict::kFail) return FailWith(-1);
  return Saved.getrlimit(resource, limit);
}

int FaultFlock(int fd, int op) {
  if (Count(Call::flock, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.flock(fd, op);
}

int FaultFsync(int fd) {
  if (Count(Call::fsync, Fd(fd), false) == Verdict::kFail) return FailWith(-1);
  return Saved.fsync(fd);
}

DIR* FaultOpendir(const char* path) {
  // Named comes first, so an unnamed opendir never reaches Count and neither the log nor the
  // numbering changes. The entries below that test Named rely on the same order.
  if (Named(Call::opendir) && Count(Call::opendir, path, false) == Verdict::kFail) {
    FailWith(-1);
    return nullptr;
  }
  return Saved.opendir(path);
}

char* FaultGetenv(const char* name) {
  if (Named(Call::getenv) && Count(Call::getenv, name, false) == Verdict::kFail) return nullptr;
  return Saved.getenv(name);
}

void* FaultRealloc(void* p, size_t n) {
  if (Named(Call::realloc) && Count(Call::realloc, "the heap", false, n) == Verdict::kFail) {
    // The errno is fixed here, so a plan for the heap needs no err. The old block stays valid, as
    // after a real failed realloc.
    errno = ENOMEM;
    return nullptr;
  }
  return Saved.realloc(p, n);
}

void* FaultCalloc(size_t count, size_t size) {
  if (Named(Call::calloc) &&
      Count(Call::calloc, "the heap", false, count * size) == Verdict::kFail) {
    errno = ENOMEM;
    return nullptr;
  }
  return Saved.calloc(count, size);
}

int FaultTcsetattr(int fd, int when, const struct termios* t) {
  if (Named(Call::tcsetattr) && Count(Call::tcsetattr, Fd(fd), false) == Verdict::kFail)
    return FailWith(-1);
  return Saved.tcsetattr(fd, when, t);
}

int FaultSigaction(int sig, const struct sigaction* act, struct sigaction* old) {
  // Reports success without installing the handler or writing to `old`, so the test's own handler
  // stays in place. The test against 0 keeps a plan without testSignal from matching.
  if (sig == Plan.testSignal && sig != 0) return 0;
  return Saved.sigaction(sig, act, old);
}

// Entries whose failure carries no errno of the plan's choosing.
bool FailsWithoutErrno(const std::string& call) {
  return call == "getenv" || call == "realloc" || call == "calloc";
}

}  // namespace

FaultScope::FaultScope(const FaultPlan& plan) {
  // The checks come before Active is set: a constructor that throws gets no destructor call, and
  // Active would stay true and block later scopes.
  if (Active) throw std::logic_error("FaultScope: one at a time");
  if (!Loggable(plan.call)) throw std::logic_error("FaultScope: no such call: " + plan.call);
  if (plan.at > 0 && !plan.shortIo && plan.err == 0 && !FailsWithoutErrno(plan.call))
    throw std::logic_error("FaultScope: no errno");
  if (plan.nextErr != 0 && !plan.shortIo)
    throw std::logic_error("FaultScope: nextErr needs shortIo");
  Active = true;
  Plan = plan;
  Saved = Sys;
  CallLog.clear();
  Numbered = 0;
  HitCount = 0;
  Sys.open = FaultOpen;
  Sys.close = FaultClose;
  Sys.read = FaultRead;
  Sys.write = FaultWrite;
  Sys.pread = FaultPread;
  Sys.pwrite = FaultPwrite;
  Sys.fstat = FaultFstat;
  Sys.stat = FaultStat;
  Sys.ftruncate = FaultFtruncate;
  Sys.fallocate = FaultFallocate;
  Sys.fallocatemode = FaultFallocatemode;
  Sys.getrlimit = FaultGetrlimit;
  Sys.fsync = FaultFsync;
  Sys.flock = FaultFlock;
  Sys.lstat = FaultLstat;
  Sys.renameat = FaultRenameat;
  Sys.unlinkat = FaultUnlinkat;
  Sys.fchmod = FaultFchmod;
  Sys.openat = FaultOpenat;
  Sys.fstatat = FaultFstatat;
  Sys.fchown = FaultFchown;
  Sys.opendir = FaultOpendir;
  Sys.getenv = FaultGetenv;
  Sys.realloc = FaultRealloc;
  Sys.calloc = FaultCalloc;
  Sys.sigaction = FaultSigaction;
  Sys.tcsetattr = FaultTcsetattr;
}

// The guard puts Sys back.
FaultScope::~FaultScope() {
  // Runs before guard_ is destroyed, which then restores Sys. The log and the hit count stay until
  // the next scope clears them.
  Active = false;
}

// Refers to the shared log, not a copy. A test that sweeps over the calls of a clean run must copy
// them before it opens the next scope.
const std::vector<FaultCall>& FaultScope::Calls() const {
  return CallLog;
}

long FaultScope::Hits() const {
  return HitCount;
}

namespace {

std::string ErrnoName(int err) {
  return err == ENOSPC   ? "ENOSPC"
         : err == EIO    ? "EIO"
         : err == EROFS  ? "EROFS"
         : err == EACCES ? "EACCES"
                         : "errno " + std::to_string(err);
}

}  // namespace

namespace {

unsigned short TerminalWidth = 80;  // of the stand-in terminal

int StandInGetattr(int, struct termios* t) {
  *t = {};
  return 0;
}

int StandInSetattr(int, int, const struct termios*) {
  return 0;
}

int StandInWinsize(int, struct winsize* size) {
  // Width 0 stands for a terminal that does not tell its size: the query fails, though the mode
  // calls still succeed.
  if (TerminalWidth == 0) {
    errno = ENOTTY;
    return -1;
  }
  *size = {25, TerminalWidth, 0, 0};
  return 0;
}

}  // namespace

// Restores nothing itself. Called inside a live FaultScope it also replaces the counting
// tcsetattr; called before one, it ends up in Saved and the call can still be counted.
void StandInTerminal(unsigned short width) {
  TerminalWidth = width;
  Sys.tcgetattr = StandInGetattr;
  Sys.tcsetattr = StandInSetattr;
  Sys.winsize = StandInWinsize;
}

// For example, at 3, shortIo, nextErr ENOSPC and call "write" give "write #3: short, then ENOSPC
// once". Without a call the number is left out.
std::string FaultName(const FaultPlan& plan) {
  std::string name = plan.shortIo ? "short" : ErrnoName(plan.err);
  if (plan.nextErr != 0) name += ", then " + ErrnoName(plan.nextErr) + " once";
  if (plan.thenErr != 0) name += ", then " + ErrnoName(plan.thenErr) + " on every call";
  if (plan.sticky) name += " from then on";
  return plan.call.empty() ? name : plan.call + " #" + std::to_string(plan.at) + ": " + name;
}
