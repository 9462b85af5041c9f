// Puts the window in the player's own menu: its desktop entry and icons go into
// ~/.local/share (or $XDG_DATA_HOME), where the Steam Deck's read-only root does not
// matter and from where Steam adds it as a non-Steam game.
#pragma once

#include <string>

// Installs the entry, which starts `program` (an absolute path). Returns "" on success,
// else what went wrong.
std::string InstallDesktopEntry(const std::string& program);

// A path as the Exec key of a desktop entry quotes it.
std::string DesktopExecQuote(const std::string& path);
