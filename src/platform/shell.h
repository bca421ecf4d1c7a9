#pragma once

#include <QString>

namespace qnlv::platform {

// Hands a file to the application the user's desktop opens it with, as
// "open" does on the desktop. False when the system has nothing to hand it
// to; what Qt would print about that stays unprinted, since the caller tells
// the user itself. True says only that the request went out: whether a
// program then takes the file is not known here.
bool openWithUserApplication(const QString& path);

// $XDG_CACHE_HOME/quenlor/ (by default ~/.cache/quenlor/), with its final "/".
QString userCacheFolder();

// The playlist of Play checked, "$temp$.m3u": beside the program where the
// program keeps its own files, otherwise in the user's cache folder, which
// is created when it is chosen.
QString temporaryPlaylistFile(const QString& programFolder, const QString& cacheFolder);

} // namespace qnlv::platform
