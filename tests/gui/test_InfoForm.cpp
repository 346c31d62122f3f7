#include <QFrame>
#include <QTabWidget>

#include "GuiTestSupport.h"
#include "MainU.h"
#include "about/InfoUnit.h"
#include "widgets/OvalBtn.h"
#include "widgets/URLLabel.h"

using velmora::TInfoForm;
using velmora::TMainForm;
using velmora::TOvalButton;
using velmora::TURLLabel;

namespace {

using Closer = std::function<void(TInfoForm*)>;

// What the About window looked like while its modal display ran.
struct ShownAbout
{
    TInfoForm* window = nullptr;
    QWidget* modalWidget = nullptr;
    QWidget* currentPage = nullptr;
    QPoint position;
    Qt::WindowModality modality = Qt::NonModal;
    bool visible = false;
};

// Records the next About display, then ends it with `close`.
void answerNextAbout(ShownAbout& seen, Closer close)
{
    whenModalShown<TInfoForm>([&seen, close](TInfoForm* about) {
        if (seen.window == nullptr) {
            seen = {about,
                    QApplication::activeModalWidget(),
                    findNamed<QTabWidget>(about, "PageControl1")->currentWidget(),
                    about->pos(),
                    about->windowModality(),
                    about->isVisible()};
        }
        close(about);
    });
}

void clickClose(TInfoForm* about)
{
    QTest::mouseClick(findNamed<TOvalButton>(about, "OvalButton1"), Qt::LeftButton);
}

} // namespace

class TestInfoForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { QCOMPARE(dropPendingAnswers(), 0); }

    void aboutTwiceShowsTheSameWindowOnItsFirstPage_data()
    {
        QTest::addColumn<bool>("madeAtStart");
        QTest::newRow("made at start-up") << true;
        QTest::newRow("made on first use") << false;
    }

    void aboutTwiceShowsTheSameWindowOnItsFirstPage()
    {
        QFETCH(bool, madeAtStart);
        TMainForm window;
        if (madeAtStart) {
            window.setInfoForm(new TInfoForm(&window));
            QVERIFY(!findNamed<TInfoForm>(&window, "InfoForm")->isVisible());
        }

        ShownAbout first;
        answerNextAbout(first, clickClose);
        clickToolButton(&window, "ToolButton9");
        QVERIFY(first.window != nullptr);
        auto* about = findNamed<TInfoForm>(&window, "InfoForm");
        QCOMPARE(first.window, about);
        QVERIFY(first.visible);
        QCOMPARE(first.modalWidget, about);
        QCOMPARE(about->parentWidget(), &window);
        QCOMPARE(first.modality, Qt::ApplicationModal);
        QCOMPARE(first.position, QPoint(233, 158));
        auto* tabs = findNamed<QTabWidget>(about, "PageControl1");
        QCOMPARE(first.currentPage, findNamed<QWidget>(about, "TabSheet1"));
        QVERIFY(!about->isVisible());
        QCOMPARE(about->result(), TInfoForm::ModalResultAbort);

        // Left on another page, it still opens on the first one.
        tabs->addTab(new QWidget, QStringLiteral("Other"));
        tabs->setCurrentIndex(1);
        ShownAbout second;
        answerNextAbout(second, clickClose);
        clickToolButton(&window, "ToolButton9");
        QCOMPARE(second.window, about);
        QCOMPARE(second.currentPage, findNamed<QWidget>(about, "TabSheet1"));
        QCOMPARE(window.findChildren<TInfoForm*>().size(), 1);
        QVERIFY(!about->isVisible());
    }

    void everyWayOutEndsWithAbort_data()
    {
        QTest::addColumn<Closer>("close");
        const auto press = [](Qt::Key key, const char* focus) {
            return Closer([key, focus](TInfoForm* about) {
                QWidget* target = findNamed<QWidget>(about, focus);
                target->setFocus();
                QTest::keyClick(target, key);
            });
        };
        QTest::newRow("Close clicked") << Closer(clickClose);
        QTest::newRow("Close pressed with Space") << press(Qt::Key_Space, "OvalButton1");
        QTest::newRow("Esc") << press(Qt::Key_Escape, "OvalButton1");
        QTest::newRow("Return") << press(Qt::Key_Return, "OvalButton1");
        QTest::newRow("Enter on the tabs") << press(Qt::Key_Enter, "PageControl1");
        QTest::newRow("Esc on a link") << press(Qt::Key_Escape, "URLLabel1");
        QTest::newRow("closed by the desktop") << Closer([](TInfoForm* about) { about->close(); });
    }

    void everyWayOutEndsWithAbort()
    {
        QFETCH(Closer, close);
        TMainForm window;
        window.setInfoForm(new TInfoForm(&window));
        RecordingShellOpen shell;
        ShownAbout seen;
        answerNextAbout(seen, close);
        clickToolButton(&window, "ToolButton9");
        QVERIFY(seen.visible);
        auto* about = findNamed<TInfoForm>(&window, "InfoForm");
        QVERIFY(!about->isVisible());
        QCOMPARE(about->result(), TInfoForm::ModalResultAbort);
        QVERIFY(shell.opened.empty());
    }

    // Enter on a link that has the focus opens it, as on any link; the window stays.
    void enterOnALinkOpensIt()
    {
        TMainForm window;
        window.setInfoForm(new TInfoForm(&window));
        RecordingShellOpen shell;
        bool stillShown = false;
        whenModalShown<TInfoForm>([&](TInfoForm* about) {
            auto* link = findNamed<TURLLabel>(about, "URLLabel2");
            link->setFocus();
            QTest::keyClick(link, Qt::Key_Return);
            stillShown = about->isVisible();
            QTest::keyClick(link, Qt::Key_Escape);
        });
        clickToolButton(&window, "ToolButton9");
        QVERIFY(stillShown);
        QCOMPARE(shell.opened, std::vector<QUrl>{QUrl("mailto:info@velmora.example")});
    }

    void windowAndControls()
    {
        TInfoForm about;
        QCOMPARE(about.objectName(), QStringLiteral("InfoForm"));
        QCOMPARE(about.windowTitle(), QStringLiteral("Information"));
        // A title and nothing else: no system menu, minimise, maximise or close box.
        QCOMPARE(about.windowFlags(), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        QCOMPARE(about.size(), QSize(297, 202));
        QCOMPARE(about.minimumSize(), QSize(297, 202));
        QCOMPARE(about.maximumSize(), QSize(297, 202));
        QCOMPARE(about.palette().color(QPalette::Window), about.palette().color(QPalette::Button));

        auto* tabs = findNamed<QTabWidget>(&about, "PageControl1");
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->widget(0), findNamed<QWidget>(&about, "TabSheet1"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("About..."));

        auto* panel = findNamed<QFrame>(&about, "Panel1");
        QCOMPARE(panel->parentWidget(), findNamed<QWidget>(&about, "TabSheet1"));
        QCOMPARE(panel->frameShadow(), QFrame::Sunken);
        QVERIFY(panel->autoFillBackground());
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));

        const QPixmap logo = findNamed<QLabel>(&about, "Image1")->pixmap();
        QVERIFY(!logo.isNull());
        QCOMPARE(logo.deviceIndependentSize(), QSizeF(139, 57));

        auto* close = findNamed<TOvalButton>(&about, "OvalButton1");
        QCOMPARE(close->text(), QStringLiteral("Close"));
        QCOMPARE(close->bevelWidth(), 2);

        auto* notice = findNamed<QLabel>(&about, "Label4");
        QVERIFY(!notice->text().isEmpty());
        QVERIFY(notice->wordWrap());
        QVERIFY(notice->alignment() & Qt::AlignHCenter);
        QVERIFY2(notice->heightForWidth(notice->width()) <= notice->height(),
                 "the notice fits its box");
    }

    // Each caption stands left of its link, on the same line, and nothing is cut off.
    void linksAndTheirCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("captionText");
        QTest::addColumn<QString>("link");
        QTest::addColumn<TURLLabel::URLType>("type");
        QTest::addColumn<QString>("opens");
        QTest::newRow("homepage") << "Label2"
                                  << "Homepage"
                                  << "URLLabel1" << TURLLabel::utHTTP
                                  << "http://www.velmora.example";
        QTest::newRow("e-mail") << "Label3"
                                << "e-Mail"
                                << "URLLabel2" << TURLLabel::utMailTo
                                << "mailto:info@velmora.example";
    }

    void linksAndTheirCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(QString, captionText);
        QFETCH(QString, link);
        QFETCH(TURLLabel::URLType, type);
        QFETCH(QString, opens);
        TInfoForm about;
        auto* label = findNamed<QLabel>(&about, qPrintable(caption));
        auto* url = findNamed<TURLLabel>(&about, qPrintable(link));
        QCOMPARE(label->text(), captionText);
        QCOMPARE(url->urlType(), type);
        QCOMPARE(url->x(), 81);
        QCOMPARE(label->parentWidget(), url->parentWidget());
        QVERIFY(label->geometry().right() < url->x());
        QVERIFY(qAbs(label->y() - url->y()) <= 1);
        QVERIFY(label->width() >= label->sizeHint().width());
        QVERIFY(url->width() >= url->fontMetrics().horizontalAdvance(url->text()));
        QVERIFY(url->height() >= url->fontMetrics().height());
        // The addresses point at a reserved example domain, nowhere real.
        QVERIFY(url->text().endsWith(QLatin1String(".example")));

        RecordingShellOpen shell;
        QTest::mouseClick(url, Qt::LeftButton);
        QCOMPARE(shell.opened, std::vector<QUrl>{QUrl(opens)});
    }
};

QTEST_MAIN(TestInfoForm)
#include "test_InfoForm.moc"
