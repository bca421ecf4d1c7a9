// Systems without a mount table to follow: the volumes stay as first seen.
#include "volumewatch.h"

namespace qnlv::platform {

std::unique_ptr<TVolumeChangeSource> makeMountTableSource()
{
    return nullptr;
}

} // namespace qnlv::platform
