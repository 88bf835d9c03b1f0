// End-to-end cases written as data: the reader and runner of tests/cases.
//
// A case file holds one or more cases. Each names the files to build, the
// command line, the keys, the locale, the exit code, the console text and
// what must hold afterwards; the runner builds the files in a fresh
// directory, runs the case once as the binary and once in-process, and
// reports every mismatch at the line of the case file that expected it.
//
// The format, one directive a line ("#" lines and blank lines are ignored):
//
//   case TITLE            starts a case; directives above the first case are
//                         shared: they come first in every case of the file
//   zip NAME KEY...       an archive made by BuildZip; keys: comment S,
//                         field N (the length field), trailing S (stray bytes
//                         behind), at N (the end record's offset), zip64, and
//                         member NAME S (repeatable; replaces the default one)
//   file NAME S           a plain file of bytes S
//   dir NAME              a directory
//   link NAME OTHER       a second name (a hard link) of the file OTHER
//   symlink NAME TARGET   a symbolic link NAME holding TARGET as it is (it
//                         need not exist: a dangling link)
//   mode NAME OCTAL       its permission bits
//   fixture NAME FILE     a copy of tests/fixtures/FILE
//   run WORD...           the command line, run in the case's directory;
//                         {dir} stands for that directory's absolute path
//   keys S                the bytes on stdin (else none: end of input)
//   keysread N            the run reads exactly N of them (the binary then
//                         gets a regular file as stdin, to count them)
//   locale utf8           run in C.UTF-8 and compare the console as UTF-8
//                         (else LC_ALL=C and the console compared as CP437)
//   code N                the exit code
//   banner                the console text of every run with parameters
//   line TEXT             console text: the rest of the line, then CR LF;
//                         {dir} and {DIR} stand for the case's directory as
//                         it is and upper-cased, as the console shows a name
//   text TEXT             console text: the rest of the line alone
//   repeat N TEXT         console text: TEXT, N times over
//   per NAME              the console text up to "end" belongs to the file
//                         NAME; such blocks are compared in the order in
//                         which the directory lists their files, the order a
//                         wildcard run visits them
//   unchanged NAME        the file still holds the bytes it was built with
//   untouched NAME        that, and it was never written to (its time)
//   comment NAME S        the archive as built with its comment replaced by
//                         S: every byte before the length field unchanged,
//                         the new field, S and nothing behind it
//   lastcomment NAME S    the file as built (a fixture too) with the comment of
//                         its last end record replaced by S: every byte before
//                         that record's length field unchanged (those the file
//                         lacked zero), the new field, S and nothing behind it
//   bytes NAME S          the file holds exactly S
//   absent NAME           the file is not there
//   entries NAME...       the directory holds exactly these entries
//
// A string S is "..." or a bare word; "..."*N repeats it N times, and pieces
// join with + ("A"+"x"*8192). Escapes work in strings, run words and console
// text alike: \r \n \t \\ \" \s (a blank, for one at the end of a line) and
// \xNN. Console text is written in UTF-8 and compared as CP437 in the C
// locale; an escaped byte stands for itself in either locale.
#pragma once

#include <string>
#include <vector>

// The names of the case files (*.test) in `dir`, sorted.
std::vector<std::string> CaseFiles(const std::string& dir);

// Runs every case of the file at `path` as the binary and in-process;
// each mismatch is a test failure reported at the file and line.
void RunCaseFile(const std::string& path);
