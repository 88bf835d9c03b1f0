// Runs a command and writes the peak resident set size of that command, in
// KiB, into a file: `peakrss RESULTFILE COMMAND [ARGS...]`. The benchmark
// links it statically, so that the copy of this process that the command
// starts from is smaller than anything it measures (Linux keeps the larger
// of the two high-water marks across exec). Exits with the command's status.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return 2;
  FILE* out = fopen(argv[1], "w");
  if (!out) return 2;
  fprintf(out, "%ld\n", usage.ru_maxrss);
  fclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
