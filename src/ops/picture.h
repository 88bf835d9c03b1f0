// Comments as pictures: /P Archiv[.ZIP] [Bilddatei].
#pragma once

// Checks its parameters in Cmd.Params and does its job; returns on success,
// ends the run itself on every failure. A build without libansilove ends
// every /P with kFailNoPictures (nopicture.cpp).
void RunPicture();
