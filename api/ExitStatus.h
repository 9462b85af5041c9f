// The exit statuses of marrowgate-import and of the library's calls: one table, cause ->
// status -> text, which --help (and so the manual page) prints, mgi_status_text reads, and
// README's table must match. A new cause takes the next
// free status; no status ever changes its meaning.
#pragma once

#include <string>

#include "DiscCopy.h"
#include "iso/IsoExtract.h"

enum class ExitCause {
    Ok,
    Internal,
    Usage,
    ImageNotOpened,
    NoPrimaryDescriptor,
    BadIdentifier,
    ImageTruncated,
    MalformedRecord,
    DirectoryLoop,
    TooDeep,
    UnsafeName,
    OutputFailed,
    DiscUnreadable,
    NoSource,
    NoSpace,
    StandardOutputFailed,
    OverBudget,
    DamagedSector,
    NameCollision,
    BadContainer,
    OutsideData,
    Interrupted,
    Terminated,
};

int ExitStatusOf(ExitCause cause);
int ExitStatusOf(ExtractResult result);
int ExitStatusOf(DiscCopyResult result);

// The row's text for `status`; null for a status not in the table.
const char* ExitStatusText(int status);

// The table as --help ends with it: "Exit status:", then one "  N   text" line a status.
std::string ExitStatusHelp();
