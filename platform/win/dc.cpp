/*
 * Starts a context's painter when it is first asked for and ends it on closing; also frees
 * palettes.
 */
#include "dc.h"

#include <QPaintDevice>

void DeviceContext::Close() {
    painter_.reset();
    open_ = false;
}

QPainter* DeviceContext::Painter() {
    if (!open_) return nullptr;
    if (!painter_) {
        painter_.emplace();
        if (!painter_->begin(device_)) {
            // Dropped so that the next call tries to begin again.
            painter_.reset();
            return nullptr;
        }
    }
    return &*painter_;
}

qreal DeviceContext::PixelRatio() const { return device_->devicePixelRatioF(); }

bool DeleteObject(HPALETTE palette) {
    delete palette;
    return palette != nullptr;
}
