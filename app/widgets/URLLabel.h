#pragma once

#include <QLabel>
#include <QString>

namespace velmora {

// A label whose caption is an address: underlined, with a hand cursor, blue while the mouse is
// over it and black otherwise. A click, or Enter or Space once it has the keyboard focus, hands
// the address to the desktop's default handler.
class TURLLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(URLType urlType READ urlType WRITE setUrlType)

public:
    // The kind of address the caption holds, which decides the prefix a bare caption gets.
    enum URLType { utHTTP, utFTP, utMailTo };
    Q_ENUM(URLType)

    explicit TURLLabel(const QString& caption, QWidget* parent = nullptr);
    explicit TURLLabel(QWidget* parent = nullptr);

    URLType urlType() const { return m_urlType; }
    void setUrlType(URLType type) { m_urlType = type; }

    // What a click opens: the caption itself when it already holds the kind's prefix
    // ("http://" or "https://", "ftp://", "mailto:"; in any letter case, anywhere in it),
    // otherwise the prefix followed by the caption.
    static QString address(const QString& caption, URLType type);

    // Hands address(text(), urlType()) to the desktop.
    void open() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setTextColour(const QColor& colour);

    URLType m_urlType = utHTTP;
    bool m_pressed = false;
};

} // namespace velmora
