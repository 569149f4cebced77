/*
 * Adapts Qt widgets to the component library's events and paints the panel by hand. Clicks are
 * passed on to the OnClick callbacks, while the panel's setters only store a value and ask for a
 * repaint, which paintEvent does later from the stored state. Drawing through GetDC goes into an
 * image the panel keeps between paints; ReleaseDC asks for the repaint that shows it, so the two
 * calls belong in pairs.
 */
#include "stdctrls.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>

namespace {

// The desktop's style with the check and option marks at 13 pixels, the size the check
// boxes and option buttons of the layouts (13 pixels high) were made for; a larger mark
// would be cut at their bottom.
class MarkStyle : public QProxyStyle {
public:
    MarkStyle() : QProxyStyle(QApplication::style()->name()) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight: return kMarkPixels;
            default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

private:
    static constexpr int kMarkPixels = 13;
};

QStyle* ComponentMarkStyle() {
    // Made with the first check box or option button, from the application style of that moment,
    // and shared by the later ones. setStyle takes no ownership, so the object is deliberately
    // kept for the life of the process.
    static MarkStyle* const style = new MarkStyle;
    return style;
}

}  // namespace

TButton::TButton(QWidget* parent) : TControlOf<QPushButton>(parent) {
    // In a dialog, Qt would otherwise let Enter press whichever button has the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Fire(OnClick, this); });
}

TCheckBox::TCheckBox(QWidget* parent) : TCheckControlOf<QCheckBox>(parent) {
    setStyle(ComponentMarkStyle());
    connect(this, &QCheckBox::clicked, this, [this] { Fire(OnClick, this); });
}

TRadioButton::TRadioButton(QWidget* parent) : TCheckControlOf<QRadioButton>(parent) {
    setStyle(ComponentMarkStyle());
    setFocusPolicy(Qt::ClickFocus);
    // Listens to toggled, not clicked: a button that loses the choice to a neighbour gets no
    // click, yet must leave the Tab order.
    connect(this, &QRadioButton::toggled, this,
            [this](bool checked) { setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); });
}

TPanel::TPanel(QWidget* parent) : TControlOf<QWidget>(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

void TPanel::SetCaption(const std::string& caption) {
    caption_ = caption;
    update();
}
void TPanel::SetBevelInner(TPanelBevel bevel) {
    bevelInner_ = bevel;
    update();
}
void TPanel::SetBevelOuter(TPanelBevel bevel) {
    bevelOuter_ = bevel;
    update();
}
void TPanel::SetBevelWidth(int width) {
    bevelWidth_ = width;
    update();
}
void TPanel::SetBorderWidth(int width) {
    borderWidth_ = width;
    update();
}

namespace {

// Draws a bevel of the given width just inside the rectangle and shrinks the rectangle by
// it: lowered means shadow on the top and left, light on the bottom and right.
void DrawBevel(QPainter& painter, QRect& rect, TPanelBevel bevel, int width, const QPalette& palette) {
    if (bevel == bvNone) return;
    QColor topLeft = bevel == bvLowered ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    QColor bottomRight = bevel == bvLowered ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    // Each pass draws a one-pixel frame and moves inward, so width 2 turns 100 x 50 into 96 x 46.
    // It stops early once a side is down to one pixel.
    for (int i = 0; i < width && rect.width() > 1 && rect.height() > 1; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.setPen(bottomRight);
        // Drawn second, so the bottom-left and top-right corner pixels take this colour.
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.drawLine(rect.topRight(), rect.bottomRight());
        rect.adjust(1, 1, -1, -1);
    }
}

}  // namespace

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect rect = this->rect();
    DrawBevel(painter, rect, bevelOuter_, bevelWidth_, palette());
    rect.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    DrawBevel(painter, rect, bevelInner_, bevelWidth_, palette());
    if (!caption_.empty()) {
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect, Qt::AlignCenter, QString::fromStdString(caption_));
    }
    // Comes last, so drawn pixels cover the bevels and the caption too.
    if (!drawn_.isNull()) painter.drawImage(QPointF(0, 0), drawn_);
}

HDC TPanel::GetDC() {
    if (drawn_.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels: a 100 x 50 panel at ratio 1.5 gets a 150 x 75 image, still
        // addressed in panel coordinates by a painter.
        drawn_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        drawn_.setDevicePixelRatio(ratio);
        drawn_.fill(Qt::transparent);
    }
    dc_.emplace(&drawn_);
    dc_->Open();
    return &*dc_;
}

void TPanel::ReleaseDC(HDC dc) {
    // A null handle, or one that is not the open context, changes nothing.
    if (!dc_ || dc != &*dc_) return;
    dc_.reset();
    update();
}

void TPanel::resizeEvent(QResizeEvent* event) {
    // A window whose size changes paints itself afresh: what was drawn on it is gone.
    QWidget::resizeEvent(event);
    // An open context holds a pointer to this image, so it is not replaced under it.
    if (!dc_) drawn_ = QImage();
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    Fire(OnDblClick, this);
}

TProgressBar::TProgressBar(QWidget* parent) : TRangeControlOf<QProgressBar>(parent) {
    setTextVisible(false);
    setRange(0, 100);
}

void TLabel::SetFont(int heightPixels, bool bold, TColor colour) {
    QFont f = font();
    f.setPixelSize(heightPixels);
    f.setBold(bold);
    setFont(f);
    QPalette p = palette();
    // fromRgb ignores the alpha byte, so the text is opaque whatever the colour holds there.
    p.setColor(QPalette::WindowText, QColor::fromRgb(colour));
    setPalette(p);
}
