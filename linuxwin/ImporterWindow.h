// The importer window: one row per source of the game's files, each with its bar, its
// state and its Install button; the destination folder; Choose a copy…, About, Stop and
// Done. Only one import runs at a time, on a thread of its own (ImportTask).
#pragma once

#include "ImportTask.h"
#include "ui/ControlsPicture.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

class Gamepad;

struct WindowOptions {
    std::string outputDir;  // where the files go: absolute
    bool fullscreen = false;  // Game Mode on the Steam Deck: full screen, large text
};

struct SourceRow {
    const char* label;  // "Install from GoG:"
    const char* name;   // "GoG": its Install button is announced as "Install from GoG"
    std::string path;   // what Install imports; empty while nothing was found
    ImportState state = NotFound;
    std::string note;   // under the bar: where the copy is, how far the import is, or why it failed
    bool noteIsError = false;
    double fraction = 0;  // of the bar, while importing
    GtkWidget* caption = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* install = nullptr;
    GtkWidget* noteLabel = nullptr;
};

class ImporterWindow {
public:
    explicit ImporterWindow(const WindowOptions& options);
    ~ImporterWindow();
    ImporterWindow(const ImporterWindow&) = delete;
    ImporterWindow& operator=(const ImporterWindow&) = delete;

    GtkWindow* Window() const { return GTK_WINDOW(m_window); }

private:
    void Build();
    GtkWidget* BuildRows();
    GtkWidget* BuildDestination();
    GtkWidget* BuildButtons();
    void AddRow(GtkGrid* grid, size_t index);
    void DetectSources();
    void UpdateControls();
    void ShowRow(SourceRow& row, const RowPicture& picture);
    void FocusFirstReadyRow();

    void OnInstall(size_t index);
    void OnProgress(const ImportProgress& progress);
    void OnFinished(const ImportOutcome& outcome);
    void OnStop();
    void OnChooseCopy();
    void OnChangeDestination();
    void OnAbout();
    void OnHint(const std::string& hint);
    gboolean OnKeyPress(GdkEventKey* event);
    gboolean OnDelete();

    WindowOptions m_options;
    std::vector<SourceRow> m_rows;  // GoG, Steam, CD, the GoG installer, a chosen copy
    size_t m_importingRow = 0;
    bool m_stopping = false;  // Stop was pressed; the import is ending
    std::unique_ptr<ImportTask> m_task;
    std::unique_ptr<Gamepad> m_gamepad;

    GtkWidget* m_window = nullptr;
    GtkWidget* m_headline = nullptr;
    GtkWidget* m_destination = nullptr;
    GtkWidget* m_change = nullptr;
    GtkWidget* m_choose = nullptr;
    GtkWidget* m_about = nullptr;
    GtkWidget* m_stop = nullptr;
    GtkWidget* m_done = nullptr;
    GtkWidget* m_hint = nullptr;
};
