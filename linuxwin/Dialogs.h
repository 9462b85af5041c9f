// The window's dialogs: the desktop's file choosers and the About box.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

// Each opens over `parent` and returns at once: the main loop runs on, as an import's
// progress and a screen reader need. `onChosen` is called once the player has picked.
using OnChosen = std::function<void(const std::string& path)>;

// A file of a rip or an installer. The filter offers what the engine reads, and "All files".
void ChooseCopy(GtkWindow* parent, OnChosen onChosen);

// A folder, starting at `current`.
void ChooseFolder(GtkWindow* parent, const std::string& current, OnChosen onChosen);

// The About box: the version, the rights, and the licences of what the program holds.
void ShowAbout(GtkWindow* parent);
