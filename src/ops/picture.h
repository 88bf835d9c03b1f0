// Comments as pictures: /P Archiv[.ZIP] [Bilddatei].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure. Without the drawing module (a build
// without libansilove, or the library not installed) every /P ends with
// kFailNoPictures before anything else.
void RunPicture();
