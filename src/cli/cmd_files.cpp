// kind and locate: registered here once written.
#include "cli.h"

namespace qnlv::cli {

void registerFileCommands() {}

} // namespace qnlv::cli
