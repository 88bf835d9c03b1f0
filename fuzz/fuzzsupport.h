// What both fuzz targets need around the program: a private working
// directory, a fence that keeps every file call inside it, and the clean-up
// of handles a run left open when it ended early.
//
// A run that ends early unwinds back to the fuzzer instead of leaving the
// process, so the handles it held (ZipFile, the search's own handle, a
// directory listing) stay open; over millions of inputs that would run out
// of descriptors and change what the program sees. The fence exists because
// the command-line target feeds arbitrary paths to a program that creates,
// empties and cuts files: it must never reach a file outside its directory.
#pragma once

#include <string>

// Makes a fresh directory under /dev/shm (else /tmp) for target `name` and returns its path;
// it is removed when the process exits normally.
std::string MakeWorkDir(const char* name);

// Swaps the Sys entries that take a path or give out a handle for guarded
// ones: a path that is absolute or has a ".." component is refused with
// EACCES (the working directory holds no symbolic link, so every other path
// stays inside it), and every handle is tracked. Signal handling is left to
// libFuzzer (the program's own handlers would make Ctrl+C ineffective).
void InstallFence();

// Closes every file and directory handle the last run left open.
void CloseLeftovers();

// Writes `bytes` as the whole file `path` with the real calls (not Sys);
// aborts on failure.
void PutFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// The whole file `path`, read with the real calls; aborts on failure.
std::string GetFile(const std::string& path);

// Reports a broken property on stderr and aborts, so libFuzzer keeps the input.
[[noreturn]] void Violated(const char* what);
