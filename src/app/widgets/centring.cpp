/*
 * Centres the window's whole frame on its screen's available area, else the primary screen's; with
 * neither it stays put.
 */
#include "widgets/centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qnlv {

void centreOnScreen(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace qnlv
