#pragma once

#include <functional>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

#include "BackgroundWork.h"
#include "platform/ShellOpen.h"

// Answers the next modal dialog of type `Dialog` from the test, while the window under test
// waits for it in its own event loop. The answer is repeated until the dialog finishes: a file
// dialog still listing its folder may ignore the first one.
template <typename Dialog>
void whenModalShown(std::function<void(Dialog*)> answer)
{
    auto* poll = new QTimer(qApp);
    poll->setObjectName(QStringLiteral("PendingAnswer"));
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        if (poll->property("answering").toBool() == false) {
            poll->setProperty("answering", true);
            QObject::connect(dialog, &QDialog::finished, poll, [poll] {
                poll->stop();
                poll->deleteLater();
            });
        }
        answer(dialog);
    });
    poll->start(5);
}

// Answers still waiting for their dialog; a test that ends with one expected a dialog that never
// came. They are dropped, so that they cannot answer another test's dialog.
inline int dropPendingAnswers()
{
    const auto pending =
        qApp->findChildren<QTimer*>(QStringLiteral("PendingAnswer"), Qt::FindDirectChildrenOnly);
    int waiting = 0;
    for (QTimer* poll : pending) {
        waiting += poll->isActive() ? 1 : 0;
        delete poll;
    }
    return waiting;
}

// Chooses `path` in the next file dialog, typed as a user would.
inline void chooseInNextFileDialog(const QString& path)
{
    whenModalShown<QFileDialog>([path](QFileDialog* dialog) {
        // Typed into the name field: selectFile() is ignored for a file the dialog has listed.
        auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (nameField == nullptr) {
            qFatal("the file dialog has no name field");
        }
        // A file the dialog started with may still be selected in its list, and a selection
        // wins over typed text.
        for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
            view->clearSelection();
        }
        nameField->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

inline void cancelNextFileDialog()
{
    whenModalShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
}

// What a message box showed, once it was answered with OK.
struct ShownMessage
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

inline void acceptNextMessageBox(ShownMessage& seen, std::function<void()> whileShown = {})
{
    whenModalShown<QMessageBox>([&seen, whileShown](QMessageBox* box) {
        seen = {box->windowTitle(), box->text(), box->icon(), true};
        if (whileShown) {
            whileShown();
        }
        box->button(QMessageBox::Ok)->click();
    });
}

// Records what would have gone to the desktop's default handler.
class RecordingShellOpen final : public velmora::ShellOpen
{
public:
    RecordingShellOpen() { ShellOpen::replace(this); }
    ~RecordingShellOpen() override { ShellOpen::replace(nullptr); }
    void open(const QUrl& target) override { opened.push_back(target); }

    std::vector<QUrl> opened;
};

// Writes a test's fixture file, making its folder if needed; returns the path.
inline QString writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Reading a file and saving the list run on a worker thread: waits, with the event loop running,
// until the window has taken the outcome (and answered it, with any message box that brings).
// The cap is for a hang only: a gigabyte read in a debug build on a busy machine takes a while.
inline bool waitForWorkToEnd(QWidget* window)
{
    auto* work = window->findChild<BackgroundWork*>(QStringLiteral("BackgroundWork"));
    return work != nullptr && QTest::qWaitFor([work] { return !work->isRunning(); }, 120000);
}

template <typename T>
T* findNamed(QWidget* root, const char* name)
{
    auto* found = root->findChild<T*>(QLatin1String(name));
    if (found == nullptr) {
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    }
    return found;
}

inline void clickToolButton(QWidget* window, const char* name)
{
    QTest::mouseClick(findNamed<QToolButton>(window, name), Qt::LeftButton);
}
