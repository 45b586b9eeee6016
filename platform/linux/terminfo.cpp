// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's description, kept in its own file: the terminfo header
// defines macros with ordinary names (lines, columns, buttons, ...).
#include <curses.h>
#include <term.h>

namespace plat {

// Colours the terminal on standard output can show, from its terminfo
// description; 8 when the terminal is not described.
int TerminalColours(int fd) {
  int err = 0;
  if (setupterm(nullptr, fd, &err) != OK) return 8;
  int n = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  return n > 0 ? n : 0;
}

}  // namespace plat
