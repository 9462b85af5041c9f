/*
 * Shows one row per kind of copy, GoG, Steam, CD, GoG installer and a copy the player chose, each
 * with a caption, a progress bar, an Install button and a note. The constructor detects sources,
 * builds the widgets, then moves focus to the first usable row. Every state change goes through
 * the rows' ImportState values, and UpdateControls turns them into text, sensitivity and
 * visibility via DeriveRowsPicture. OnInstall starts a single ImportTask, whose progress and
 * finish callbacks arrive on the main loop and update the importing row. Closing, Escape, Done,
 * SIGINT and SIGTERM all end in OnDelete, which stops any import before quitting the main loop.
 */
#include "ImporterWindow.h"

#include "Dialogs.h"
#include "Gamepad.h"
#include "text/Printable.h"
#include "text/Utf8.h"

#include <marrowgate/import.h>

#include <glib-unix.h>

#include <csignal>

namespace {

// These values index m_rows; RowCount is both the number of rows and, in DetectSources, the mark
// of a source kind with no row.
enum RowIndex : size_t { GogRow, SteamRow, DiscRow, InstallerRow, ChosenRow, RowCount };

// Picture texts are wide strings; GTK labels take UTF-8.
std::string Narrow(const wchar_t* text) { return NarrowToUtf8(text); }

// A path as a label shows it: file names need not be UTF-8.
std::string DisplayPath(const std::string& path) {
    // g_filename_display_name returns a newly allocated string that is valid for display, which is
    // copied and then freed.
    char* shown = g_filename_display_name(path.c_str());
    std::string text = shown;
    g_free(shown);
    return text;
}

std::string ProgressNote(const ImportProgress& progress) {
    // Reads, for example, "… 3 of 10 files: <path>"; the path part is left off when the engine
    // named no file.
    std::string note = Megabytes(progress.bytesDone) + " of " + Megabytes(progress.bytesTotal) + " MB, " +
                       std::to_string(progress.filesDone) + " of " + std::to_string(progress.filesTotal) + " files";
    if (!progress.path.empty()) note += ": " + DisplayPath(progress.path);
    return note;
}

void SetAccessibleName(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

void SetAccessibleDescription(GtkWidget* widget, const std::string& description) {
    atk_object_set_description(gtk_widget_get_accessible(widget), description.c_str());
}

// Binds the member function at compile time, so each handler becomes one plain function that fits
// GCallback, with self as the window.
template <void (ImporterWindow::*Handler)()>
void OnClicked(GtkButton*, gpointer self) {
    (static_cast<ImporterWindow*>(self)->*Handler)();
}

GtkWidget* NewButton(const char* label, GCallback onClicked, gpointer self) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    g_signal_connect(button, "clicked", onClicked, self);
    return button;
}

}  // namespace

ImporterWindow::ImporterWindow(const WindowOptions& options) : m_options(options) {
    m_rows.resize(RowCount);
    m_rows[GogRow].label = "Install from GoG:";
    m_rows[GogRow].name = "GoG";
    m_rows[SteamRow].label = "Install from Steam:";
    m_rows[SteamRow].name = "Steam";
    m_rows[DiscRow].label = "Install from CD:";
    m_rows[DiscRow].name = "CD";
    m_rows[InstallerRow].label = "Install from the GoG installer:";
    m_rows[InstallerRow].name = "the GoG installer";
    m_rows[ChosenRow].label = "Install from the copy you chose:";
    m_rows[ChosenRow].name = "the copy you chose";
    // Detection comes before Build so the first UpdateControls sees the found copies, and focus
    // comes after Build because it queries the Install buttons.
    DetectSources();
    Build();
    FocusFirstReadyRow();
    // SIGINT and SIGTERM close the window as its close button does: a running import stops
    // and leaves no partial file.
    for (int signal : {SIGINT, SIGTERM}) {
        // A source is added per signal; returning G_SOURCE_REMOVE makes each one fire at most
        // once.
        g_unix_signal_add(signal, +[](gpointer self) {
            static_cast<ImporterWindow*>(self)->OnDelete();
            return G_SOURCE_REMOVE;
        }, this);
    }
    // Created last because it needs the built window; its hints show or hide the hint label.
    m_gamepad = std::make_unique<Gamepad>(Window(), [this](const std::string& hint) { OnHint(hint); });
}

