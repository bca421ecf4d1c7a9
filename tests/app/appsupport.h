#pragma once

// What the window tests share: a prompter that records every message and
// answers every dialog, catalogue files built byte by byte, and a window
// opened on one.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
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

// Holds a window's reading of a catalogue after one entry until the test
// lets it go on, or the window stops the reading.
class TReadGate {
public:
    explicit TReadGate(int holdAfter) : m_holdAfter(holdAfter) {}
    void pace(int read, std::stop_token stop)
    {
        if (read != m_holdAfter) return;
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.wait(lock, stop, [this] { return m_open; });
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool reached()
    {
        const std::lock_guard lock(m_mutex);
        return m_reached;
    }
    // For TViewerStart::readerPace; the gate must outlive the window.
    std::function<void(int, std::stop_token)> pacer()
    {
        return [this](int read, std::stop_token stop) { pace(read, std::move(stop)); };
    }

private:
    const int m_holdAfter;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    bool m_reached = false;
};

// Waits until the catalogue the window is reading is all there, and the
// window has laid itself out for its last rows and totals.
inline bool waitForLoad(const Tcatfrm& window)
{
    if (!window.isLoading()) return true;
    if (!QTest::qWaitFor([&] { return !window.isLoading(); }, 30000)) return false;
    // New totals widen the labels, the labels the window: a few rounds.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

// A window on the catalogue at path, with its program and settings folders
// in root, shown and activated as a user's start leaves it, its catalogue
// read whole. It follows the volumes only as volumeChanges says they
// changed. With a readerPace the reading is left to it, and may still be
// going on.
inline std::unique_ptr<Tcatfrm>
openWindow(const QTemporaryDir& root, const QString& path, std::shared_ptr<TPrompter> prompter,
           std::shared_ptr<platform::TVolumeChangeSource> volumeChanges = {},
           std::function<void(int, std::stop_token)> readerPace = {},
           std::function<void(const std::atomic<bool>&)> exportPace = {})
{
    const bool paced = static_cast<bool>(readerPace);
    const QString program = root.filePath(QStringLiteral("quenlor")) + QLatin1Char('/');
    QDir().mkpath(program);
    TViewerStart s;
    s.arguments = {QStringLiteral("qnlv"), path};
    s.programFolder = program;
    s.configFolder = root.filePath(QStringLiteral("config/quenlor")) + QLatin1Char('/');
    s.prompter = std::move(prompter);
    s.volumeChanges = std::move(volumeChanges);
    s.readerPace = std::move(readerPace);
    s.exportPace = std::move(exportPace);
    auto window = std::make_unique<Tcatfrm>(std::move(s));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitFor([&] { return window->firstActivationDone(); }, 5000))
        qWarning("the window was never activated");
    if (!paced && !waitForLoad(*window)) qWarning("the catalogue was never read whole");
    return window;
}

} // namespace qnlv::test
