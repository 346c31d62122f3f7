#include <QEnterEvent>

#include "GuiTestSupport.h"
#include "widgets/URLLabel.h"

using velmora::TURLLabel;

class TestURLLabel : public QObject
{
    Q_OBJECT

private:
    static QColor textColour(const TURLLabel& label)
    {
        return label.palette().color(QPalette::WindowText);
    }

private Q_SLOTS:
    void address_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<TURLLabel::URLType>("type");
        QTest::addColumn<QString>("address");
        const auto web = TURLLabel::utHTTP;
        const auto ftp = TURLLabel::utFTP;
        const auto mail = TURLLabel::utMailTo;
        QTest::newRow("web, bare") << "www.velmora.example" << web << "http://www.velmora.example";
        QTest::newRow("web, prefixed")
            << "http://www.velmora.example/" << web << "http://www.velmora.example/";
        QTest::newRow("web, upper-case prefix")
            << "HTTP://WWW.VELMORA.EXAMPLE" << web << "HTTP://WWW.VELMORA.EXAMPLE";
        QTest::newRow("web, https")
            << "https://www.velmora.example" << web << "https://www.velmora.example";
        QTest::newRow("web, upper-case https")
            << "HTTPS://www.velmora.example" << web << "HTTPS://www.velmora.example";
        QTest::newRow("web, prefix further in")
            << "see http://www.velmora.example" << web << "see http://www.velmora.example";
        QTest::newRow("web, a mail address")
            << "info@velmora.example" << web << "http://info@velmora.example";
        QTest::newRow("web, empty") << "" << web << "http://";
        // Only A to Z are folded: a long s is no s, so this is not an https address.
        QTest::newRow("web, long s") << QStringLiteral("http\u017F://x.example") << web
                                     << QStringLiteral("http://http\u017F://x.example");
        QTest::newRow("ftp, bare") << "ftp.velmora.example" << ftp << "ftp://ftp.velmora.example";
        QTest::newRow("ftp, upper-case prefix")
            << "FTP://ftp.velmora.example/pub" << ftp << "FTP://ftp.velmora.example/pub";
        QTest::newRow("ftp, a web address")
            << "http://www.velmora.example" << ftp << "ftp://http://www.velmora.example";
        QTest::newRow("mail, bare")
            << "info@velmora.example" << mail << "mailto:info@velmora.example";
        QTest::newRow("mail, mixed-case prefix")
            << "MailTo:info@velmora.example" << mail << "MailTo:info@velmora.example";
        QTest::newRow("mail, web prefix is no mail prefix")
            << "http://www.velmora.example" << mail << "mailto:http://www.velmora.example";
    }

    void address()
    {
        QFETCH(QString, caption);
        QFETCH(TURLLabel::URLType, type);
        QFETCH(QString, address);
        QCOMPARE(TURLLabel::address(caption, type), address);
    }

    void looksLikeALink()
    {
        TURLLabel label(QStringLiteral("www.velmora.example"));
        QCOMPARE(label.urlType(), TURLLabel::utHTTP);
        QVERIFY(label.font().underline());
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(label.focusPolicy() & Qt::TabFocus);
        // Shown as typed, never as markup.
        label.setText(QStringLiteral("<b>x</b>"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    void blueOnlyWhileTheMouseIsOver()
    {
        QWidget parent;
        QPalette red;
        red.setColor(QPalette::WindowText, Qt::red);
        parent.setPalette(red);
        TURLLabel label(QStringLiteral("www.velmora.example"), &parent);
        QCOMPARE(textColour(label), QColor(Qt::black));
        for (int pass = 0; pass < 2; ++pass) {
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(&label, &enter);
            QCOMPARE(textColour(label), QColor(Qt::blue));
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&label, &leave);
            QCOMPARE(textColour(label), QColor(Qt::black));
        }
        QVERIFY(label.font().underline());
    }

    void clickOpensTheAddress_data()
    {
        QTest::addColumn<TURLLabel::URLType>("type");
        QTest::addColumn<QString>("opened");
        QTest::newRow("web") << TURLLabel::utHTTP << "http://info@velmora.example";
        QTest::newRow("mail") << TURLLabel::utMailTo << "mailto:info@velmora.example";
    }

    void clickOpensTheAddress()
    {
        QFETCH(TURLLabel::URLType, type);
        QFETCH(QString, opened);
        TURLLabel label(QStringLiteral("info@velmora.example"));
        label.setUrlType(type);
        label.resize(150, 13);
        RecordingShellOpen shell;
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(shell.opened, std::vector<QUrl>{QUrl(opened)});
    }

    void onlyALeftClickOnTheLabelOpens()
    {
        TURLLabel label(QStringLiteral("www.velmora.example"));
        label.resize(150, 13);
        RecordingShellOpen shell;
        QTest::mouseClick(&label, Qt::RightButton);
        QTest::mouseClick(&label, Qt::MiddleButton);
        // Let go outside: the user changed their mind.
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 40));
        QVERIFY(shell.opened.empty());
    }

    void keysOpenTheAddress_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers() << true;
        QTest::newRow("keypad Enter")
            << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers() << true;
        QTest::newRow("Ctrl+Return")
            << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("a letter") << Qt::Key_A << Qt::KeyboardModifiers() << false;
    }

    void keysOpenTheAddress()
    {
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, opens);
        TURLLabel label(QStringLiteral("info@velmora.example"));
        label.setUrlType(TURLLabel::utMailTo);
        RecordingShellOpen shell;
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&label, &press);
        // A key the link does not use goes on to the window, where Esc or Enter may close it.
        QCOMPARE(press.isAccepted(), opens);
        QCOMPARE(shell.opened.size(), opens ? 1U : 0U);
        if (opens) {
            QCOMPARE(shell.opened.front(), QUrl("mailto:info@velmora.example"));
            // A held key opens the address once and still does not reach the window.
            QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
            QApplication::sendEvent(&label, &repeat);
            QVERIFY(repeat.isAccepted());
            QCOMPARE(shell.opened.size(), 1U);
        }
    }
};

QTEST_MAIN(TestURLLabel)
#include "test_URLLabel.moc"
