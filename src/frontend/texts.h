// The fixed console texts: the banner, the help box, and the CP437 letters
// the German texts are spelled with.
#pragma once

// CP437 bytes of the special letters, for string concatenation: "L" OE "sche".
#define AE "\x84"
#define OE "\x94"
#define UE "\x81"
#define SZ "\xE1"
#define CHECK_MARK "\xFB"

// The version both texts show.
#define MARGINO_VERSION "0.61"

// Writes the six banner lines at the cursor.
void ShowBanner();

// Clears the screen and writes the help box.
void ShowHelpBox();

// Clears the screen, writes the help box and ends the run with code 1.
[[noreturn]] void ShowHelp();

// Writes the release line and the licence line.
void ShowVersion();
