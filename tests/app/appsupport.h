#pragma once

// What the window tests share: a prompter that records every message and
// answers every dialog, catalogue files built byte by byte, and a window
// opened on one.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/datafile.h"
#include "dialogs/prompter.h"
#include "support/testfiles.h"
#include "window/cataloguewindow.h"

namespace qnlv::test {

class TTestPrompter : public TPrompter {
public:
    struct Message {
        QString text;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
    };
    QList<Message> messages;
    int dialogsRun = 0;
    // Answers a dialog; without one every dialog is cancelled.
    std::function<int(QDialog&)> onDialog;

    // Answers for the next messages, in order; once they run out, OK or Yes.
    std::deque<TMsgDlgBtn> answers;
    // Called with each message before it is answered.
    std::function<void(const Message&)> onMessage;

    TMsgDlgBtn message(QWidget*, const QString& text, TMsgDlgType type,
                       TMsgDlgButtons buttons) override
    {
        messages.append({text, type, buttons});
        if (onMessage) onMessage(messages.back());
        if (!answers.empty()) {
            const TMsgDlgBtn answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons.testFlag(mbOK) ? mbOK : mbYes;
    }
    int run(QDialog& dialog) override
    {
        ++dialogsRun;
        return onDialog ? onDialog(dialog) : QDialog::Rejected;
    }
};

struct TEntry {
    std::int32_t length;
    std::uint16_t duration;
    std::uint16_t selection = 0;
};

inline TMPEGAudioRecord entryRecord(int n, const TEntry& e)
{
    TMPEGAudioRecord r = sampleRecord(n, n % 2 ? "CD2" : "CD1");
    r.FileLength = e.length;
    r.Duration = e.duration;
    r.Selection = e.selection;
    return r;
}

// A current datafile of the given kind with the contact data its kind carries.
inline void writeCatalogue(const QString& path, std::uint8_t kind,
                           const std::vector<TMPEGAudioRecord>& records,
                           const TContactData& contact = {}, std::string_view appId = kViewerAppId)
{
    Bytes block;
    if (kind == hkCatalogue) block = makeOwnerBlock(contact);
    if (kind == hkOrderForm) block = makeOrderFormBlock(contact);
    Bytes bytes = datafileHeader(258, appId, kind, block);
    for (const auto& r : records) {
        const Bytes b = recordBytes(r);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    writeAll(QFile::encodeName(path).toStdString(), bytes);
}

inline std::vector<TMPEGAudioRecord> records(const std::vector<TEntry>& entries)
{
    std::vector<TMPEGAudioRecord> out;
    for (std::size_t i = 0; i < entries.size(); ++i)
        out.push_back(entryRecord(static_cast<int>(i), entries[i]));
    return out;
}

// A window on the catalogue at path, with its program and settings folders
// in root, shown and activated as a user's start leaves it. It follows the
// volumes only as volumeChanges says they changed.
inline std::unique_ptr<Tcatfrm>
openWindow(const QTemporaryDir& root, const QString& path, std::shared_ptr<TPrompter> prompter,
           std::shared_ptr<platform::TVolumeChangeSource> volumeChanges = {})
{
    const QString program = root.filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QDir().mkpath(program);
    TViewerStart s;
    s.arguments = {QStringLiteral("qnlv"), path};
    s.programFolder = program;
    s.configFolder = root.filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    s.prompter = std::move(prompter);
    s.volumeChanges = std::move(volumeChanges);
    auto window = std::make_unique<Tcatfrm>(std::move(s));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitFor([&] { return window->firstActivationDone(); }, 5000))
        qWarning("the window was never activated");
    return window;
}

} // namespace qnlv::test
