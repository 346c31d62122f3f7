#pragma once

#include <QLabel>

namespace velmora {

// The status line's text. A sentence wider than the line ends in an ellipsis, and the whole of it
// is the label's tool tip; the label never makes the window wider. text() is the whole sentence.
class StatusLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    void setStatus(const QString& text);
    // Whether the line shows only part of the sentence.
    bool isElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};

} // namespace velmora
