#pragma once

// Drives for tests: folders standing in for volume roots, with the type and
// label a test gives them.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/drives.h"

namespace qnlv::test {

class TFakeDrives final : public TDriveProvider {
public:
    struct Drive {
        std::filesystem::path root;
        int type;
        std::string label; // UTF-8, as a platform reports it
    };

    std::vector<Drive> drives;
    std::vector<std::filesystem::path> labelsRead;
    int rootsListed = 0; // each a look at the whole mount table on a real system

    std::vector<std::filesystem::path> DriveRoots() override
    {
        ++rootsListed;
        std::vector<std::filesystem::path> roots;
        for (const auto& d : drives) roots.push_back(d.root);
        return roots;
    }
    int DriveType(const std::filesystem::path& root) override
    {
        const Drive* d = find(root);
        return d ? d->type : dtNoRootDir;
    }
    std::string VolumeLabel(const std::filesystem::path& root) override
    {
        labelsRead.push_back(root);
        const Drive* d = find(root);
        return d ? d->label : std::string();
    }

private:
    const Drive* find(const std::filesystem::path& root) const
    {
        const auto it = std::find_if(drives.begin(), drives.end(),
                                     [&](const Drive& d) { return d.root == root; });
        return it == drives.end() ? nullptr : &*it;
    }
};

// Installs fake drives for one scope and puts back what was installed before.
class TScopedFakeDrives {
public:
    explicit TScopedFakeDrives(std::vector<TFakeDrives::Drive> drives = {})
        : m_fake(std::make_shared<TFakeDrives>())
    {
        m_fake->drives = std::move(drives);
        m_previous = SetDriveProvider(m_fake);
    }
    ~TScopedFakeDrives() { SetDriveProvider(m_previous); }
    TScopedFakeDrives(const TScopedFakeDrives&) = delete;
    TScopedFakeDrives& operator=(const TScopedFakeDrives&) = delete;

    TFakeDrives& fake() { return *m_fake; }

private:
    std::shared_ptr<TFakeDrives> m_fake;
    std::shared_ptr<TDriveProvider> m_previous;
};

} // namespace qnlv::test
