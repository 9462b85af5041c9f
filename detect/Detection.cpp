// Detection on POSIX systems: fixed Steam places, Steam's library lists, mounted media.
#include "Detection.h"

#include <cstdlib>
#include <set>

#include <unistd.h>

#include "Folders.h"
#include "InstallerDetection.h"
#include "game/GameLocations.h"
#include "text/Printable.h"

namespace {

// Finds the game's sources on POSIX systems. The search roots are read from the environment once
// into a DetectionPlaces, and that struct is handed to every finder and every place lister.
// FindSources runs the GOG, Steam, disc and installer searches, and each one returns its first hit
// or an empty string. PlacesLooked rebuilds the same lists the finders walk, so the report after a
// failed search names the folders that were tried. Environment treats an unset variable like an
// empty one.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Joins the items with ", " after passing each one through Printable. An empty list gives "", and
// {"/a", "/b"} gives "/a, /b" when Printable leaves both unchanged.
std::string Joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list) text += (text.empty() ? "" : ", ") + Printable(item);
    return text;
}

}  // namespace

// A braced list is evaluated left to right. The searches therefore run in the order GOG, Steam,
// disc, installers, and they fill FoundSources' members in declaration order.
FoundSources FindSources() {
    const DetectionPlaces places = PlacesFromEnvironment();
    return {FindGogImage(places), FindSteamImage(places), FindDiscMount(places),
            InstallersIn(DownloadFolder(places.home, places.xdgConfigHome))};
}

std::string DetectionHelp() {
    return "Without IMAGE, the game is looked for, in this order: the GOG edition installed through\n"
           "Wine (the installer's registry key in $WINEPREFIX, ~/.wine, ~/Games/*, Bottles and CrossOver\n"
           "bottles), Heroic or minigalaxy; Steam's folders (~/.steam/steam, ~/.steam/root,\n"
           "~/.local/share/Steam, $XDG_DATA_HOME/Steam, Flatpak, snap, ~/Library/Application Support/Steam)\n"
           "and every library they list; and mounted media (/media/$USER/*, /run/media/$USER/*,\n"
           "/media/*, /mnt/*, /Volumes/*) whose root holds DATA/CRED1.PCX. GOG's offline installers\n"
           "(setup_marrowgate*.exe) in the download folder (xdg-user-dir DOWNLOAD, else ~/Downloads) are\n"
           "listed too, to be chosen with --from installer.\n";
}

std::string PlacesLooked() {
    const DetectionPlaces places = PlacesFromEnvironment();
    std::vector<std::string> steamPlaces = SteamFolders(places);
    for (std::string& folder : steamPlaces) folder += "/steamapps";
    return "  GOG in Wine prefixes: " + Joined(WinePrefixPlaces(places)) + "\n" +
           "  GOG in launchers' lists: " + Joined(GogLauncherPlaces(places)) + "\n" +
           "  Steam, and the libraries it lists, in: " + Joined(steamPlaces) + "\n" +
           "  a game disc (DATA/CRED1.PCX) mounted in: " + Joined(MediaFolders(places)) + "\n" +
           "  GOG's installers (setup_marrowgate*.exe) in: " + Printable(DownloadFolder(places.home, places.xdgConfigHome)) +
           "\n";
}

// MARROWGATE_HOME replaces HOME only when it is set and non-empty. An unset MARROWGATE_MEDIA_ROOT
// leaves mediaRoot empty, so the media folders become absolute paths under "/".
DetectionPlaces PlacesFromEnvironment() {
    DetectionPlaces places;
    places.home = Environment("MARROWGATE_HOME");
    if (places.home.empty()) places.home = Environment("HOME");
    places.xdgDataHome = Environment("XDG_DATA_HOME");
    places.xdgConfigHome = Environment("XDG_CONFIG_HOME");
    places.winePrefix = Environment("WINEPREFIX");
    places.user = Environment("USER");
    places.mediaRoot = Environment("MARROWGATE_MEDIA_ROOT");
    return places;
}

// An empty home gives no folders at all, so neither the Steam search nor its report has anything
// to walk.
std::vector<std::string> SteamFolders(const DetectionPlaces& places) {
    std::vector<std::string> folders;
    if (!places.home.empty()) {
        const std::string& h = places.home;
        folders = {h + "/.steam/steam", h + "/.steam/root", h + "/.local/share/Steam"};
        if (!places.xdgDataHome.empty()) folders.push_back(places.xdgDataHome + "/Steam");
        folders.push_back(h + "/.var/app/com.valvesoftware.Steam/.local/share/Steam");  // Flatpak
        folders.push_back(h + "/.var/app/com.valvesoftware.Steam/data/Steam");
        folders.push_back(h + "/snap/steam/common/.local/share/Steam");                 // snap
        folders.push_back(h + "/Library/Application Support/Steam");                    // macOS
    }
    return folders;
}

// Works in two passes. Every Steam folder is first checked for the image itself, and library lists
// are read only when none of them holds it. An image in a Steam folder therefore wins over one in
// a listed library.
std::string FindSteamImage(const DetectionPlaces& places) {
    const std::vector<std::string> folders = SteamFolders(places);
    for (const std::string& folder : folders) {
        const std::string image = SteamImageBelow(folder, '/');
        if (IsFile(image)) return image;
    }
    std::set<std::string> seen;  // ~/.steam/steam usually leads to ~/.local/share/Steam
    for (const std::string& folder : folders) {
        const std::string real = RealPath(folder);
        // RealPath gives "" for a missing folder, which is skipped. insert reports false for a
        // real path already seen, so a folder reached through two links has its library list read
        // only once.
        if (real.empty() || !seen.insert(real).second) continue;
        for (const std::string& image : SteamImagesInListedLibraries(folder, '/')) {
            if (IsFile(image)) return image;
        }
    }
    return {};
}

// mediaRoot is prepended as it is. With it empty and USER "u", the list is /media/u, /run/media/u,
// /media, /mnt, /Volumes. The two per-user folders are left out when USER is unset.
std::vector<std::string> MediaFolders(const DetectionPlaces& places) {
    const std::string& root = places.mediaRoot;
    std::vector<std::string> parents;
    if (!places.user.empty()) {
        parents.push_back(root + "/media/" + places.user);
        parents.push_back(root + "/run/media/" + places.user);
    }
    parents.insert(parents.end(), {root + "/media", root + "/mnt", root + "/Volumes"});
    return parents;
}

std::string FindDiscMount(const DetectionPlaces& places) {
    for (const std::string& parent : MediaFolders(places)) {
        for (const std::string& mount : Subfolders(parent)) {
            const std::string data = FindEntryIgnoringCase(mount, kDiscProbeFolder);
            // The probe folder and file are matched ignoring case. IsFolder stops a plain file
            // carrying the folder's name from passing. The first hit in MediaFolders order, then
            // in sorted subfolder order, is returned.
            if (!data.empty() && IsFolder(data) && IsFile(FindEntryIgnoringCase(data, kDiscProbeFile))) return mount;
        }
    }
    return {};
}
