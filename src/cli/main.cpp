/*
 * Installs the platform's volume provider, then runs the command line on the arguments after the
 * program name, with the standard streams and whether stdout is a terminal, and exits with
 * runCli's result.
 */
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli.h"
#include "platform/volumes.h"

int main(int argc, char** argv)
{
    qnlv::platform::installVolumeProvider();
    std::vector<std::string> args(argv + 1, argv + argc);
    return qnlv::cli::runCli(args, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
