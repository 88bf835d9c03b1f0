// Viewing comments: /V Archiv[.ZIP], and as ANSI art: /A Archiv[.ZIP].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure.
void RunView();

// /A: the same checks, dialogue and exit codes as RunView, each comment
// drawn as ANSI art.
void RunArtView();
