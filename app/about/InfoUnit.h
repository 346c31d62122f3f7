#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QTabWidget;

namespace velmora {

class TOvalButton;
class TURLLabel;

// The About window: the logo, the homepage and the e-mail address as links, and a short notice.
// Made once, hidden, and shown modally as often as asked; closing only hides it.
class TInfoForm final : public QDialog
{
    Q_OBJECT

public:
    // What the modal display ends with, however the window is closed (Close, Esc, Enter): a code
    // of its own, apart from Accepted (1) and Rejected (0).
    static constexpr int ModalResultAbort = 3;

    explicit TInfoForm(QWidget* parent = nullptr);
    ~TInfoForm() override;

    // Turns to the first page, where the window opens each time it is shown.
    void showFirstPage();

public Q_SLOTS:
    // Esc and the window manager's close end the display as Close does.
    void reject() override;

private:
    void OvalButton1Click();

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    TURLLabel* URLLabel1 = nullptr;
    QLabel* Label3 = nullptr;
    TURLLabel* URLLabel2 = nullptr;
    QLabel* Label4 = nullptr;
    TOvalButton* OvalButton1 = nullptr;
};

} // namespace velmora
