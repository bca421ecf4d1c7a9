/*
 * Runs argument lists through readViewerCommandLine, one row at a time, and checks which action it
 * picks and what problem text it gives. The rows cover its own options, Qt options with or without
 * values that it must pass over, names after -- or a lone hyphen, and unknown options that turn
 * the action into Usage.
 */
#include <QTest>

#include "commandline.h"

using namespace qnlv;
using TAction = TViewerCommandLine::TAction;

// Lets TAction be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TAction)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void readsOursAndPassesOverQts_data();
    void readsOursAndPassesOverQts();
};

void TestCommandLine::readsOursAndPassesOverQts_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<TAction>("action");
    QTest::addColumn<QString>("problem");
    const auto row = [](const char* name, QStringList args, TAction action,
                        const char* problem = "") {
        QTest::newRow(name) << args << action << QString::fromUtf8(problem);
    };
    row("nothing", {}, TAction::Run);
    row("catalogue and CD mode", {"walk.m3d", "/cdrom"}, TAction::Run);
    row("version", {"--version"}, TAction::Version);
    row("version after a Qt option", {"-platform", "offscreen", "--version"}, TAction::Version);
    row("version after a Qt option with =", {"--platform=offscreen", "--version"},
        TAction::Version);
    row("help", {"-h"}, TAction::Help);
    row("unknown", {"--bogus"}, TAction::Usage, "unknown option --bogus");
    row("unknown after a catalogue", {"walk.m3d", "-x"}, TAction::Usage, "unknown option -x");
    // -style takes a value, so -fusion is read as that value and not as an unknown option.
    row("a Qt option's value is no option", {"-style", "-fusion", "walk.m3d"}, TAction::Run);
    row("Qt flags", {"-reverse", "--nograb", "walk.m3d"}, TAction::Run);
    row("a flag with a value is unknown", {"-reverse=1"}, TAction::Usage,
        "unknown option -reverse=1");
    row("after --, a name", {"--", "-walk.m3d"}, TAction::Run);
    row("after --, even --version", {"--", "--version"}, TAction::Run);
    row("a lone hyphen is a name", {"-"}, TAction::Run);
}

void TestCommandLine::readsOursAndPassesOverQts()
{
    QFETCH(QStringList, args);
    QFETCH(TAction, action);
    QFETCH(QString, problem);
    // argv[0] is the program name, so the arguments under test begin at index one, as in a real
    // argv.
    std::vector<std::string> argv{"qnlv"};
    for (const QString& a : args) argv.push_back(a.toStdString());
    const TViewerCommandLine line = readViewerCommandLine(argv);
    QCOMPARE(line.action, action);
    QCOMPARE(QString::fromStdString(line.problem), problem);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
