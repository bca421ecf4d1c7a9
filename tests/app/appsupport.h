#pragma once

// What the window tests share: a prompter that records every message and
// answers every dialog, and catalogue files built byte by byte.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QFile>
#include <QList>
#include <QString>

#include "catalogue/datafile.h"
#include "prompt.h"
#include "support/testfiles.h"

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

} // namespace qnlv::test
