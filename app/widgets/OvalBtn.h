#pragma once

#include <QPushButton>

namespace velmora {

// A push button drawn as an ellipse with a raised bevel: sunken while pressed, a dotted ring
// while it has the focus. Only the ellipse reacts to the mouse; Space (and Enter, where it is a
// dialog's default button) press it as they press any push button.
class TOvalButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int bevelWidth READ bevelWidth WRITE setBevelWidth)

public:
    explicit TOvalButton(const QString& caption, QWidget* parent = nullptr);
    explicit TOvalButton(QWidget* parent = nullptr);

    int bevelWidth() const { return m_bevelWidth; }
    // Clamped to 0 (a flat button) and above.
    void setBevelWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int m_bevelWidth = 2;
};

} // namespace velmora
