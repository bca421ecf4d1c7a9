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

// The playlist of Play checked, "$temp$.m3u", in cacheFolder, which is made
// (or kept) a folder only its user may enter, so that no one else can put a
// file or a link where the playlist goes. Empty when the folder cannot be
// made so: it is someone else's, or not a folder.
QString temporaryPlaylistFile(const QString& cacheFolder);

} // namespace qnlv::platform
