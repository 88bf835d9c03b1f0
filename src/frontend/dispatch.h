// Start-up and the mode dispatch: the frame of every run.
#pragma once

// Runs Margino on the process's arguments and ends the process; never returns.
[[noreturn]] void MarginoMain(int argc, char** argv);
