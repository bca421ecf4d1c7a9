#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "catalogue/presentfiles.h"

namespace qnlv {

class TMPEGAudio;
class Tcatfrm;

// Finds the entries' files and writes the playlist for this computer beside
// the window, which stays painted; a progress window with Cancel shows once
// the work has taken long enough to be worth one. The entries and every
// label they may need are taken before the work starts, so the search reads
// nothing the window may change. source: what the progress window says the
// entries are. The entries' texts are read in the catalogue's encoding.
TPresentPlaylist writeHerePlaylist(Tcatfrm& window, const std::vector<const TMPEGAudio*>& entries,
                                   const QString& playlist, const std::filesystem::path& folder,
                                   const QString& source, TPresentPlaylistOptions options = {});

// Which discs to insert for the entries left out of a playlist, and how many
// files are missing where their disc is.
QString leftOutText(const TPresentPlaylist& found);

} // namespace qnlv
