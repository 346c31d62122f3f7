#include <QSignalSpy>

#include "GuiTestSupport.h"
#include "widgets/OvalBtn.h"

using velmora::TOvalButton;

class TestOvalBtn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only the ellipse is the button: a click in a corner, outside it, is no click.
    void clicksCountInsideTheEllipse_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("centre") << QPoint(32, 12) << true;
        QTest::newRow("left end") << QPoint(2, 12) << true;
        QTest::newRow("top edge") << QPoint(32, 1) << true;
        QTest::newRow("top left corner") << QPoint(2, 2) << false;
        QTest::newRow("bottom right corner") << QPoint(62, 22) << false;
    }

    void clicksCountInsideTheEllipse()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, clicks);
        TOvalButton button(QStringLiteral("Close"));
        button.resize(65, 25);
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(clicked.size(), clicks ? 1 : 0);
    }

    void spacePressesIt()
    {
        TOvalButton button(QStringLiteral("Close"));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 1);
    }

    void bevelWidth()
    {
        TOvalButton button;
        QCOMPARE(button.bevelWidth(), 2);
        button.setBevelWidth(4);
        QCOMPARE(button.property("bevelWidth").toInt(), 4);
        button.setBevelWidth(-3);
        QCOMPARE(button.bevelWidth(), 0);
    }

    // Pressed, focused and raised are told apart; the corners outside the ellipse stay unpainted.
    void looks()
    {
        QWidget parent;
        QPalette green;
        green.setColor(QPalette::Window, Qt::green);
        parent.setPalette(green);
        parent.setAutoFillBackground(true);
        parent.resize(65, 25);
        TOvalButton button(QStringLiteral("Close"), &parent);
        button.setGeometry(0, 0, 65, 25);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Showing the window gave its only button the focus.
        button.clearFocus();

        const QImage raised = parent.grab().toImage();
        QCOMPARE(raised.pixelColor(0, 0), QColor(Qt::green));
        QCOMPARE(raised.pixelColor(64, 24), QColor(Qt::green));
        QCOMPARE(raised.pixelColor(32, 12), button.palette().color(QPalette::Button));

        button.setDown(true);
        const QImage pressed = parent.grab().toImage();
        button.setDown(false);
        QVERIFY(pressed != raised);

        button.setFocus();
        QVERIFY(QTest::qWaitFor([&] { return button.hasFocus(); }));
        const QImage focused = parent.grab().toImage();
        QVERIFY(focused != raised);
        QVERIFY(focused != pressed);
    }
};

QTEST_MAIN(TestOvalBtn)
#include "test_OvalBtn.moc"
