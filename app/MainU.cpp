#include "MainU.h"

#include <memory>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "BackgroundWork.h"
#include "ErrorReport.h"
#include "FileDialogs.h"
#include "HelpBook.h"
#include "LinkExport.h"
#include "LinkFileJobs.h"
#include "LinkListControls.h"
#include "LinkListModel.h"
#include "LinkListView.h"
#include "LinkTarget.h"
#include "WindowFrame.h"
#include "WorkProgress.h"
#include "about/InfoUnit.h"
#include "platform/NativePath.h"
#include "platform/ShellOpen.h"
#include "platform/StartupEntry.h"
#include "widgets/StatusLabel.h"

// The pictures are linked in through a static library, which needs them registered by hand.
// (Q_INIT_RESOURCE must stand outside any namespace.)
static void initResources()
{
    Q_INIT_RESOURCE(velmora);
}

namespace velmora {

namespace {

constexpr int kExitIcon = 1;
constexpr int kHelpIcon = 3;
constexpr int kAutoRunIcon = 4;
constexpr int kAboutIcon = 5;
constexpr int kOpenIcon = 6;
constexpr int kSaveIcon = 7;
constexpr int kHtmlIcon = 8;

// The local HTML file among dropped items, if any.
QString droppedHtmlFile(const QMimeData* mime)
{
    if (mime == nullptr) {
        return {};
    }
    for (const QUrl& url : mime->urls()) {
        const QString suffix = QFileInfo(url.path()).suffix().toLower();
        if (url.isLocalFile() && (suffix == u"htm" || suffix == u"html")) {
            return url.toLocalFile();
        }
    }
    return {};
}

} // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Velmora"));
    setAcceptDrops(true);

    createImagesBank();
    createActions();
    createToolBar();
    createLinkList();
    createStatusBar();
    createDialogs();

    FormCreate();
}

TMainForm::~TMainForm()
{
    // While the controls are still there for the job's end to put back.
    m_work->stopAndDiscard();
}

void TMainForm::FormCreate()
{
    ShowStatus(QStringLiteral("Welcome to Velmora!"));
    SaveButton->setEnabled(false);
    restoreSettings();
    BaseCaption = windowTitle();
}

void TMainForm::restoreSettings()
{
    m_settings = velmora::WindowSettings::load();
    // A position left by a screen that has since gone would put the window out of reach, and a
    // size larger than the screens would reach past them (at the largest, painting takes ages).
    velmora::setOuterFrame(this, velmora::fittedFrame(velmora::reachableFrame(m_settings.frame())));
    // Only the look: setChecked() does not trigger the handler, so the entry stays as it is.
    OptionsAutorun->setChecked(m_settings.autoRun);
    OptionsHtml->setChecked(m_settings.html);
    m_listControls->uniqueAction()->setChecked(m_settings.unique);
    m_listControls->absoluteAction()->setChecked(m_settings.absolute);
    const std::pair<QFileDialog*, QString*> dialogs[] = {
        {OpenDialog1, &m_settings.openDialogFile},
        {SaveDialog1, &m_settings.saveDialogFile},
    };
    for (const auto& [dialog, file] : dialogs) {
        // The dialog opens in the file's folder with its name filled in.
        if (!file->isEmpty()) {
            dialog->selectFile(*file);
        }
        connect(dialog, &QFileDialog::fileSelected, this, [file](const QString& chosen) {
            *file = chosen;
        });
    }
}

void TMainForm::createImagesBank()
{
    // Slots 0 and 2 stay empty, so that every other picture keeps its index.
    const std::pair<int, const char*> pictures[] = {
        {kExitIcon, "door"},
        {kHelpIcon, "help"},
        {kAutoRunIcon, "bolt"},
        {kAboutIcon, "computer"},
        {kOpenIcon, "folder-open"},
        {kSaveIcon, "diskette"},
        {kHtmlIcon, "tags"},
    };
    for (const auto& [index, name] : pictures) {
        ImagesBank[static_cast<std::size_t>(index)] =
            QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
    }
}

