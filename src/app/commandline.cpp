/*
 * Reads the viewer's command line into one of four actions before any window exists, passing over
 * the options that Qt's application objects take for themselves. readViewerCommandLine walks the
 * arguments after the program name. It returns at once for a version or help request, skips Qt's
 * options and flags together with any separate value they carry, and records the first other
 * hyphenated argument as a usage problem. viewerUsage gives the text shown for help and after such
 * a problem.
 */
#include "commandline.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace qnlv {
namespace {

// The options Qt's application objects take out of the command line, with
// a value of their own after them, and without one.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue = {"platform",
                                                                  "platformpluginpath",
                                                                  "platformtheme",
                                                                  "plugin",
                                                                  "qwindowgeometry",
                                                                  "geometry",
                                                                  "qwindowtitle",
                                                                  "title",
                                                                  "qwindowicon",
                                                                  "icon",
                                                                  "display",
                                                                  "session",
                                                                  "style",
                                                                  "stylesheet",
                                                                  "name",
                                                                  "qmljsdebugger"};
// These match only without a value: "-sync=1" is not a Qt flag here and counts as an unknown
// option.
constexpr std::array<std::string_view, 7> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync",    "testability", "visual"};

// The array sizes are written out in the declarations above, so a new name needs its count raised
// or the list no longer compiles.
template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TViewerCommandLine readViewerCommandLine(const std::vector<std::string>& args)
{
    TViewerCommandLine line;
    // Starts at 1 to pass over the program name.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") break;
        // A lone "-" and anything without a leading hyphen, such as the catalogue or /CDROM, are
        // left for the caller to read.
        if (arg.size() < 2 || arg[0] != '-') continue;
        // Version and help return at once, so they win even over an unknown option met earlier.
        if (arg == "--version") return {TViewerCommandLine::TAction::Version, {}};
        if (arg == "--help" || arg == "-h") return {TViewerCommandLine::TAction::Help, {}};
        // Qt reads its options with one hyphen or two, a value after "=" or
        // as the next argument.
        std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        // For "--platform=xcb" the name is "platform" with its value attached; for "-platform xcb"
        // nothing is attached and the ++i below passes over "xcb". A value missing at the end
        // simply ends the loop.
        const std::size_t equals = name.find('=');
        const bool valueAttached = equals != std::string_view::npos;
        name = name.substr(0, equals);
        if (among(kQtOptionsWithValue, name)) {
            if (!valueAttached) ++i;
            continue;
        }
        if (among(kQtFlags, name) && !valueAttached) continue;
        // Only the first unknown option is named in problem; later ones leave it as it is.
        if (line.action == TViewerCommandLine::TAction::Run) {
            line.action = TViewerCommandLine::TAction::Usage;
            line.problem = "unknown option " + std::string(arg);
        }
    }
    return line;
}

const char* viewerUsage()
{
    return "Usage: qnlv [CATALOGUE [/CDROM]]\n"
           "       qnlv --help | --version\n\n"
           "Opens CATALOGUE, a catalogue of MP3 files (.m3d); /CDROM (any letter case)\n"
           "keeps the settings off the disc the program runs from. A catalogue whose name\n"
           "begins with \"-\" follows \"--\". See qnlv(1).\n";
}

} // namespace qnlv
