// Exporting comments into .ANS files: /W Archiv[.ZIP] [TextDatei] [/V].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure.
void RunExport();

// The name of the file an archive's comment is exported into: formed from the
// archive's name `archive` with the extension `ext` (".ANS", ".PNG"), in the
// current directory. /W and /P name their files alike.
void ExportNameOf(const char* archive, const char* ext, char* out);

// Sets Op.OutName for a name of the command line (or a single archive's
// export name): an existing file that the name finds by the case rule keeps
// its spelling and is replaced; a new file gets its last component
// upper-cased, as the program's own names are (foo gives FOO.ANS). /W and
// /P name their files alike.
void SetNewFileName(const char* name);
