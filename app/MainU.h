#pragma once

#include <array>
#include <string>

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "WindowSettings.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QListView;
class QStatusBar;
class QToolBar;

namespace velmora {

class BackgroundWork;
class LinkListControls;
class LinkListModel;
class StatusLabel;
class TInfoForm;

// Velmora's main window: toolbar, the list of links, the status line, and every command.
class TMainForm final : public QMainWindow
{
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Progress for the user, painted at once so it shows before any long work that follows.
    void ShowStatus(const QString& text);
    // "Velmora - <name>"; each call replaces the previous file name.
    void ShowFileInCaption(const QString& name);

    // The Open command for a file chosen without the dialog (dropped onto the window).
    void openFile(const QString& path);

    LinkListModel* linkListModel() const { return m_links; }
    // The file the listed links came from (empty before the first successful Open).
    const QString& linksSource() const { return m_linksSource; }

    // The About window, made hidden at start-up; About shows it. Without one, About makes it.
    void setInfoForm(TInfoForm* form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FormResize();
    void restoreSettings();

    void ToolButton1Click();
    void OpenButtonClick();
    void SaveButtonClick();
    void OptionsAutorunClick();
    void OptionsHtmlClick();
    void EnableAutoRun();
    void DisableAutoRun();
    void ToolButton4Click();
    void ToolButton9Click();
    void LNKListBoxDblClick();

    // The selected row, or -1 when nothing is selected.
    int selectedRow() const;
    void copySelectedLink();

    void createImagesBank();
    void createActions();
    void createToolBar();
    void createLinkList();
    void createStatusBar();
    void createDialogs();

    // The toolbar pictures, by index; 0 and 2 are empty.
    std::array<QIcon, 9> ImagesBank;

    QToolBar* ToolBar1 = nullptr;
    QAction* ToolButton1 = nullptr;
    QAction* OpenButton = nullptr;
    QAction* SaveButton = nullptr;
    QAction* OptionsAutorun = nullptr;
    QAction* OptionsHtml = nullptr;
    QAction* ToolButton4 = nullptr;
    QAction* ToolButton9 = nullptr;

    QGroupBox* GroupBox1 = nullptr;
    QListView* LNKListBox = nullptr;
    LinkListModel* m_links = nullptr;
    LinkListControls* m_listControls = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    StatusLabel* m_statusText = nullptr;
    // Reading a file and saving the list run here, away from the window's thread.
    BackgroundWork* m_work = nullptr;

    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    QString BaseCaption;
    // Restored at start; the dialogs' file names follow each choice, the rest is taken from the
    // window when it closes.
    WindowSettings m_settings;
    QString m_linksSource;
    // What the status line said before a link was refused; null when no refusal is shown.
    QString m_statusBeforeRefusal;
    // The `<base href>` of the file listed in HTML mode; empty otherwise.
    std::string m_baseHref;

    QPointer<TInfoForm> InfoForm;
};

} // namespace velmora
