// Text made safe to show: names from images and from the file system go to terminals,
// logs and events, and none of them may drive a terminal.
#pragma once

#include <cstdint>
#include <string>

// Bytes outside printable ASCII shown as \xNN (well-formed UTF-8 passes, but for C1
// controls), so no name from an image can drive the terminal.
std::string Printable(const std::string& text);

// A problem's line: "WHERE: WHAT", and ": REASON" when `systemError` (an errno value) is
// set; WHERE made printable.
std::string ProblemLine(const std::string& where, const std::string& what, int systemError = 0);

// A count of bytes in megabytes, to one decimal: "615.2".
std::string Megabytes(uint64_t bytes);