void TMainForm::createActions()
{
    const auto makeAction = [this](const char* name, int icon, const char* tip, auto handler) {
        auto* action = new QAction(ImagesBank[static_cast<std::size_t>(icon)], tr(tip), this);
        action->setObjectName(QLatin1String(name));
        action->setToolTip(tr(tip));
        connect(action, &QAction::triggered, this, velmora::reportingFailures(this, handler));
        return action;
    };
    ToolButton1 = makeAction("ToolButton1", kExitIcon, "Exit", [this] { ToolButton1Click(); });
    ToolButton1->setShortcut(QKeySequence::Quit);
    OpenButton =
        makeAction("OpenButton", kOpenIcon, "Open HTML file", [this] { OpenButtonClick(); });
    OpenButton->setShortcut(QKeySequence::Open);
    SaveButton =
        makeAction("SaveButton", kSaveIcon, "Save links list", [this] { SaveButtonClick(); });
    SaveButton->setShortcut(QKeySequence::Save);
    OptionsAutorun =
        makeAction("OptionsAutorun", kAutoRunIcon, "Auto-Run", [this] { OptionsAutorunClick(); });
    OptionsAutorun->setCheckable(true);
    OptionsHtml = makeAction("OptionsHtml",
                             kHtmlIcon,
                             "Read as HTML (every link, as a browser sees it)",
                             [this] { OptionsHtmlClick(); });
    OptionsHtml->setCheckable(true);
    ToolButton4 = makeAction("ToolButton4", kHelpIcon, "Help...", [this] { ToolButton4Click(); });
    ToolButton4->setShortcut(QKeySequence::HelpContents);
    ToolButton9 = makeAction("ToolButton9", kAboutIcon, "About...", [this] { ToolButton9Click(); });
}

void TMainForm::createToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("Toolbar"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    for (QAction* action : {ToolButton1,
                            static_cast<QAction*>(nullptr),
                            OpenButton,
                            SaveButton,
                            static_cast<QAction*>(nullptr),
                            OptionsAutorun,
                            OptionsHtml,
                            static_cast<QAction*>(nullptr),
                            ToolButton4,
                            ToolButton9}) {
        if (action == nullptr) {
            ToolBar1->addSeparator();
            continue;
        }
        ToolBar1->addAction(action);
        // The buttons carry the actions' names, so that they can be found and clicked.
        ToolBar1->widgetForAction(action)->setObjectName(action->objectName());
    }
}

void TMainForm::createLinkList()
{
    GroupBox1 = new QGroupBox(tr("Links:"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));

    m_links = new LinkListModel(this);
    // Rows of one height, placed by their number: ten million links show at once.
    LNKListBox = new LinkListView(GroupBox1);
    LNKListBox->setObjectName(QStringLiteral("LNKListBox"));
    LNKListBox->setModel(m_links);
    // Where a link is cut to fit, keep both its start and its end in view.
    LNKListBox->setTextElideMode(Qt::ElideMiddle);
    LNKListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    LNKListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LNKListBox->setFrameShape(QFrame::NoFrame);
    // The filter field takes its room from the list: in the smallest window the list would
    // otherwise hold out for the room of its scroll bars, and the window would grow.
    LNKListBox->setMinimumHeight(LNKListBox->fontMetrics().lineSpacing());
    connect(LNKListBox, &QListView::doubleClicked, this, velmora::reportingFailures(this, [this] {
                LNKListBoxDblClick();
            }));

    // Enter on the selected link does what a double-click does.
    auto* openSelected = new QAction(tr("Open link"), LNKListBox);
    openSelected->setObjectName(QStringLiteral("OpenLinkAction"));
    openSelected->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    openSelected->setShortcutContext(Qt::WidgetShortcut);
    connect(openSelected, &QAction::triggered, this, velmora::reportingFailures(this, [this] {
                LNKListBoxDblClick();
            }));
    LNKListBox->addAction(openSelected);

    auto* copySelected = new QAction(tr("Copy link"), LNKListBox);
    copySelected->setObjectName(QStringLiteral("CopyLinkAction"));
    copySelected->setShortcut(QKeySequence::Copy);
    copySelected->setShortcutContext(Qt::WidgetShortcut);
    connect(copySelected, &QAction::triggered, this, velmora::reportingFailures(this, [this] {
                copySelectedLink();
            }));
    LNKListBox->addAction(copySelected);
    LNKListBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_listControls = new LinkListControls(LNKListBox, m_links);
    // Before the first file, the status line keeps its greeting.
    connect(m_links, &LinkListModel::shownChanged, this, [this] {
        if (!m_linksSource.isEmpty()) {
            ShowStatus(m_links->statusText());
        }
    });

    auto* layout = new QVBoxLayout(GroupBox1);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_listControls->filterField());
    layout->addWidget(LNKListBox);
    setCentralWidget(GroupBox1);
}

