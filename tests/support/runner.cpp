// Process running and text helpers of the tests; see runner.h.
#include "support/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"

namespace {

// Runs programs as children and hands back their output and exit code, and holds the file and text
// helpers the tests compare with. Each child that runs another program first passes through
// HandOverSignals, so nothing an earlier test did to the signals reaches it. The parent closes its
// copies of the pipe ends it doesn't use, reads to the end, and only then waits for the child.
// Text is held as CP437 bytes, with Cp437 and Utf8Of converting glyph by glyph.
void WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) return;  // the program stopped reading: fine, it had what it wanted
    done += size_t(w);
  }
}

}  // namespace

RunResult RunMargino(const std::vector<std::string>& args, const std::string& dir,
                     const RunOptions& options) {
  TempDir keyDir;
  // in[1] stays -1 when the keys come from a file; later steps test it to know whether there is a
  // pipe to feed and close.
  int in[2] = {-1, -1}, out[2];
  if (options.keysFromFile) {
    WriteFile(keyDir / "keys", options.input);
    in[0] = open((keyDir / "keys").c_str(), O_RDONLY);
    if (in[0] < 0) throw std::runtime_error("open keys");
  } else if (pipe(in) != 0) {
    throw std::runtime_error("pipe");
  }
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(out[0]), close(out[1]);
    // With its own copy of the write end open, the child would never see the end of its input.
    if (in[1] >= 0) close(in[1]);
    ExecMargino(args, dir, options.utf8);
  }
  // ReadToEnd below ends only when no write end is left open, this one included.
  close(out[1]);
  if (in[1] >= 0) {
    close(in[0]);
    // A run that stops reading early must not end the test process; the
    // test's own handling comes back afterwards.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    WriteAllTo(in[1], options.input);
    sigaction(SIGPIPE, &before, nullptr);
    close(in[1]);
  }
  RunResult result;
  result.out = ReadToEnd(out[0]);
  close(out[0]);
  // Collected after the output is drained: a child blocked on a full pipe would never end.
  result.code = WaitExitCode(pid);
  if (options.keysFromFile) {
    // The descriptor inherited through fork shares its file offset with this one, so the child's
    // reads moved it: 3 bytes read of 10 give 3.
    result.consumed = long(lseek(in[0], 0, SEEK_CUR));
    close(in[0]);
  }
  return result;
}

void HandOverSignals(const std::vector<int>& ignored) {
  struct sigaction dfl = {}, ign = {};
  dfl.sa_handler = SIG_DFL;
  ign.sa_handler = SIG_IGN;
  // Numbers the C library keeps for itself refuse, and stay as they are.
  for (int sig = 1; sig <= SIGRTMAX; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  // After the reset, which would otherwise undo it.
  for (int sig : ignored) sigaction(sig, &ign, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void ExecMargino(const std::vector<std::string>& args, const std::string& dir, bool utf8,
                 const std::vector<int>& ignored) {
  HandOverSignals(ignored);
  if (chdir(dir.c_str()) != 0) _exit(126);
  setenv("LC_ALL", utf8 ? "C.UTF-8" : "C", 1);
  std::vector<char*> argv{const_cast<char*>(MARGINO_BINARY)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(MARGINO_BINARY, argv.data());
  _exit(127);
}

std::string ReadToEnd(int fd) {
  std::string out;
  char buf[65536];
  ssize_t r;
  while ((r = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(r));
  return out;
}

int WaitExitCode(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool WaitsForLock(pid_t pid) {
  // The spaces on both sides keep pid 123 from matching a line about 1234.
  const std::string waiter = " " + std::to_string(pid) + " ";
  for (int round = 0; round < 2000; ++round) {
    // Opened anew each round to get the current list; 2000 rounds of 10 ms make the 20 s.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
      if (line.find("-> ") != std::string::npos && line.find(waiter) != std::string::npos)
        return true;
    usleep(10 * 1000);
  }
  return false;
}

TempDir::TempDir() {
  // A writable array, since mkdtemp puts the chosen name in place of the X's.
  char tmpl[] = "/tmp/margino-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Write permission comes back first: rm can't empty a directory that a test made read-only.
  Shell("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'");
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int Shell(const std::string& command, std::string* out) {
  int pipeOut[2];
  // Both ends close when the shell starts, but the copy dup2 puts on descriptor 1 does not carry
  // the flag and stays open.
  if (pipe2(pipeOut, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return close(pipeOut[0]), close(pipeOut[1]), -1;
  if (pid == 0) {
    HandOverSignals();
    dup2(pipeOut[1], 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeOut[1]);
  // Lasts until the last holder of the write end is gone, so a background command that keeps this
  // stdout delays the return.
  std::string text = ReadToEnd(pipeOut[0]);
  close(pipeOut[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (out) *out = text;
  // Unlike WaitExitCode, a shell ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Cp437(const std::string& utf8) {
  static std::map<std::string, char> reverse = [] {
    std::map<std::string, char> m;
    // Counts down so that the lowest byte wins where several share a glyph; the space is then
    // fixed to its ASCII byte.
    for (int b = 255; b >= 1; --b) m[Cp437Glyph(static_cast<unsigned char>(b))] = char(b);
    m[" "] = ' ';
    return m;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the sequence: "ö" starts with 0xC3, so 2 bytes are taken
    // as one glyph.
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    std::string glyph = utf8.substr(i, n);
    if (n == 1 && c < 32) {
      out += char(c);  // CR, LF and the like stay what they are
    } else {
      auto it = reverse.find(glyph);
      if (it == reverse.end()) throw std::runtime_error("no CP437 glyph for " + glyph);
      out += it->second;
    }
    i += n;
  }
  return out;
}

std::string Lines(const std::vector<std::string>& utf8Lines) {
  std::string out;
  for (auto& l : utf8Lines) out += Cp437(l) + "\r\n";
  return out;
}

std::string Banner(bool utf8) {
  std::string rule(63, '\xC4');
  // Only the sentence with the umlaut goes through Cp437. The rules are CP437 bytes already, and
  // 0xC4 would be taken there for a UTF-8 lead byte.
  std::string banner = "\r\n" + rule + "\r\nMargino Release 0.61\r\n" + rule + "\r\n" +
                       Cp437("...für weitere Informationen bitte MARGINO.DOC lesen!") + "\r\n\r\n";
  return utf8 ? Utf8Of(banner) : banner;
}

std::string Utf8Of(const std::string& cp437) {
  std::string out;
  // Bytes below 0x80 are copied as they are, so CR and LF don't turn into glyphs.
  for (char c : cp437)
    out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c)
                                                : Cp437Glyph(static_cast<unsigned char>(c));
  return out;
}
