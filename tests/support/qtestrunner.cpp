// main() of a folder's Qt Test program: `PROGRAM TEST [Qt Test options]` runs
// the test of file TEST.cpp as if TEST were a program of its own, TEST being
// its argv[0] (and so the application's name).
#include <cstdio>
#include <map>
#include <string>

#include "support/qtestregistry.h"

namespace {

std::map<std::string, qnlvtest::QtTestMain>& registry()
{
    static std::map<std::string, qnlvtest::QtTestMain> tests;
    return tests;
}

} // namespace

bool qnlvtest::registerQtTest(const char* sourceFile, QtTestMain run)
{
    std::string name = sourceFile;
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
    return registry().emplace(name, run).second;
}

int main(int argc, char* argv[])
{
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s TEST [Qt Test options]; TEST is one of:\n", argv[0]);
        for (const auto& test : registry()) std::fprintf(stderr, "  %s\n", test.first.c_str());
        return 2;
    }
    return found->second(argc - 1, argv + 1);
}
