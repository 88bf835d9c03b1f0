// The wildcard enumeration of the operations: one running search whose
// outcome is Wild.MatchStatus and Wild.MatchName (run state).
#pragma once

// Starts a search for `pattern` (too long a pattern matches nothing); sets
// Wild.MatchStatus and, when an entry was found, Wild.MatchName. Entries of
// every kind match: subdirectories are delivered like files.
// Abandons any running search.
void FindFirstMatch(const char* pattern);

// Delivers the next entry of the running search the same way.
void FindNextMatch();

// Sets Op.ZipName to the match path: the directory the search read, as the file
// system spells it, followed by Wild.MatchName. So the archive is opened by its
// exact name, however the pattern spelled the directory.
void SetMatchPath();