ImporterWindow::~ImporterWindow() {
    // The task is reset before the widgets go: its destructor joins the worker and removes queued
    // deliveries, so no callback reaches a destroyed widget.
    m_gamepad.reset();
    m_task.reset();  // stops a running import and waits for it
    if (m_window != nullptr) gtk_widget_destroy(m_window);
}

// Detection runs once, as the window opens: each row takes the first copy of its kind.
void ImporterWindow::DetectSources() {
    mgi_sources* sources = nullptr;
    // If detection fails, every row stays NotFound.
    if (mgi_detect(&sources) != 0) return;
    for (size_t i = 0; i < mgi_sources_count(sources); ++i) {
        size_t row = RowCount;
        switch (mgi_sources_kind(sources, i)) {
        case MGI_SOURCE_GOG: row = GogRow; break;
        case MGI_SOURCE_STEAM: row = SteamRow; break;
        case MGI_SOURCE_DISC: row = DiscRow; break;
        case MGI_SOURCE_INSTALLER: row = InstallerRow; break;
        }
        // Kinds without a row are skipped, and the first copy of a kind wins: a second Steam copy
        // finds the row already ReadyToImport.
        if (row == RowCount || m_rows[row].state != NotFound) continue;
        m_rows[row].path = mgi_sources_path(sources, i);
        m_rows[row].state = ReadyToImport;
        m_rows[row].note = DisplayPath(m_rows[row].path);
    }
    mgi_sources_free(sources);
}

void ImporterWindow::Build() {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(Window(), "Marrowgate Importer");
    gtk_window_set_icon_name(Window(), "marrowgate-importer");
    gtk_container_set_border_width(GTK_CONTAINER(m_window), 10);
    // OnDelete returns TRUE, so GTK never destroys the window on close; the destructor does.
    g_signal_connect_swapped(m_window, "delete-event", G_CALLBACK(+[](ImporterWindow* self) { return self->OnDelete(); }),
                             this);
    g_signal_connect_swapped(m_window, "key-press-event",
                             G_CALLBACK(+[](ImporterWindow* self, GdkEventKey* event) { return self->OnKeyPress(event); }),
                             this);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    m_headline = gtk_label_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_headline), "headline");
    gtk_box_pack_start(GTK_BOX(layout), m_headline, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), BuildRows(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(layout), BuildDestination(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), BuildButtons(), FALSE, FALSE, 0);
    m_hint = gtk_label_new(nullptr);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_hint), "hint");
    gtk_box_pack_start(GTK_BOX(layout), m_hint, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), layout);

    if (m_options.fullscreen) {
        gtk_style_context_add_class(gtk_widget_get_style_context(m_window), "large");
        gtk_window_fullscreen(Window());
    }
    // The window takes its size from what shows when it opens: the rows' visibility is
    // settled before it does.
    gtk_widget_show_all(layout);
    // show_all also showed the empty hint, so it is hidden until a controller reports one;
    // UpdateControls then hides the chosen-copy row before the window first shows.
    gtk_widget_hide(m_hint);
    UpdateControls();
    gtk_widget_show(m_window);
}

GtkWidget* ImporterWindow::BuildRows() {
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 2);
    for (size_t i = 0; i < m_rows.size(); ++i) AddRow(GTK_GRID(grid), i);
    return grid;
}

