#pragma once

// Catalogues the benchmarks read, made once per run in a folder that lasts
// as long as the run.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "catalogue/audiolist.h"
#include "catalogue/datafile.h"
#include "support/testfiles.h"

namespace qnlv::bench {

inline const test::TempDir& benchDir()
{
    static test::TempDir dir;
    return dir;
}

// A catalogue of sample entries on two discs; with someChecked, every third
// entry comes in checked, as the viewer's totals then have work to do.
inline std::filesystem::path catalogueFile(int entries, bool someChecked = false)
{
    static std::map<std::pair<int, bool>, std::filesystem::path> made;
    auto& path = made[{entries, someChecked}];
    if (!path.empty()) return path;
    path = benchDir() / ("bench-" + std::to_string(entries) + (someChecked ? "-checked" : "") +
                         ".m3d");
    TMPEGAudioList list;
    for (int i = 0; i < entries; ++i) {
        TMPEGAudioRecord r = test::sampleRecord(i, i % 7 ? "CD1" : "CD2");
        if (someChecked) r.Selection = i % 3 == 0 ? 1 : 0;
        list.Add(r);
    }
    if (list.WriteDatafile(path, false, false, false, false, test::kViewerAppId, 1, 0,
                           makeOwnerBlock({})) != 0)
        std::abort();
    return path;
}

} // namespace qnlv::bench
