// expand and macros: registered here once written.
#include "cli.h"

namespace qnlv::cli {

void registerMacroCommands() {}

} // namespace qnlv::cli
