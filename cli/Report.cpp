// The program's name is written here only.
#include "Report.h"


#include "Console.h"
#include "text/Printable.h"

void ReportError(const std::string& message) { Write(Stream::Err, "marrowgate-import: " + message + "\n"); }

void ReportProblem(const std::string& where, const std::string& what, int systemError) {
    ReportError(ProblemLine(where, what, systemError));
}
