// How marrowgate-import tells the user of a problem: one line on stderr, each with the
// program's name first, and every name from outside made safe to print.
#pragma once

#include <string>

// "marrowgate-import: MESSAGE"
void ReportError(const std::string& message);

// "marrowgate-import: WHERE: WHAT", and ": REASON" when `systemError` (an errno value) is set.
void ReportProblem(const std::string& where, const std::string& what, int systemError = 0);
