#pragma once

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

} // namespace qnlv
