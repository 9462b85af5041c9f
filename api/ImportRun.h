// One run of mgi_import: an image (any rip, installer or device) or a disc's folder,
// imported, tested or listed, each step told to the caller through its RunReport.
#pragma once

#include <string>

#include "RunReport.h"
#include "marrowgate/import.h"

struct RunCounts {
    uint64_t sectorsChecked = 0;
    uint64_t sectorsWithoutCodes = 0;
};

// The exit status of the run; `options` already checked.
// `member`: inside an archive, the member to read the disc from; "" to find it.
int ImportSource(const std::string& source, const std::string& member, const mgi_options& options, RunReport& report,
                 RunCounts& counts);
