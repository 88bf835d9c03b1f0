// What the fuzz targets need around the program: a private working
// directory, and a fence that keeps every file call inside it. (The handles
// a run leaves open when it ends early are closed by the in-process runner.)
//
// The fence exists because the command-line target feeds arbitrary paths to
// a program that creates, empties and cuts files: it must never reach a file
// outside its directory.
#pragma once

// Marks a function of a target's own checks, kept out of libFuzzer's coverage
// feedback: its branches say nothing about the program. Only clang knows the
// attribute; elsewhere (the corpus replay) there is no feedback to keep out of.
#if defined(__clang__)
#define NOT_FUZZED __attribute__((no_sanitize("coverage")))
#else
#define NOT_FUZZED
#endif

#include <string>

// Makes a fresh directory under /dev/shm (else /tmp) for target `name` and returns its path;
// it is removed when the process exits normally.
std::string MakeWorkDir(const char* name);

// Swaps the Sys entries that take a path or give out a handle for guarded
// ones: a path that is absolute or has a ".." component is refused with
// EACCES (the working directory holds no symbolic link, so every other path
// stays inside it). Signal handling is left to
// libFuzzer (the program's own handlers would make Ctrl+C ineffective).
void InstallFence();

// Writes `bytes` as the whole file `path` with the real calls (not Sys);
// aborts on failure.
void PutFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);

// The whole file `path`, read with the real calls; aborts on failure.
std::string GetFile(const std::string& path);

// Reports a broken property on stderr and aborts, so libFuzzer keeps the input.
[[noreturn]] void Violated(const char* what);
