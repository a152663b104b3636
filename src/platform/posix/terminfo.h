// The few terminfo capabilities the terminal screen is drawn with, read once through ncurses'
// low-level interface. No curses screen management: it would clear the screen.
#pragma once

#include <optional>
#include <string>

namespace tarnbek {

struct Terminfo {
  // The entry of $TERM, or none when TERM is unset or unknown to terminfo.
  static std::optional<Terminfo> load(int fd);

  // An absent capability is an empty string.
  std::string cursorAddress;      // cup
  std::string changeScrollRegion;  // csr
  std::string cursorInvisible;    // civis
  std::string cursorNormal;       // cnorm
  std::string exitAttributes;     // sgr0
  std::string scrollForward;      // ind
  std::string scrollForwardBy;    // indn
  std::string newLine;            // nel
  std::string eraseChars;         // ech
  std::string clearToLineEnd;     // el
  std::string foreground;         // setaf
  std::string background;         // setab
  std::string boldOn;             // bold
  int rowCount = 0;     // lines, for a terminal that does not tell its size
  int columnCount = 0;  // cols, likewise
  int colours = 0;                // colors

  std::string cursorTo(int row, int column) const;
  std::string scrollRegion(int top, int bottom) const;
  std::string scrollBy(int count) const;
  std::string erase(int count) const;
  std::string setForeground(int colour) const;
  std::string setBackground(int colour) const;
};

}  // namespace tarnbek
