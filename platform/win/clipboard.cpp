/*
 * Carries the open, empty, set and close calls over to QClipboard, with one flag for the whole
 * process as the open state.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
bool g_open = false;
}  // namespace

bool OpenClipboard(HWND) {
    // A second open fails until CloseClipboard, even for the same window.
    if (g_open || !QGuiApplication::clipboard()) return false;
    g_open = true;
    return true;
}

bool EmptyClipboard() {
    if (!g_open) return false;
    QGuiApplication::clipboard()->clear();
    return true;
}

bool SetClipboardData(unsigned format, HBITMAP bitmap) {
    if (!g_open || format != CF_BITMAP || !bitmap || bitmap->isNull()) return false;
    const QImage copy = bitmap->copy();  // the picture may change or go; the copy stays
    if (copy.isNull()) return false;
    QGuiApplication::clipboard()->setImage(copy);
    return true;
}

bool CloseClipboard() {
    if (!g_open) return false;
    // SetClipboardData has already handed the image over; closing only lets the next open succeed.
    g_open = false;
    return true;
}
