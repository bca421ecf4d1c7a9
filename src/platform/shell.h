#pragma once

#include <functional>

#include <QString>

namespace qnlv::platform {

// Hands a file to the application the user's desktop opens it with, as
// "open" does on the desktop. False when the system has nothing to hand it
// to; what Qt would print about that stays unprinted, since the caller tells
// the user itself. True says only that the request went out: whether a
// program then takes the file is not known here.
//
// Where the desktop's own opener (xdg-open) does the work, its answer is
// awaited without blocking: when it soon says that no application takes
// the file, noApplication runs on this thread's event loop.
bool openWithUserApplication(const QString& path, std::function<void()> noApplication = {});

// Runs opener with the path and, when it ends with a failure within
// answerMs, calls noApplication. False when the opener cannot be started.
// The opener may run as long as the application it starts (a desktop
// without a session of its own waits for the player); it is left to run.
bool openWithOpener(const QString& opener, const QString& path, std::function<void()> noApplication,
                    int answerMs);

// $XDG_CACHE_HOME/quenlor/ (by default ~/.cache/quenlor/), with its final "/".
QString userCacheFolder();

// The playlist of Play checked, "$temp$.m3u", in cacheFolder, which is made
// (or kept) a folder only its user may enter, so that no one else can put a
// file or a link where the playlist goes. Empty when the folder cannot be
// made so: it is someone else's, or not a folder.
QString temporaryPlaylistFile(const QString& cacheFolder);

} // namespace qnlv::platform
