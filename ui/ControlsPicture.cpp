// DeriveControlsPicture: everything the dialog's UpdateControls applies.
#include "ControlsPicture.h"

const wchar_t* ImportStateText(ImportState state) {
    switch (state) {
    case NotFound: return L"Not found";
    case ReadyToImport: return L"Ready to import";
    case Importing: return L"Importing files";
    case Imported: return L"Files imported";
    case ImportFailed: return L"Import failed";
    }
    // Values outside the enum get an empty text.
    return L"";
}

RowsPicture DeriveRowsPicture(const std::vector<ImportState>& states) {
    // A first pass over all rows, since each row's Install button depends on whether any row is
    // importing.
    bool busy = false, imported = false;
    for (ImportState s : states) {
        busy = busy || s == Importing;
        imported = imported || s == Imported;
    }
    RowsPicture picture{};
    picture.headline = imported ? L"Required files are now present"
                                : L"Brindlecast requires the level files from the original game to run";
    for (ImportState s : states) {
        // An importing row disables every Install button: one import at a time.
        picture.rows.push_back({ImportStateText(s), s == Importing, s != NotFound && !busy});
    }
    picture.doneEnabled = !busy;
    return picture;
}

ControlsPicture DeriveControlsPicture(ImportState gog, ImportState steam, ImportState disc) {
    const RowsPicture rows = DeriveRowsPicture({gog, steam, disc});
    ControlsPicture picture{};
    picture.headline = rows.headline;
    // Exactly three rows exist, one per state passed in.
    for (int row = 0; row < 3; ++row) picture.rows[row] = rows.rows[row];
    picture.doneEnabled = rows.doneEnabled;
    return picture;
}

// The +1 rounds an odd gap up: 33 and 32 give 1, 100 and 32 give 34.
int MinimisedIconOffset(int clientSize, int iconSize) { return (clientSize - iconSize + 1) / 2; }
