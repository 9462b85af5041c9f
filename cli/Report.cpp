// The program's name is written here only.
#include "Report.h"

#include <cstring>

#include "Console.h"
#include "text/Printable.h"

void ReportError(const std::string& message) { Write(Stream::Err, "marrowgate-import: " + message + "\n"); }

void ReportProblem(const std::string& where, const std::string& what, int systemError) {
    std::string message = Printable(where) + ": " + what;
    if (systemError != 0) message += std::string(": ") + std::strerror(systemError);
    ReportError(message);
}
