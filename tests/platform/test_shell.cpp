#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/shell.h"

using namespace qnlv::platform;

TEST(TemporaryPlaylist, BesideAProgramInAFolderOfItsOwnElseInTheCache)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString own = tmp.filePath(QStringLiteral("quenlor"));
    const QString bin = tmp.filePath(QStringLiteral("usr/bin"));
    const QString cache = tmp.filePath(QStringLiteral("cache/quenlor"));
    QDir().mkpath(own);
    QDir().mkpath(bin);

    EXPECT_EQ(temporaryPlaylistFile(own, cache), own + QStringLiteral("/$temp$.m3u"));
    EXPECT_EQ(temporaryPlaylistFile(own + QStringLiteral("/"), cache),
              own + QStringLiteral("/$temp$.m3u"));
    EXPECT_FALSE(QDir(cache).exists());

    EXPECT_EQ(temporaryPlaylistFile(bin, cache), cache + QStringLiteral("/$temp$.m3u"));
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_EQ(temporaryPlaylistFile(tmp.filePath(QStringLiteral("gone")), cache),
              cache + QStringLiteral("/$temp$.m3u"));
}
