// Writing a comment from a text file: Archiv[.ZIP] TextDatei [/V].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure.
void RunWriteFromText();
