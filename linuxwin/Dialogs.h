// The window's dialogs: the desktop's file choosers and the About box.
#pragma once

#include <gtk/gtk.h>

#include <string>

// A file of a rip or an installer that the player picks ("" if they cancel). The filter
// offers what the engine reads, and "All files".
std::string ChooseCopy(GtkWindow* parent);

// A folder the player picks, starting at `current` ("" if they cancel).
std::string ChooseFolder(GtkWindow* parent, const std::string& current);

// The About box: the version, the rights, and the licences of what the program holds.
void ShowAbout(GtkWindow* parent);
