// Exporting comments into .ANS files: /W Archiv[.ZIP] [TextDatei] [/V].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure.
void RunExport();
