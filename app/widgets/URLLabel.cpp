#include "URLLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>

#include "platform/ShellOpen.h"

namespace velmora {

namespace {

// Only A to Z are folded: the prefixes are plain ASCII, and no other letter may turn into one.
QString asciiLower(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return lowered;
}

} // namespace

TURLLabel::TURLLabel(const QString& caption, QWidget* parent)
    : TURLLabel(parent)
{
    setText(caption);
}

TURLLabel::TURLLabel(QWidget* parent)
    : QLabel(parent)
{
    // An address may hold '<' or '&': it is shown as it is, never as markup.
    setTextFormat(Qt::PlainText);
    // Only the underline is set here; family and size still follow the parent's font.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, but a click does not take the focus from where the user left it.
    setFocusPolicy(Qt::TabFocus);
    setTextColour(Qt::black);
}

QString TURLLabel::address(const QString& caption, URLType type)
{
    const QString lowered = asciiLower(caption);
    switch (type) {
        case utHTTP:
            if (lowered.contains(u"http://") || lowered.contains(u"https://")) {
                return caption;
            }
            return QStringLiteral("http://") + caption;
        case utFTP:
            return lowered.contains(u"ftp://") ? caption : QStringLiteral("ftp://") + caption;
        case utMailTo:
            return lowered.contains(u"mailto:") ? caption : QStringLiteral("mailto:") + caption;
    }
    return caption;
}

void TURLLabel::open() const
{
    ShellOpen::current().open(QUrl(address(text(), m_urlType)));
}

void TURLLabel::setTextColour(const QColor& colour)
{
    // Only the text colour is set; the rest of the palette still comes from the parent.
    QPalette colours;
    colours.setColor(QPalette::WindowText, colour);
    setPalette(colours);
}

void TURLLabel::enterEvent(QEnterEvent* event)
{
    setTextColour(Qt::blue);
    QLabel::enterEvent(event);
}

void TURLLabel::leaveEvent(QEvent* event)
{
    setTextColour(Qt::black);
    QLabel::leaveEvent(event);
}

void TURLLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

// A click is a press and a release on the label: letting go elsewhere changes one's mind.
void TURLLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            open();
        }
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void TURLLabel::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (plain) {
                // A held key opens the address once, and does not fall through to the window.
                event->accept();
                if (!event->isAutoRepeat()) {
                    open();
                }
                return;
            }
            break;
        default:
            break;
    }
    QLabel::keyPressEvent(event);
}

void TURLLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Around the caption, not around the whole fixed-size label.
        const QRect caption = fontMetrics().boundingRect(contentsRect(), int(alignment()), text());
        option.rect = caption.adjusted(-1, 0, 1, 0).intersected(rect());
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

} // namespace velmora
