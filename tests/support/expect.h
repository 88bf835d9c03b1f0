// What the end-to-end tests of the operations expect, in one place: the
// console line of a step that succeeded, the order in which a wildcard run
// visits a directory, the archive's bytes after its comment was replaced and
// the comment a /V run showed.
#pragma once

#include <string>
#include <vector>

// A step that succeeded: its CP437 text followed by the check mark (byte
// 251) and CR LF.
std::string Checked(const std::string& utf8);

// The entries of `dir` without "." and ".." in the order the directory lists
// them, which is the order a wildcard run takes.
std::vector<std::string> ListingOrder(const std::string& dir);

// The bytes of the archive `before` (one BuildZip made) with its comment
// replaced: every byte up to the length field, the new field, `comment` and
// nothing behind it.
std::string WithNewComment(const std::string& before, const std::string& comment);

// Fails the calling test unless `after` is `before` with its comment
// replaced: every byte up to the length field unchanged, then the new length
// field, `comment`, and nothing behind it (old comment and stray bytes gone).
// `before` must be an archive BuildZip made.
void ExpectComment(const std::string& before, const std::string& after, const std::string& comment);

// The comment a single /V run showed, as its console text between the
// prompt before it and the prompt at the end; "(no comment shown)" when it
// showed none.
std::string ShownBy(const std::string& out);
