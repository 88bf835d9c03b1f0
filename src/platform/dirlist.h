// Directory search: the entries of one directory whose names match a pattern.
//
// The listing is taken once, when a search starts, so that files the run
// creates (an exported .ANS file, say) are not visited by the same run. The
// entries keep the directory's own order; "." and ".." are never delivered,
// a hidden entry (its name begins with ".") only to a pattern that begins
// with "." too, as in the shell, and every other entry is (subdirectories,
// links).
#pragma once

// Starts a search for `pattern` (at most kPathMax bytes): its last
// component holds "*" and "?" wildcards matched ignoring ASCII case, and
// matches a name that begins with "." only when it begins with "." itself
// (neither "*" nor "?" stands for that dot); a wildcard in a directory part
// is literal.
// Returns 0 and delivers the first entry, or an error number (kErrNoMoreFiles
// when nothing matches). Abandons any search that was running.
int DirFirst(const char* pattern, const char** name);

// Delivers the next entry of the running search, or kErrNoMoreFiles.
int DirNext(const char** name);

// The directory part of the running search's pattern as the file system
// spells it (resolved ignoring case once, when the search started), with its
// trailing "/"; empty for the current directory.
const char* DirSearched();

// True when `name` matches the wildcard `pattern` ignoring ASCII case, with
// no special rule for a leading dot (the search adds that rule).
bool WildMatch(const char* pattern, const char* name);

// Ends any search and frees its listing (for tests that run the program
// in-process several times).
void DirListReset();