int TMainForm::selectedRow() const
{
    const auto rows = LNKListBox->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TMainForm::copySelectedLink()
{
    if (const int row = selectedRow(); row >= 0) {
        QGuiApplication::clipboard()->setText(LinkListModel::displayText(m_links->shownLink(row)));
    }
}

void TMainForm::createStatusBar()
{
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // One label across the whole bar: QStatusBar's own message would be wiped by tool tips.
    m_statusText = new StatusLabel(StatusBar1);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    StatusBar1->addWidget(m_statusText, 1);

    m_work = new BackgroundWork(this);
    m_links->setWork(m_work);
    // Whatever changes the list or how it is read waits for the job: the worker reads the list
    // as it was when the job started.
    m_work->setHeldCommands({OpenButton,
                             SaveButton,
                             OptionsHtml,
                             m_listControls->uniqueAction(),
                             m_listControls->absoluteAction()});
    QLineEdit* filter = m_listControls->filterField();
    // Except while the filter itself is worked out: typing on restarts it.
    connect(m_work, &BackgroundWork::started, filter, [this, filter] {
        filter->setEnabled(m_links->filtering());
    });
    connect(m_work, &BackgroundWork::ended, filter, [filter] { filter->setEnabled(true); });
    StatusBar1->addPermanentWidget(new WorkProgress(m_work, StatusBar1));
}

void TMainForm::createDialogs()
{
    OpenDialog1 = new QFileDialog(this, tr("Select an HTML file..."));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // Only existing files: a name that does not exist is refused in the dialog.
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    const QString allSupported = tr("All supported files (*.htm *.html)");
    OpenDialog1->setNameFilters({tr("HTM files (*.htm)"), tr("HTML files (*.html)"), allSupported});
    OpenDialog1->selectNameFilter(allSupported);
    OpenDialog1->setDefaultSuffix(QStringLiteral("htm"));

    SaveDialog1 = new QFileDialog(this, tr("Save links list into..."));
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    velmora::offerExportFormats(SaveDialog1);
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    for (QFileDialog* dialog : {OpenDialog1, SaveDialog1}) {
        velmora::startFromLastChoice(dialog);
        velmora::closeLeftoversWithDialog(dialog);
    }
}

void TMainForm::ShowStatus(const QString& text)
{
    m_statusBeforeRefusal = QString();
    m_statusText->setStatus(text);
    m_statusText->repaint();
}

void TMainForm::ShowFileInCaption(const QString& name)
{
    setWindowTitle(BaseCaption + QStringLiteral(" - ") + name);
}

void TMainForm::ToolButton1Click()
{
    close();
}

void TMainForm::OpenButtonClick()
{
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) {
        return;
    }
    openFile(OpenDialog1->selectedFiles().constFirst());
}