// A row: its caption, bar and Install button on one line, its note under the bar.
void ImporterWindow::AddRow(GtkGrid* grid, size_t index) {
    SourceRow& row = m_rows[index];
    const int line = static_cast<int>(index) * 2;
    row.caption = gtk_label_new(row.label);
    gtk_label_set_xalign(GTK_LABEL(row.caption), 1.0);
    row.bar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(row.bar), TRUE);
    gtk_widget_set_hexpand(row.bar, TRUE);
    gtk_widget_set_valign(row.bar, GTK_ALIGN_CENTER);
    SetAccessibleName(row.bar, std::string("Progress from ") + row.name);
    row.install = gtk_button_new_with_label("Install");
    SetAccessibleName(row.install, std::string("Install from ") + row.name);
    // The row index rides on the button, so one callback serves every row.
    g_object_set_data(G_OBJECT(row.install), "row", GSIZE_TO_POINTER(index));
    g_signal_connect(row.install, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                         static_cast<ImporterWindow*>(self)->OnInstall(
                             GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "row")));
                     }),
                     this);
    row.noteLabel = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(row.noteLabel), 0.0);
    // Long paths are cut in the middle rather than widening the window past a small screen.
    gtk_label_set_width_chars(GTK_LABEL(row.noteLabel), 30);
    gtk_label_set_max_width_chars(GTK_LABEL(row.noteLabel), 40);
    gtk_style_context_add_class(gtk_widget_get_style_context(row.noteLabel), "note");
    gtk_grid_attach(grid, row.caption, 0, line, 1, 1);
    gtk_grid_attach(grid, row.bar, 1, line, 1, 1);
    gtk_grid_attach(grid, row.install, 2, line, 1, 1);
    gtk_grid_attach(grid, row.noteLabel, 1, line + 1, 2, 1);
}

GtkWidget* ImporterWindow::BuildDestination() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* caption = gtk_label_new("Files go to:");
    m_destination = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(m_destination), 0.0);
    gtk_label_set_ellipsize(GTK_LABEL(m_destination), PANGO_ELLIPSIZE_START);
    gtk_label_set_max_width_chars(GTK_LABEL(m_destination), 40);
    gtk_widget_set_hexpand(m_destination, TRUE);
    SetAccessibleName(m_destination, "Destination folder");
    m_change = NewButton("C_hange…", G_CALLBACK(&OnClicked<&ImporterWindow::OnChangeDestination>), this);
    SetAccessibleName(m_change, "Change the destination folder");
    gtk_box_pack_start(GTK_BOX(box), caption, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_destination, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_change, FALSE, FALSE, 0);
    return box;
}

GtkWidget* ImporterWindow::BuildButtons() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_choose = NewButton("_Choose a copy…", G_CALLBACK(&OnClicked<&ImporterWindow::OnChooseCopy>), this);
    m_about = NewButton("_About Marrowgate Importer", G_CALLBACK(&OnClicked<&ImporterWindow::OnAbout>), this);
    m_stop = NewButton("_Stop", G_CALLBACK(&OnClicked<&ImporterWindow::OnStop>), this);
    m_done = gtk_button_new_with_mnemonic("_Done");
    // Done closes the way the close button does, through delete-event and so OnDelete.
    g_signal_connect_swapped(m_done, "clicked", G_CALLBACK(gtk_window_close), m_window);
    gtk_widget_set_can_default(m_done, TRUE);
    // Being the default widget, Done answers Enter when the focused widget does not take it.
    gtk_window_set_default(Window(), m_done);
    gtk_box_pack_start(GTK_BOX(box), m_choose, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_about, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(box), m_done, FALSE, FALSE, 0);
    // pack_end fills from the right: Done sits at the far right, with Stop to its left.
    gtk_box_pack_end(GTK_BOX(box), m_stop, FALSE, FALSE, 0);
    return box;
}

