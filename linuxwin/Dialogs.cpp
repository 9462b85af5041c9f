/*
 * Builds the window's dialogs and hands their answers back through a callback, without blocking
 * the main loop. Each public function creates and configures its dialog, shows it modal over the
 * parent and returns at once. Both file choosers go through RunChooser, which parks the callback
 * on the heap until the chooser's response signal fires, then releases the chooser and calls the
 * callback only for an accepted, non-empty path. ChooseCopy offers two filters: the engine's
 * endings, matched regardless of case, together with split-archive volume patterns, and a
 * catch-all. The About box fills itself from the engine's version and the bundled notices and
 * destroys itself on any response.
 */
#include "Dialogs.h"

#include "Resources.h"

#include <marrowgate/import.h>

#include <cctype>
#include <memory>

namespace {

// The endings of what the engine reads: raw and cooked images, the sheets and tables of
// rips (cue, CloneCD, Alcohol, Nero, cdrdao, CHD), and GoG's installers with their slices.
const char* const kCopyEndings[] = {"gog", "iso", "bin", "img", "cue", "ccd", "sub", "mds", "mdf", "nrg", "toc", "chd",
                                    "ecm", "exe", "zip", "7z", "rar", "tar", "tgz", "gz", "bz2", "xz", "zst"};
// The volumes of split archives: game.7z.001, game.r00.
const char* const kVolumePatterns[] = {"*.[0-9][0-9][0-9]", "*.[rR][0-9][0-9]"};

// "*.gog" matching any case: GTK 3's patterns are case-sensitive.
std::string AnyCasePattern(const char* ending) {
    std::string pattern = "*.";
    for (const char* c = ending; *c != '\0'; ++c) {
        const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        // Letters become a two-case bracket and anything without case stays as it is, so "gog"
        // gives "*.[gG][oO][gG]" and "7z" gives "*.7[zZ]".
        pattern += lower == upper ? std::string(1, lower) : std::string("[") + lower + upper + "]";
    }
    return pattern;
}

// Shows the chooser; once it is answered, hands a picked path on and lets the chooser go.
void RunChooser(GtkFileChooserNative* chooser, OnChosen onChosen) {
    // The gpointer must outlive this call, so the callback moves to the heap; the response handler
    // takes ownership and frees it through unique_ptr whatever the response.
    auto* pending = new OnChosen(std::move(onChosen));
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                         std::unique_ptr<OnChosen> handler(static_cast<OnChosen*>(data));
                         std::string picked;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                                 picked = path;
                                 g_free(path);
                             }
                         }
                         // Releases the reference from gtk_file_chooser_native_new before the
                         // callback runs.
                         g_object_unref(dialog);
                         // Cancel, closing the chooser, or a null filename leave picked empty, and
                         // then the callback is not called.
                         if (!picked.empty()) (*handler)(picked);
                     }),
                     pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void ChooseCopy(GtkWindow* parent, OnChosen onChosen) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Choose a copy of Marrowgate", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    GtkFileFilter* copies = gtk_file_filter_new();
    gtk_file_filter_set_name(copies, "Disc images, archives and GoG installers");
    for (const char* ending : kCopyEndings) gtk_file_filter_add_pattern(copies, AnyCasePattern(ending).c_str());
    // These patterns already bracket their letters ([rR]) and digits have no case, so they go in
    // as they are.
    for (const char* pattern : kVolumePatterns) gtk_file_filter_add_pattern(copies, pattern);
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), copies);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), all);
    RunChooser(chooser, std::move(onChosen));
}

void ChooseFolder(GtkWindow* parent, const std::string& current, OnChosen onChosen) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Where the files go", parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
    // The chooser opens at the current destination folder.
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), current.c_str());
    RunChooser(chooser, std::move(onChosen));
}

void ShowAbout(GtkWindow* parent) {
    GtkWidget* about = gtk_about_dialog_new();
    GtkAboutDialog* box = GTK_ABOUT_DIALOG(about);
    gtk_about_dialog_set_program_name(box, "Marrowgate Importer");
    gtk_about_dialog_set_version(box, mgi_version());
    gtk_about_dialog_set_comments(box, "Brings the level files of Marrowgate to Brindlecast, from the GoG and Steam "
                                       "editions, the game disc, its rips and GoG's installers.");
    gtk_about_dialog_set_copyright(box, "© 2026 the Marrowgate Importer team");
    std::string notices;
    // notices starts empty and the result is not checked, so the licence shows whatever the call
    // leaves in it.
    ResourceBytes("NOTICES.txt", notices);
    gtk_about_dialog_set_license(box, notices.c_str());
    // Without wrapping, the notices keep their own line layout.
    gtk_about_dialog_set_wrap_license(box, FALSE);
    gtk_about_dialog_set_logo_icon_name(box, "marrowgate-importer");
    // Transient for parent and modal: these are the two things Gamepad::FrontWindow looks for when
    // it picks the window a controller drives.
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    // Any response, the close button included, destroys the box; gtk_widget_destroy takes the
    // dialog as its argument and ignores the response id.
    g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(about);
}
