#pragma once

// Runs a qnlv-cli command in-process and keeps what it printed.

#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace qnlv::test {

struct CliRun {
    int code;
    std::string out, err;
};

inline CliRun runCli(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = qnlv::cli::runCli(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace qnlv::test
