// marrowgate-importer: the importer window for Linux desktops and the Steam Deck.
#include "DesktopEntry.h"
#include "ImporterWindow.h"
#include "Resources.h"
#include "disc/MappedRead.h"

#include <marrowgate/import.h>

#include <CLI/CLI.hpp>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The program's own path, for the desktop entry it installs.
std::string ProgramPath() {
    // With an error code nothing throws: an unreadable link gives an empty path, which is what
    // InstallDesktopEntry then receives.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

void LoadStyle() {
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_resource(style, ResourcePath("style.css").c_str());
    // The screen keeps its own reference to the provider, so dropping ours below leaves the style
    // in force; application priority ranks above the theme's styles.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(style),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(style);
    // Icon names are also looked up under the bundled "icons" folder, beside the current theme.
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_default(), ResourcePath("icons").c_str());
}

// Steam starts a non-Steam game on the Deck with SteamDeck=1.
bool StartedBySteamDeck() {
    const char* deck = std::getenv("SteamDeck");
    // Only exactly "1" counts; "0", an empty value or an unset variable all leave the window
    // windowed.
    return deck != nullptr && std::string(deck) == "1";
}

}  // namespace

int main(int argc, char** argv) {
    std::string directory;
    bool fullscreen = false, installEntry = false;
    CLI::App app("Imports the level files of Marrowgate for Brindlecast, in a window.", "marrowgate-importer");
    app.add_option("-C,--directory", directory, "Put DATA and FMV in DIR (default: the current directory)")
        ->option_text("DIR");
    app.add_flag("--fullscreen", fullscreen, "Open full-screen with large text (also when SteamDeck=1)");
    app.add_flag("--install-desktop-entry", installEntry,
                 "Add the window to your own menu (~/.local/share), from where Steam adds it as a non-Steam game, and exit");
    app.set_version_flag("--version", std::string("marrowgate-importer ") + mgi_version());
    // GTK's own options (--display and the like) are GTK's; --help and --version answer
    // without a display.
    gtk_parse_args(&argc, &argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Prints the help, version or error and returns its status, 0 for --help and --version.
        return app.exit(e);
    }

    if (installEntry) {
        // Runs before any display is opened, so the entry can be installed from a terminal without
        // one.
        const std::string problem = InstallDesktopEntry(ProgramPath());
        if (!problem.empty()) {
            std::fprintf(stderr, "marrowgate-importer: cannot add the window to the menu: %s\n", problem.c_str());
            return 1;
        }
        std::printf("Marrowgate Importer is now in your menu.\n");
        return 0;
    }

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "marrowgate-importer: cannot open a display (marrowgate-import works without one)\n");
        return 1;
    }
    AllowMappedReads();  // the program may install the SIGBUS handler that guards them
    WindowOptions options;
    std::error_code error;
    // The default "." in /home/u becomes "/home/u/." and is normalised to "/home/u/"; the next
    // line trims that slash to "/home/u".
    options.outputDir = fs::absolute(directory.empty() ? fs::path(".") : fs::path(directory), error).lexically_normal().string();
    // The size check keeps the root "/" as it is.
    if (options.outputDir.size() > 1 && options.outputDir.back() == '/') options.outputDir.pop_back();
    options.fullscreen = fullscreen || StartedBySteamDeck();
    LoadStyle();
    // Built after LoadStyle, so its widgets start out with the bundled style; it lives until
    // gtk_main returns.
    ImporterWindow window(options);
    gtk_main();
    return 0;
}
