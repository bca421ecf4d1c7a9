#pragma once

class QString;

namespace qnlv {

class TMPEGAudio;
class Tcatfrm;

// Playing: one entry's file, or the checked entries as a playlist, handed to
// the user's own player.
class TPlayCommand {
public:
    explicit TPlayCommand(Tcatfrm& window) : m_window(window) {}

    // Its file as the catalogue stores it.
    void playEntry(const TMPEGAudio& entry);
    // The checked entries found on this computer; the focused one when none
    // is checked.
    void playChecked();

private:
    Tcatfrm& m_window;
};

// Hands the file to the user's application; when the system has none for
// it, now or by the opener's answer a moment later, the window says so in
// a warning with noApplicationText.
void openForUser(Tcatfrm& window, const QString& path, const QString& noApplicationText);

} // namespace qnlv
