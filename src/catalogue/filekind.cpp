/*
 * Forwards file-kind detection of a path or an open byte source to the namespace functions, with
 * the list's ScanLimit.
 */
#include "audio/filekind.h"

#include "audiolist.h"

namespace qnlv {

int TMPEGAudioList::DetectFileKind(const std::filesystem::path& fileName, TFileKindDetail* detail)
{
    return qnlv::DetectFileKind(fileName, ScanLimit, detail);
}

int TMPEGAudioList::DetectFileKind(TByteSource& source, std::string_view name)
{
    return qnlv::DetectFileKind(source, name, ScanLimit);
}

} // namespace qnlv
