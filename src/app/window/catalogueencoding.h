#pragma once

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <QFrame>
#include <QMenu>
#include <QObject>
#include <QString>

#include "audio/mpegaudio.h"
#include "catalogue/datafile.h"
#include "util/encodingguess.h"
#include "util/textencoding.h"
#include "window/backgroundwork.h"

class QActionGroup;
class QLabel;
class QPushButton;

namespace qnlv {

class TBINIFile;
class TPrompter;

// "Windows-1251 (Cyrillic)": how the user is shown an encoding.
QString encodingCaption(TTextEncoding encoding);

// Where the choice for one catalogue is kept in the settings file: a section
// of its own, keyed by the catalogue's absolute path. Keys there match
// without regard to letter case and may hold no line break, so the path's
// UTF-8 bytes are written as lowercase hexadecimal digits.
inline constexpr char kEncodingsSection[] = "Encodings";
// The remembered value that says the offer was declined.
inline constexpr char kOfferDeclined[] = "declined";
std::string encodingSettingKey(const QString& absolutePath);

// The record texts a guess reads: title, artist, album and comment of the
// entries, from the first on, until the guess has all it looks at. A
// catalogue of plain ASCII texts is walked whole, which over a million
// entries takes as long as reading them: it runs on a thread of its own.
// Stopped, it answers what it has.
std::vector<std::string_view> guessTexts(std::span<const TMPEGAudio* const> items,
                                         std::stop_token stop = {});

// The one-line offer above the list to show the catalogue in the encoding
// its texts read best in.
class TEncodingOffer : public QFrame {
    Q_OBJECT
public:
    explicit TEncodingOffer(QWidget* parent);

    QLabel* lblEncodingOffer;
    QPushButton* btnEncodingAccept;
    QPushButton* btnEncodingDecline;

    void offer(TTextEncoding encoding);
    TTextEncoding offered() const { return m_offered; }

signals:
    void accepted(TTextEncoding encoding);
    void declined();

private:
    TTextEncoding m_offered;
};

// "Text encoding" in the list's context menu: every encoding, the one the
// catalogue is shown in checked.
class TEncodingMenu : public QMenu {
    Q_OBJECT
public:
    explicit TEncodingMenu(QWidget* parent);

    void showCurrent(TTextEncoding encoding);
    // The entry for an encoding, for whoever drives the menu.
    QAction* entry(TTextEncoding encoding) const;

signals:
    void chosen(TTextEncoding encoding);

private:
    QActionGroup* m_group;
};

// The encoding of the open catalogue and how it was decided: its mark, else
// the user's choice for that file, else the Encoding setting. The window
// never switches by itself; it offers a better reading once per catalogue.
class TCatalogueEncoding : public QObject {
    Q_OBJECT
public:
    TCatalogueEncoding(TPrompter& prompter, QWidget* window);

    TEncodingOffer* offerBar() const { return m_offer; }
    TEncodingMenu* menu() const { return m_menu; }
    TTextEncoding current() const { return m_current; }
    // The encoding the user's Encoding setting names; Windows-1252 when it
    // names none.
    TTextEncoding userEncoding() const { return m_user; }

    // Reads the user's Encoding setting; choices are remembered in settings.
    void readSettings(TBINIFile& settings);
    // Decides the encoding of a catalogue just read from path: its mark,
    // else the user's choice for that file, else the setting. changed
    // follows when it differs from the one before.
    void catalogueRead(const QString& path, const TDatafileHeader& header);
    // Once the catalogue is on show: says what was wrong with the setting,
    // and, where the file says nothing and the user has not chosen, guesses
    // on a thread of its own whether another encoding reads better, which
    // the offer then shows. The entries must stay until catalogueClosed or
    // stopGuess.
    void catalogueShown(std::span<const TMPEGAudio* const> items);
    bool isGuessing() const { return m_guess.isRunning(); }
    // Stops the guess, which then offers nothing: the entries may change.
    void stopGuess() { m_guess.cancel(); }
    // No catalogue: the offer goes, the encoding stays for the next one.
    void catalogueClosed();
    // The user's choice for the open catalogue, shown at once and remembered.
    void choose(TTextEncoding encoding);

signals:
    void changed(TTextEncoding encoding);

private:
    void setCurrent(TTextEncoding encoding);
    void remember(const std::string& value);
    void decline();

    TPrompter& m_prompter;
    QWidget* m_window;
    TEncodingOffer* m_offer;
    TEncodingMenu* m_menu;
    TBINIFile* m_settings = nullptr;
    TTextEncoding m_current;
    TTextEncoding m_user;
    // Why the Encoding setting was not understood; said once, at the first
    // catalogue that needs it.
    QString m_settingProblem;
    QString m_path;
    // Neither the file nor the user has chosen: the guess may offer.
    bool m_mayOffer = false;
    bool m_settingUsed = false;
    TBackgroundWork m_guess;
};

} // namespace qnlv
