/*
 * Shows program messages as Qt message boxes. The message type picks the icon and caption, and the
 * requested flags pick which buttons appear and in what order. The button clicked is mapped back
 * to its flag. run only executes a dialog modally; tests replace both through TPrompter.
 */
#include "dialogs/prompter.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qnlv {
namespace {

struct ButtonText {
    TMsgDlgBtn button;
    const char* text;
};

// The table order is the order shown. Every caption has an & shortcut except OK and Cancel.
constexpr ButtonText kButtons[] = {
    {mbYes, "&Yes"},     {mbNo, "&No"},         {mbOK, "OK"},    {mbCancel, "Cancel"},
    {mbRetry, "&Retry"}, {mbIgnore, "&Ignore"}, {mbAll, "&All"},
};

const char* captionOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return "Warning";
    case TMsgDlgType::mtError:
        return "Error";
    case TMsgDlgType::mtInformation:
        return "Information";
    }
    // No listed type reaches this line; it keeps the function returning a value.
    return "";
}

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

} // namespace

TMsgDlgBtn TMessageBoxPrompter::message(QWidget* parent, const QString& text, TMsgDlgType type,
                                        TMsgDlgButtons buttons)
{
    QString shown = text;
    // "\r\n" breaks become plain newlines, so the box shows no stray carriage returns.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(iconOf(type), QString::fromLatin1(captionOf(type)), shown,
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QHash<QAbstractButton*, TMsgDlgBtn> answers;
    QHash<TMsgDlgBtn, QPushButton*> byKind;
    for (const auto& b : kButtons) {
        if (!buttons.testFlag(b.button)) continue;
        // One role for all keeps the buttons in the program's own order.
        QPushButton* button = box.addButton(QString::fromLatin1(b.text), QMessageBox::ActionRole);
        answers.insert(button, b.button);
        byKind.insert(b.button, button);
    }
    // The first present flag of OK, Yes and Retry becomes the default button, so Enter picks it.
    for (const TMsgDlgBtn b : {mbOK, mbYes, mbRetry})
        if (byKind.contains(b)) {
            box.setDefaultButton(byKind.value(b));
            break;
        }
    for (const TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
        if (byKind.contains(b)) {
            box.setEscapeButton(byKind.value(b));
            break;
        }
    box.exec();
    // A click on a listed button returns its flag. Otherwise the fallback follows the escape
    // order: Cancel, else No, else OK.
    const auto answer = answers.find(box.clickedButton());
    if (answer != answers.end()) return *answer;
    return byKind.contains(mbCancel) ? mbCancel : byKind.contains(mbNo) ? mbNo : mbOK;
}

int TMessageBoxPrompter::run(QDialog& dialog)
{
    return dialog.exec();
}

} // namespace qnlv