// Everything the controls show follows from the rows' states, as in the Windows window;
// the chosen copy's row shows once there is one.
void ImporterWindow::UpdateControls() {
    std::vector<ImportState> states;
    for (const SourceRow& row : m_rows) states.push_back(row.state);
    const RowsPicture picture = DeriveRowsPicture(states);
    gtk_label_set_text(GTK_LABEL(m_headline), Narrow(picture.headline).c_str());
    for (size_t i = 0; i < m_rows.size(); ++i) ShowRow(m_rows[i], picture.rows[i]);
    // Busy is whenever the picture disables Done, that is, while an import runs.
    const bool busy = !picture.doneEnabled;
    gtk_widget_set_sensitive(m_done, !busy);
    gtk_widget_set_sensitive(m_choose, !busy);
    gtk_widget_set_sensitive(m_change, !busy);
    gtk_widget_set_visible(m_stop, busy);
    // Once pressed, Stop stays visible but insensitive until OnFinished clears m_stopping.
    gtk_widget_set_sensitive(m_stop, busy && !m_stopping);
    gtk_label_set_text(GTK_LABEL(m_destination), DisplayPath(m_options.outputDir).c_str());
}

void ImporterWindow::ShowRow(SourceRow& row, const RowPicture& picture) {
    // Every row but the chosen copy's always shows; that one appears only after a copy was picked.
    const bool shown = row.state != NotFound || &row != &m_rows[ChosenRow];
    for (GtkWidget* widget : {row.caption, row.bar, row.install, row.noteLabel}) gtk_widget_set_visible(widget, shown);

    std::string text = Narrow(picture.text);
    double fraction = row.state == Imported ? 1.0 : 0.0;
    if (row.state == Importing) {
        fraction = row.fraction;
        // The percentage is truncated: a fraction of 0.375 shows " (37%)".
        text += " (" + std::to_string(static_cast<int>(fraction * 100)) + "%)";
    }
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.bar), fraction);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(row.bar), text.c_str());
    // GTK 3 does not tell a screen reader the bar's text: its description does.
    SetAccessibleDescription(row.bar, text);
    gtk_widget_set_sensitive(row.install, picture.installEnabled);

    gtk_label_set_text(GTK_LABEL(row.noteLabel), row.note.c_str());
    // An empty note takes no space under the bar.
    gtk_widget_set_visible(row.noteLabel, shown && !row.note.empty());
    // A cause is read in full: it wraps where a path or a file's name is cut in the middle.
    GtkLabel* note = GTK_LABEL(row.noteLabel);
    // Error causes wrap on several lines and are never cut; other notes stay on one line, cut in
    // the middle.
    gtk_label_set_line_wrap(note, row.noteIsError);
    gtk_label_set_line_wrap_mode(note, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_ellipsize(note, row.noteIsError ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_MIDDLE);
    GtkStyleContext* style = gtk_widget_get_style_context(row.noteLabel);
    if (row.noteIsError) {
        gtk_style_context_add_class(style, "error");
    } else {
        gtk_style_context_remove_class(style, "error");
    }
}

void ImporterWindow::FocusFirstReadyRow() {
    for (SourceRow& row : m_rows) {
        // Takes the first Install that is both usable and shown; when there is none, Done gets the
        // focus.
        if (gtk_widget_get_sensitive(row.install) && gtk_widget_get_visible(row.install)) {
            gtk_widget_grab_focus(row.install);
            return;
        }
    }
    gtk_widget_grab_focus(m_done);
}

void ImporterWindow::OnInstall(size_t index) {
    // Rows without a detected or chosen path cannot start anything.
    if (m_task != nullptr || m_rows[index].path.empty()) return;  // one import at a time
    SourceRow& row = m_rows[index];
    row.state = Importing;
    row.fraction = 0;
    row.note = "Reading " + DisplayPath(row.path);
    row.noteIsError = false;
    m_importingRow = index;
    m_stopping = false;
    // The task starts its thread in its constructor; both callbacks run later on the main loop.
    m_task = std::make_unique<ImportTask>(
        row.path, m_options.outputDir, [this](const ImportProgress& progress) { OnProgress(progress); },
        [this](const ImportOutcome& outcome) { OnFinished(outcome); });
    UpdateControls();
    // Install went insensitive: the focus goes to Stop, which a keyboard or controller needs next.
    gtk_widget_grab_focus(m_stop);
}

