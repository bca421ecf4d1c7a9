#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "audio/drives.h"

namespace qnlv::platform {

// The mounted volumes of this machine as the core's drives. The viewer and
// qnlv-cli call this once at start.
void installVolumeProvider();

// The provider itself, for a host that wants to hold it.
std::shared_ptr<TDriveProvider> makeVolumeProvider();

// How a mount maps to a drive type, or -1 for a pseudo file system, which is
// no drive. removable is the sysfs flag of the device's disk: 1, 0, or -1 when
// unknown.
int driveTypeOf(std::string_view fsType, std::string_view device, int removable);

// The sysfs "removable" flag of the disk a /dev device belongs to (a
// partition asks its disk); -1 when there is none.
int removableFlag(const std::string& device);

// The label libblkid reads from the device's superblock; empty when it
// cannot be read (no permission, no label, not a block device).
std::string probeLabel(const std::string& device);

} // namespace qnlv::platform
