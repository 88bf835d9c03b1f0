// Copying a comment: /C Archiv_1[.ZIP] Archiv_2[.ZIP] [/V].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure.
void RunCopy();
