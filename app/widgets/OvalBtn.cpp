#include "OvalBtn.h"

#include <algorithm>

#include <QPainter>

namespace velmora {

namespace {

// The outline stays inside the widget: half a pixel in, so that antialiased lines are not cut.
QRectF outline(const QRect& bounds)
{
    return QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace

TOvalButton::TOvalButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{ }

TOvalButton::TOvalButton(QWidget* parent)
    : QPushButton(parent)
{ }

void TOvalButton::setBevelWidth(int width)
{
    m_bevelWidth = std::max(0, width);
    update();
}

QSize TOvalButton::sizeHint() const
{
    // The caption needs room from the curved ends, about half the height on either side.
    const QFontMetrics metrics = fontMetrics();
    const int height = metrics.height() + 2 * m_bevelWidth + 8;
    return {metrics.horizontalAdvance(text()) + height + 2 * m_bevelWidth, height};
}

QSize TOvalButton::minimumSizeHint() const
{
    return sizeHint();
}

bool TOvalButton::hitButton(const QPoint& pos) const
{
    const QRectF area = outline(rect());
    if (area.width() <= 0 || area.height() <= 0) {
        return false;
    }
    const double dx = (pos.x() + 0.5 - area.center().x()) / (area.width() / 2);
    const double dy = (pos.y() + 0.5 - area.center().y()) / (area.height() / 2);
    return dx * dx + dy * dy <= 1.0;
}

void TOvalButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colours = palette();
    const bool sunken = isDown() || isChecked();

    // Face and outer rim; a default button gets the darker, heavier rim.
    const QRectF face = outline(rect());
    painter.setPen(QPen(colours.color(isDefault() ? QPalette::Shadow : QPalette::Dark),
                        isDefault() ? 1.5 : 1.0));
    painter.setBrush(colours.color(QPalette::Button));
    painter.drawEllipse(face);

    // The bevel: lit from the top left when raised, from the bottom right when pressed.
    if (m_bevelWidth > 0) {
        const double inset = 1.0 + m_bevelWidth / 2.0;
        const QRectF ring = face.adjusted(inset, inset, -inset, -inset);
        const QColor light = colours.color(QPalette::Light);
        const QColor dark = colours.color(QPalette::Mid);
        painter.setBrush(Qt::NoBrush);
        // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
        painter.setPen(QPen(sunken ? dark : light, m_bevelWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(ring, 45 * 16, 180 * 16);
        painter.setPen(QPen(sunken ? light : dark, m_bevelWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(ring, 225 * 16, 180 * 16);
    }

    // The caption, nudged down and right while pressed as if pushed into the face.
    QRect textArea = rect();
    if (sunken) {
        textArea.translate(1, 1);
    }
    painter.setPen(colours.color(QPalette::ButtonText));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        const double inset = 2.5 + m_bevelWidth;
        painter.setPen(QPen(colours.color(QPalette::ButtonText), 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(face.adjusted(inset, inset, -inset, -inset));
    }
}

} // namespace velmora