void TMainForm::openFile(const QString& path)
{
    // One job at a time: Open is disabled meanwhile, and a drop is refused.
    if (m_work->isRunning()) {
        return;
    }
    const bool saveWasEnabled = SaveButton->isEnabled();
    // Freeing millions of links takes a while: the worker does it.
    auto previous = m_links->takeTable();
    ShowStatus(tr("Extracting links from the file..."));
    ShowFileInCaption(QFileInfo(path).fileName());
    // Until the read succeeds no file is listed: after a cancel or a failure the toggles have
    // nothing to show.
    m_linksSource.clear();
    m_baseHref.clear();
    auto table = std::make_shared<velmora::LinkTable>();
    // The rows shown by Unique, Absolute and the filter are worked out there too.
    std::shared_ptr<velmora::ShownLinks> shown = m_links->prepareShown();
    m_work->start(
        [file = velmora::toNativePath(path),
         table,
         shown,
         previous = std::move(previous),
         url = LinkListModel::documentUrl(path),
         html = OptionsHtml->isChecked()](velmora::WorkControl& control) mutable {
            previous.reset();
            // Files only: a pipe or a device named x.htm might never end.
            const auto outcome = velmora::readLinkFile(
                file, *table, &control, html, velmora::InputKinds::RegularOnly);
            if (outcome == velmora::ScanOutcome::Complete
                && !shown->reset(table.get(), url, &control)) {
                return velmora::ScanOutcome::Stopped;
            }
            return outcome;
        },
        [this, path, table, shown, saveWasEnabled](velmora::ScanOutcome outcome,
                                                   const std::exception_ptr& failure) {
            // The file was there when it was chosen; gone now is a failure, not "0 links found".
            if (failure || outcome == velmora::ScanOutcome::NoFile) {
                SaveButton->setEnabled(saveWasEnabled);
                QMessageBox box(QMessageBox::Critical,
                                tr("Error"),
                                tr("Sorry, cannot open that file!"),
                                QMessageBox::Ok,
                                this);
                box.exec();
                return;
            }
            if (outcome == velmora::ScanOutcome::Stopped) {
                ShowStatus(tr("Cancelled"));
                SaveButton->setEnabled(false);
                return;
            }
            m_baseHref = table->base;
            const auto count = table->size();
            m_linksSource = QFileInfo(path).absoluteFilePath();
            // Shows "N links found" (and how many are shown) through shownChanged.
            m_links->setTable(table, std::move(*shown), m_linksSource);
            SaveButton->setEnabled(count > 0);
        });
}

void TMainForm::SaveButtonClick()
{
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) {
        return;
    }
    const QString path = SaveDialog1->selectedFiles().constFirst();
    const auto format = velmora::exportFormatFor(path, SaveDialog1->selectedNameFilter());
    ShowStatus(tr("Saving file... please stand by"));
    // The list cannot change meanwhile: Open, the drop, the toggles and the filter wait for the
    // job to end.
    auto replaced = std::make_shared<bool>(false);
    // The worker resolves absolute links with a reader of its own: the list's rows are painted
    // meanwhile, and those resolve on the window's thread.
    auto reader = std::make_shared<velmora::ShownLinks::Reader>(m_links->shownReader());
    m_work->start(
        [file = velmora::toNativePath(path), format, model = m_links, replaced, reader](
            velmora::WorkControl& control) {
            return velmora::writeLinkFile(
                file,
                format,
                static_cast<std::size_t>(model->rowCount()),
                [model, reader](std::size_t row) {
                    return model->shownRecord(static_cast<int>(row), *reader);
                },
                [model](std::size_t row) { return model->shownWeight(static_cast<int>(row)); },
                &control,
                *replaced);
        },
        [this, path, replaced](velmora::ScanOutcome outcome, const std::exception_ptr& failure) {
            // A failure leaves any old file as it was and goes to the error report.
            velmora::runReportingFailures(this, [&] {
                if (failure) {
                    std::rethrow_exception(failure);
                }
                if (outcome == velmora::ScanOutcome::Stopped) {
                    ShowStatus(tr("Cancelled"));
                    return;
                }
                QString saved = tr("File: \"%1\" saved!").arg(QFileInfo(path).fileName());
                if (*replaced) {
                    saved += tr(" Bytes that are not UTF-8 were written as U+FFFD.");
                }
                ShowStatus(saved);
            });
        });
}

