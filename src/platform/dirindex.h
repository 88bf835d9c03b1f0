// Case look-ups that a run repeats, answered from one reading of a directory.
//
// Looking a name up ignoring case means reading its directory until an entry
// equal to it turns up. A wildcard export looks up one .ANS name per archive
// in one directory, and a single run may ask for the same name twice (is it
// the archive itself? then create it): read afresh each time, a run over N
// archives would read N directories of N entries. So the directory a run
// exports into is read once, at the first look-up that needs it, into an
// index of the names that can be asked for; and the last few answers read from a
// directory are remembered. The index is a snapshot, like the wildcard
// listing: a file the run creates is found by its exact name, not through
// the index.
#pragma once

// Declares that names matching `filter` (a wildcard, ignoring ASCII case)
// will be looked up in directory `dir` (spelled as the file system spells it,
// with its trailing "/", "" for the current directory): the first such
// look-up reads the directory once into an index, the later ones are
// answered from it. Replaces an earlier declaration and its index.
void DirIndexFor(const char* dir, const char* filter);

// Finds the first entry of directory `dir` that equals `name` ignoring ASCII
// case (umlauts compare exactly): copies its spelling into `spelled` (which
// may be `name` itself; the spelling has the same length) and returns true,
// or returns false when there is none or the directory cannot be read. Reads
// the directory only when neither the index nor a remembered answer knows, and
// then only up to the first match.
bool DirFindIgnoringCase(const char* dir, const char* name, char* spelled);

// Forgets the declaration, the index and the answers (tests run the
// program many times in one process, each time in another directory).
void DirIndexReset();
