// The command line: its parameters and the option syntax.
#pragma once

// Fills Cmd.Params (slots 1 to 8) and Cmd.ParamCount from the process's arguments.
// Each argument is one parameter, whole, as the shell split it; the slots
// point at the arguments themselves, which live as long as the process.
void CollectParams(int argc, char** argv);

// False when `param` does not begin with "/", or holds a further "/": that
// is an absolute path (a file directly under the root can be written
// //NAME). True when it is "/" and one more character. Ends the run itself otherwise:
// kFailOptionTooLong for a longer option, kFailNoOptionLetter for a lone "/".
bool IsOption(const char* param);

// The letter of an option (its second character), with a-z upper-cased.
char OptionLetter(const char* param);
