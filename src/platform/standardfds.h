// The claim of the standard descriptors.
//
// A closed stdin, stdout or stderr is the number the next opened file gets:
// the console would then write into an archive or read keys out of it. So
// each closed one is held by /dev/null for the run, before anything else is
// opened, and every file the program opens lands above 2.
#pragma once

// Holds each closed standard descriptor open on /dev/null. Returns 0, or the
// error number (errors.h) the console counts as its failed write: a closed
// stdout is a bad handle, so the run ends at its first flush, before any
// archive or text file is opened; so does a /dev/null that does not open.
// stdin on /dev/null reads as the end of the input.
int ClaimStandardDescriptors();
