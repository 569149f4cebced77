// Device contexts: where the system's drawing goes. A context wraps a Qt paint device (a
// window, an image, a printer) and the painter that draws on it while the context is open.
// A window's context is open only while the window handles its paint event (the form opens
// it around its paint handler); a context on an image or a printer may stay open.
#pragma once
#include <QPainter>
#include <optional>
#include <vector>

#include "platform/win/windows.h"
#include "platform/win/wintypes.h"

class QPaintDevice;
class QWidget;

using HWND = QWidget*;

class DeviceContext {
public:
    explicit DeviceContext(QPaintDevice* device) : device_(device) {}
    virtual ~DeviceContext() { Close(); }
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    QPaintDevice* Device() const { return device_; }
    bool IsOpen() const { return open_; }
    void Open() { open_ = true; }
    // Ends painting: what was drawn is on the device.
    void Close();
    // The painter on the device, begun on first use; nullptr while the context is closed or
    // the device refuses painting.
    QPainter* Painter();
    // Device pixels per unit of the device's coordinates (the screen's scale factor).
    qreal PixelRatio() const;

private:
    QPaintDevice* device_;
    bool open_ = false;
    std::optional<QPainter> painter_;
};

// A logical palette: the colours a picture needs on a display with a colour table. This
// display is true colour, so painting hands back none; a caller still deletes what it got.
struct LogicalPalette {
    std::vector<RGBQUAD> entries;
};
using HPALETTE = LogicalPalette*;
bool DeleteObject(HPALETTE palette);