void ImporterWindow::OnProgress(const ImportProgress& progress) {
    SourceRow& row = m_rows[m_importingRow];
    // A zero total shows 0 rather than dividing by zero; 300 of 1200 bytes gives 0.25.
    row.fraction = progress.bytesTotal == 0 ? 0.0 : static_cast<double>(progress.bytesDone) / progress.bytesTotal;
    row.note = ProgressNote(progress);
    // Redraws only this row, using the single row of a picture built from just Importing.
    ShowRow(row, DeriveRowsPicture({Importing}).rows[0]);
}

void ImporterWindow::OnFinished(const ImportOutcome& outcome) {
    SourceRow& row = m_rows[m_importingRow];
    // Resetting inside the finish callback works because DeliverOutcome runs from a copy of the
    // handler and leaves the task alone afterwards; the join returns at once, since Run has
    // finished.
    m_task.reset();
    if (outcome.status == 0) {
        row.state = Imported;
        row.note = "Files imported into " + DisplayPath(m_options.outputDir);
    } else if (outcome.stopped) {
        row.state = ReadyToImport;
        row.note = "Import stopped; the files imported before the stop are complete";
    } else {
        row.state = ImportFailed;
        // The cause is the engine's first problem message, or its status text.
        row.note = outcome.cause;
        row.noteIsError = true;
    }
    m_stopping = false;
    UpdateControls();
    gtk_widget_grab_focus(row.install);
}

void ImporterWindow::OnStop() {
    if (m_task == nullptr) return;
    m_stopping = true;
    m_task->Stop();
    // This note stays until OnFinished replaces it.
    m_rows[m_importingRow].note = "Stopping…";
    UpdateControls();
}

void ImporterWindow::OnChooseCopy() {
    ChooseCopy(Window(), [this](const std::string& path) {
        // The answer arrives later from the main loop, so the one-import rule is checked again
        // here.
        if (m_task != nullptr) return;
        SourceRow& row = m_rows[ChosenRow];
        row.path = path;
        row.state = ReadyToImport;
        // Picking a copy starts its import at once.
        OnInstall(ChosenRow);
    });
}

// Rows imported into the old folder say nothing about the new one: they are ready again.
void ImporterWindow::OnChangeDestination() {
    ChooseFolder(Window(), m_options.outputDir, [this](const std::string& folder) {
        // Picking the same folder changes nothing.
        if (m_task != nullptr || folder == m_options.outputDir) return;
        m_options.outputDir = folder;
        for (SourceRow& row : m_rows) {
            // No task runs here, so no row is Importing; ReadyToImport and NotFound rows keep
            // their notes.
            if (row.state == Imported || row.state == ImportFailed) {
                row.state = ReadyToImport;
                row.note = DisplayPath(row.path);
                row.noteIsError = false;
            }
        }
        UpdateControls();
    });
}

void ImporterWindow::OnAbout() { ShowAbout(Window()); }

void ImporterWindow::OnHint(const std::string& hint) {
    gtk_label_set_text(GTK_LABEL(m_hint), hint.c_str());
    gtk_widget_set_visible(m_hint, !hint.empty());
}

gboolean ImporterWindow::OnKeyPress(GdkEventKey* event) {
    // Other keys return FALSE and go on to GTK's own handling.
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_window_close(Window());
    return TRUE;
}

// Closing the window during an import stops it first: the file it was writing goes.
gboolean ImporterWindow::OnDelete() {
    // Stops and joins any import first; TRUE keeps GTK from destroying the window, and quitting
    // the main loop leads on to the destructor.
    m_task.reset();
    gtk_main_quit();
    return TRUE;
}
