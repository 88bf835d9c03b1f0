// Comments as pictures: /P Archiv[.ZIP] [Bilddatei].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure. Without the drawing module every /P
// ends before anything else: kFailNoPictures in a build without libansilove,
// kFailModuleRefused where the module built with the program is missing, does
// not load or may not be trusted (platform/module.h).
void RunPicture();
