#pragma once

#include <string>
#include <vector>

namespace qnlv {

// What the viewer's command line asks for, read before any window exists so
// that the answers need no display.
struct TViewerCommandLine {
    enum class TAction { Run, Version, Help, Usage };
    TAction action = TAction::Run;
    std::string problem; // for Usage: the sentence that says what is wrong
};

// args: the program first, then the command line as given, Qt's own options
// included; those are passed over. "--" ends the options.
TViewerCommandLine readViewerCommandLine(const std::vector<std::string>& args);

// The usage text of --help, and after a usage error.
const char* viewerUsage();

} // namespace qnlv
