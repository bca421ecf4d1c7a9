/*
 * Checks that TDropFileSource turns its Files list into drag-and-drop data. Each path becomes a
 * local-file URL in the same order and is offered as text/uri-list. Paths with spaces, '#' and
 * accents read back unchanged, and an empty list gives no URLs.
 */
#include <QMimeData>
#include <QtTest>

#include "commands/dragcommand.h"

using namespace qnlv;

class TestDropSource : public QObject {
    Q_OBJECT

private slots:
    void filesTravelAsLocalFileUrlsInOrder()
    {
        TDropFileSource source;
        source.Files = {QStringLiteral("/media/CD B/b 1.mp3"), QStringLiteral("/tmp/Café #2.mp3")};
        const auto data = source.MimeData();
        QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(source.Files[0]),
                                            QUrl::fromLocalFile(source.Files[1])}));
        QVERIFY(data->hasFormat(QStringLiteral("text/uri-list")));
        QCOMPARE(data->urls().at(1).toLocalFile(), source.Files[1]);
    }

    void anEmptyListOffersNoFiles()
    {
        const auto data = TDropFileSource().MimeData();
        QVERIFY(data->urls().isEmpty());
    }
};

QTEST_MAIN(TestDropSource)
#include "test_dropsrc.moc"
