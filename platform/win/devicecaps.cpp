/*
 * Answers only BITSPIXEL, from the primary screen; other indexes give 0.
 */
#include "devicecaps.h"

#include <QGuiApplication>
#include <QScreen>

int GetDeviceCaps(HDC, int index) {
    if (index != BITSPIXEL) return 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}
