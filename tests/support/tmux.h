// Runs a command in a real terminal emulator, tmux, and reads its screen, for
// the tests that must see what a user sees: rows, wraps and colours.
#pragma once

#include <string>
#include <vector>

// Runs `command` (a shell command line) in a detached tmux window of `width`
// by `height` cells until the screen shows `until`, presses `key` if not
// empty and waits for `next` (each wait polls for up to 20 s); returns the
// screen as capture-pane prints it with `captureFlags` ("-p" for the text,
// "-p -e" with its colours). With `title`, the window's title at the end
// goes there.
std::string TmuxScreen(const std::string& command, int width, int height, const std::string& until,
                       const std::string& key, const std::string& next,
                       const std::string& captureFlags = "-p", std::string* title = nullptr);

// The rows of a captured screen.
std::vector<std::string> ScreenRows(const std::string& screen);

// True when tmux can be run.
bool HaveTmux();