void TMainForm::OptionsAutorunClick()
{
    // The click has already flipped the toggle.
    if (OptionsAutorun->isChecked()) {
        EnableAutoRun();
    } else {
        DisableAutoRun();
    }
}

void TMainForm::OptionsHtmlClick()
{
    // The list shown must be the open file's links by the rule now chosen.
    if (!m_linksSource.isEmpty()) {
        // A copy: opening forgets the file listed until the read succeeds.
        openFile(QString(m_linksSource));
    }
}

void TMainForm::EnableAutoRun()
{
    try {
        velmora::StartupEntry::forThisProgram().enable();
    } catch (...) {
        // Shown up: no entry was written.
        OptionsAutorun->setChecked(false);
        throw;
    }
    OptionsAutorun->setChecked(true);
}

void TMainForm::DisableAutoRun()
{
    const auto entry = velmora::StartupEntry::forThisProgram();
    entry.disable();
    // A removal may fail unreported: the toggle then shows that the program still starts.
    OptionsAutorun->setChecked(entry.exists());
}

void TMainForm::ToolButton4Click()
{
    const QUrl page = velmora::HelpBook::forThisProgram().entryPage();
    // Nothing to show for missing help: the desktop would only report an error.
    if (!page.isEmpty()) {
        velmora::ShellOpen::current().open(page);
    }
}

void TMainForm::setInfoForm(TInfoForm* form)
{
    InfoForm = form;
}

void TMainForm::ToolButton9Click()
{
    if (InfoForm.isNull()) {
        InfoForm = new TInfoForm(this);
    }
    InfoForm->showFirstPage();
    InfoForm->exec();
}

void TMainForm::LNKListBoxDblClick()
{
    const int row = selectedRow();
    if (row < 0 || m_links->foundLink(row).empty()) {
        return;
    }
    const auto target =
        velmora::LinkTarget::resolve(m_links->foundLink(row), m_linksSource, m_baseHref);
    if (!target.canOpen()) {
        const QString before =
            m_statusBeforeRefusal.isNull() ? m_statusText->text() : m_statusBeforeRefusal;
        ShowStatus(target.refusal());
        m_statusBeforeRefusal = before;
        return;
    }
    // A refusal of another link no longer applies.
    if (!m_statusBeforeRefusal.isNull()) {
        ShowStatus(std::exchange(m_statusBeforeRefusal, QString()));
    }
    // The handler's outcome is its own business: no message for a link it cannot open.
    velmora::ShellOpen::current().open(target.url());
}

void TMainForm::FormClose()
{
    m_settings.setFrame(frameGeometry());
    m_settings.autoRun = OptionsAutorun->isChecked();
    m_settings.html = OptionsHtml->isChecked();
    m_settings.unique = m_listControls->uniqueAction()->isChecked();
    m_settings.absolute = m_listControls->absoluteAction()->isChecked();
    m_settings.save();
}

void TMainForm::FormResize()
{
    const QSize outer = frameGeometry().size();
    const QSize allowed = velmora::withMinimumSize(outer);
    if (allowed != outer) {
        velmora::setOuterSize(this, allowed);
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Exit asks nothing: work still running is stopped, and a save stopped keeps the old file.
    m_work->stopAndDiscard();
    velmora::runReportingFailures(this, [this] { FormClose(); });
    event->accept();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    velmora::runReportingFailures(this, [this] { FormResize(); });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedHtmlFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TMainForm::dropEvent(QDropEvent* event)
{
    const QString file = droppedHtmlFile(event->mimeData());
    if (file.isEmpty()) {
        return;
    }
    if (m_work->isRunning()) {
        // Refused, not queued: the user would not expect the list to change later on its own.
        ShowStatus(tr("Busy: the dropped file was not opened"));
        return;
    }
    event->acceptProposedAction();
    velmora::runReportingFailures(this, [this, file] { openFile(file); });
}

} // namespace velmora
