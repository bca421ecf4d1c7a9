// scan: registered here once written.
#include "cli.h"

namespace qnlv::cli {

void registerScanCommands() {}

} // namespace qnlv::cli
