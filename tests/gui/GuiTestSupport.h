#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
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

inline bool operator==(const ShownMessage& a, const ShownMessage& b)
{
    return a.title == b.title && a.text == b.text && a.icon == b.icon && a.shown == b.shown;
}

// How QCOMPARE shows a message box that differs.
inline char* toString(const ShownMessage& message)
{
    return QTest::toString(message.shown ? QStringLiteral("%1 (icon %2): \"%3\"")
                                               .arg(message.title)
                                               .arg(int(message.icon))
                                               .arg(message.text)
                                         : QStringLiteral("no message box"));
}

// The Open command's box for a file it cannot read.
inline ShownMessage openErrorBox()
{
    return {QStringLiteral("Error"),
            QStringLiteral("Sorry, cannot open that file!"),
            QMessageBox::Critical,
            true};
}

// Velmora's error report (see ErrorReport.h) saying `text`.
inline ShownMessage errorReport(const QString& text)
{
    return {QStringLiteral("Velmora"), text, QMessageBox::Critical, true};
}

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

// The whole of a file, or "<missing>".
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every name in a folder, hidden ones too: what a failed save must not leave behind.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Reading a file and saving the list run on a worker thread: waits, with the event loop running,
// until the window has taken the outcome (and answered it, with any message box that brings).
// The cap is for a hang only: a gigabyte read in a debug build on a busy machine takes a while.
inline bool waitForWorkToEnd(QWidget* window)
{
    auto* work = window->findChild<velmora::BackgroundWork*>(QStringLiteral("BackgroundWork"));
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

// The status line's text.
inline QString status(QWidget& window)
{
    return findNamed<QLabel>(&window, "StatusText")->text();
}

// The rows of the list of links, as shown.
inline QStringList listed(QWidget& window)
{
    QStringList rows;
    const auto* model = findNamed<QListView>(&window, "LNKListBox")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data().toString();
    }
    return rows;
}

// Whether a toolbar toggle ("OptionsAutorun", "OptionsHtml") is shown down.
inline bool shownDown(QWidget& window, const char* toggle)
{
    return findNamed<QToolButton>(&window, toggle)->isChecked();
}

inline bool autoRunShownDown(QWidget& window)
{
    return shownDown(window, "OptionsAutorun");
}

// Shows the window and opens `html`, written to index.htm in `folder`, through the Open dialog,
// as a user would. Then the list has the keyboard, in the active window (which the closed
// dialog may still hold for a moment), and its rows are laid out.
inline void openPage(QWidget& window, const QString& folder, const QByteArray& html)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chooseInNextFileDialog(writeTestFile(folder + QStringLiteral("/index.htm"), html));
    clickToolButton(&window, "OpenButton");
    QVERIFY(waitForWorkToEnd(&window));
    auto* view = findNamed<QListView>(&window, "LNKListBox");
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    view->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), view);
    if (view->model()->rowCount() > 0) {
        QTRY_VERIFY(!view->visualRect(view->model()->index(0, 0)).isEmpty());
    }
}

// Fresh per-user and machine-wide configuration folders for one test: XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS point into a new folder inside `parent` until this is destroyed. Windows created
// meanwhile keep their settings and start-up entry there.
//
// QSettings' own default paths (QFileDialog keeps its state there) are fixed by the first test,
// and written to long after it: `parent` should outlive every test.
class ConfigFolders
{
public:
    explicit ConfigFolders(const QString& parent)
        : m_root(parent + QStringLiteral("/config-XXXXXX"))
        , m_home(saved("XDG_CONFIG_HOME"))
        , m_dirs(saved("XDG_CONFIG_DIRS"))
    {
        if (!m_root.isValid()) {
            qFatal("cannot make a temporary folder");
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(systemFolder()));
    }
    ~ConfigFolders()
    {
        restore("XDG_CONFIG_HOME", m_home);
        restore("XDG_CONFIG_DIRS", m_dirs);
    }
    ConfigFolders(const ConfigFolders&) = delete;
    ConfigFolders& operator=(const ConfigFolders&) = delete;

    QString root() const { return m_root.path(); }
    QString path(const QString& name) const { return m_root.filePath(name); }
    // The first of the machine-wide folders; neither it nor its autostart folder exists at first.
    QString systemFolder() const { return path(QStringLiteral("system")); }
    QString autostartFolder() const { return systemFolder() + QStringLiteral("/autostart"); }
    QString entryFile() const { return autostartFolder() + QStringLiteral("/velmora.desktop"); }
    QString settingsFile() const { return path(QStringLiteral("home/Dremholt/Corvantis.conf")); }

    static QByteArray read(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    static void write(const QString& file, const QByteArray& bytes) { writeTestFile(file, bytes); }

private:
    static std::optional<QByteArray> saved(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }

    QTemporaryDir m_root;
    std::optional<QByteArray> m_home;
    std::optional<QByteArray> m_dirs;
};

// Every GUI test keeps the windows' settings and the start-up entry in configuration folders of
// its own, made before the test's main() and removed after it: run by ctest or by hand, no GUI
// test reads or writes the real user's settings or the machine's autostart folder. A test that
// needs fresh folders for each test function makes a ConfigFolders of its own on top.
inline const ConfigFolders processConfigFolders(QDir::tempPath());
