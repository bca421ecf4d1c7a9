#pragma once

#include <QFlags>
#include <QString>

class QDialog;
class QWidget;

namespace qnlv {

enum class TMsgDlgType { mtWarning, mtError, mtInformation };

// The buttons a message box may offer, in the order it shows them.
enum TMsgDlgBtn {
    mbYes = 0x01,
    mbNo = 0x02,
    mbOK = 0x04,
    mbCancel = 0x08,
    mbRetry = 0x10,
    mbIgnore = 0x20,
    mbAll = 0x40,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Everything the windows ask the user goes through here: the program's
// message boxes and every modal dialog. Tests put in their own answers, so
// no box is ever left waiting for a click.
class TPrompter {
public:
    virtual ~TPrompter() = default;

    // Shows text ("\r\n" is a line break) and returns the button chosen.
    virtual TMsgDlgBtn message(QWidget* parent, const QString& text, TMsgDlgType type,
                               TMsgDlgButtons buttons) = 0;
    // Runs a modal dialog and returns its result code.
    virtual int run(QDialog& dialog) = 0;
};

// The real thing: Qt message boxes whose default button is OK, else Yes,
// else Retry, and whose Escape answers Cancel, else No, else OK.
class TMessageBoxPrompter : public TPrompter {
public:
    TMsgDlgBtn message(QWidget* parent, const QString& text, TMsgDlgType type,
                       TMsgDlgButtons buttons) override;
    int run(QDialog& dialog) override;
};

} // namespace qnlv
