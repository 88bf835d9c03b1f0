// The tmux runner; see tmux.h.
#include "support/tmux.h"

#include <unistd.h>

#include "support/runner.h"
#include "support/zipreaders.h"

// Drives a detached tmux server through shell commands: start a session, poll its screen, press a
// key if one is given, poll again, then stop the server. A text that doesn't show up in time is no
// error here; the last screen captured is returned for the caller to judge.
std::string TmuxScreen(const std::string& command, int width, int height, const std::string& until,
                       const std::string& key, const std::string& next,
                       const std::string& captureFlags, std::string* title) {
  static int serial = 0;
  // Process id and counter give each call a server of its own, so kill-server ends no other
  // session.
  std::string sock = "margino-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  std::string tmux = "TERM=xterm tmux -f /dev/null -L " + sock + " ";
  // The sleep keeps the window open after the command ends, so its last screen can still be
  // captured.
  if (Shell(tmux + "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
            " -s t \"" + command + "; sleep 30\"") != 0)
    return "<tmux did not start>";
  std::string screen;
  // Polls the screen until it shows `text`, for up to 20 s (a loaded machine).
  auto waitFor = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      Shell(tmux + "capture-pane " + captureFlags + " -t t", &screen);
      if (screen.find(text) != std::string::npos) return;
      usleep(100000);
    }
  };
  waitFor(until);
  if (!key.empty()) {
    Shell(tmux + "send-keys -t t " + key);
    waitFor(next);
  }
  if (title) Shell(tmux + "display-message -p -t t '#{pane_title}'", title);
  Shell(tmux + "kill-server");
  return screen;
}

std::vector<std::string> ScreenRows(const std::string& screen) {
  std::vector<std::string> rows;
  size_t from = 0;
  // Only text closed by a newline counts as a row: "a\nb\n" gives two rows.
  for (size_t at; (at = screen.find('\n', from)) != std::string::npos; from = at + 1)
    rows.push_back(screen.substr(from, at - from));
  return rows;
}

bool HaveTmux() {
  return HaveTool("tmux");
}
