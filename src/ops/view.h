// Viewing comments: /V Archiv[.ZIP].
#pragma once

// Checks its parameters in Params and does its job; returns on success,
// ends the run itself on every failure.
void RunView();
