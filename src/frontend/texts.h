// The fixed console texts: the banner, the help box, and the CP437 letters
// the German texts are spelled with.
#pragma once

// CP437 bytes of the special letters, for string concatenation: "L" OE "sche".
#define AE "\x84"
#define OE "\x94"
#define UE "\x81"
#define SZ "\xE1"
#define CHECK_MARK "\xFB"

// The version the texts show is the project's (CMakeLists.txt), given to
// the build as MARGINO_VERSION.

// Writes the six banner lines at the cursor.
void ShowBanner();

// Clears the screen and writes the help box.
void ShowHelpBox();

// Clears the screen, writes the help box and ends the run with code 1.
[[noreturn]] void ShowHelp();

// Writes the answer to --version in the form GNU programs give, which
// packagers and scripts read: "margino VERSION", the copyright, the licence
// and that there is no warranty, each line ended as a Linux program ends it
// (ConsoleUnixLineEnd).
void ShowVersion();
