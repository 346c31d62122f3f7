#include <optional>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "GuiTestSupport.h"
#include "MainU.h"

using velmora::TMainForm;

namespace {

// Five links: a duplicate, a folder, a root-relative and an absolute one.
const QByteArray kPage = "<a href=\"one.htm\">x</a><a href=\"Sub/Two.htm\"><a href=\"one.htm\">"
                         "<a href=\"/root.htm\"><a href=\"http://example.com/Page\">";

} // namespace

class TestListOptions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::optional<ConfigFolders> m_folders;

    QString pagePath() const { return m_dir.filePath(QStringLiteral("index.htm")); }

    void openPage(TMainForm& window, const QByteArray& html = kPage)
    {
        ::openPage(window, m_dir.path(), html);
        QVERIFY(findNamed<QToolButton>(&window, "SaveButton")->isEnabled());
    }

    // Saves through the Save dialog with the `filter`-th file type picked, as a user picks it,
    // and `typed` as the name.
    static void saveAs(TMainForm& window, int filter, const QString& typed)
    {
        whenModalShown<QFileDialog>([filter, typed](QFileDialog* dialog) {
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (types == nullptr) {
                qFatal("the file dialog has no file type list");
            }
            // Picked with the keyboard, so that the list reports it as a user's choice.
            QTest::keyClick(types, Qt::Key_Home);
            for (int i = 0; i < filter; ++i) {
                QTest::keyClick(types, Qt::Key_Down);
            }
            for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
                view->clearSelection();
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        clickToolButton(&window, "SaveButton");
        QVERIFY(waitForWorkToEnd(&window));
    }

    static QListView* list(TMainForm& window)
    {
        return findNamed<QListView>(&window, "LNKListBox");
    }
    static QAction* action(TMainForm& window, const char* name)
    {
        auto* found = window.findChild<QAction*>(QLatin1String(name));
        if (found == nullptr) {
            qFatal("no action %s", name);
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folders.emplace(m_dir.path());
    }
    void cleanup()
    {
        QCOMPARE(dropPendingAnswers(), 0);
        m_folders.reset();
    }

    void togglesChangeWhatIsShown_data()
    {
        QTest::addColumn<bool>("unique");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        QTest::newRow("neither") << false << false
                                 << QStringList{"one.htm",
                                                "sub/two.htm",
                                                "one.htm",
                                                "/root.htm",
                                                "http://example.com/page"}
                                 << "5 links found";
        QTest::newRow("unique") << true << false
                                << QStringList{"one.htm",
                                               "sub/two.htm",
                                               "/root.htm",
                                               "http://example.com/page"}
                                << "5 links found, 4 of 5 links shown";
        QTest::newRow("absolute") << false << true
                                  << QStringList{"{DIR}/one.htm",
                                                 "{DIR}/sub/two.htm",
                                                 "{DIR}/one.htm",
                                                 "/root.htm",
                                                 "http://example.com/page"}
                                  << "5 links found";
        QTest::newRow("both") << true << true
                              << QStringList{"{DIR}/one.htm",
                                             "{DIR}/sub/two.htm",
                                             "/root.htm",
                                             "http://example.com/page"}
                              << "5 links found, 4 of 5 links shown";
    }

    void togglesChangeWhatIsShown()
    {
        QFETCH(bool, unique);
        QFETCH(bool, absolute);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        rows.replaceInStrings(QStringLiteral("{DIR}"), QStringLiteral("file://") + m_dir.path());
        TMainForm window;
        openPage(window);
        action(window, "UniqueAction")->setChecked(unique);
        action(window, "AbsoluteAction")->setChecked(absolute);
        QCOMPARE(listed(window), rows);
        QCOMPARE(::status(window), status);

        // Opening still goes by the link as found; turned off, everything is back.
        action(window, "UniqueAction")->setChecked(false);
        action(window, "AbsoluteAction")->setChecked(false);
        QCOMPARE(listed(window).size(), 5);
        QCOMPARE(::status(window), QStringLiteral("5 links found"));
    }

    void togglesAreRemembered()
    {
        {
            TMainForm window;
            openPage(window);
            action(window, "UniqueAction")->trigger();
            clickToolButton(&window, "ToolButton1");
        }
        const QByteArray stored = ConfigFolders::read(m_folders->settingsFile());
        QVERIFY2(stored.contains("\nUnique=1\n") && stored.contains("\nAbsolute=0\n"), stored);

        TMainForm window;
        QVERIFY(action(window, "UniqueAction")->isChecked());
        QVERIFY(!action(window, "AbsoluteAction")->isChecked());
        QCOMPARE(status(window), QStringLiteral("Welcome to Velmora!"));
        openPage(window);
        QCOMPARE(listed(window).size(), 4);
    }

    void filterNarrowsAndEscapeClearsIt()
    {
        TMainForm window;
        openPage(window);
        auto* field = findNamed<QLineEdit>(&window, "FilterEdit");
        QVERIFY(!field->isVisible());

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(field->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("ONE"));
        QCOMPARE(listed(window), QStringList({"one.htm", "one.htm"}));
        QCOMPARE(status(window), QStringLiteral("5 links found, 2 of 5 links shown"));
        // A text that is not a longer form of the last one looks at every link again.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral(".H"));
        QCOMPARE(listed(window), QStringList({"one.htm", "sub/two.htm", "one.htm", "/root.htm"}));

        // Save writes what is shown.
        const QString target = m_dir.filePath(QStringLiteral("shown.txt"));
        saveAs(window, 0, target);
        QCOMPARE(readAll(target), QByteArray("one.htm\r\nsub/two.htm\r\none.htm\r\n/root.htm\r\n"));

        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QCOMPARE(field->text(), QString());
        QCOMPARE(listed(window).size(), 5);
        QCOMPARE(status(window), QStringLiteral("5 links found"));
    }

    // The field fits in the smallest window as it is: the list gives way, and the window keeps
    // its size when the field goes. A larger font stands for a desktop whose widgets are taller.
    void filterFieldKeepsTheWindowSize()
    {
        const QFont font = QApplication::font();
        const auto restoreFont = qScopeGuard([font] { QApplication::setFont(font); });
        QFont larger = font;
        larger.setPointSizeF(font.pointSizeF() * 1.6);
        QApplication::setFont(larger);

        TMainForm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize before = window.size();
        QCOMPARE(window.frameGeometry().size(), QSize(251, 201));

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        auto* field = findNamed<QLineEdit>(&window, "FilterEdit");
        QVERIFY(field->isVisible());
        QTest::qWait(50);
        QCOMPARE(window.size(), before);
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(window.size(), before);
    }

    // With Absolute on, the filter matches the resolved links, and Save (written on the worker)
    // and Copy all write them as shown.
    void absoluteLinksFilteredAndSaved()
    {
        TMainForm window;
        openPage(window);
        action(window, "AbsoluteAction")->setChecked(true);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(findNamed<QLineEdit>(&window, "FilterEdit"), QStringLiteral("FILE:"));
        const QString dir = QStringLiteral("file://") + m_dir.path();
        const QStringList rows{dir + "/one.htm", dir + "/sub/two.htm", dir + "/one.htm"};
        QCOMPARE(listed(window), rows);
        QCOMPARE(status(window), QStringLiteral("5 links found, 3 of 5 links shown"));

        const QString target = m_dir.filePath(QStringLiteral("absolute.txt"));
        saveAs(window, 0, target);
        QCOMPARE(readAll(target), (rows.join(QStringLiteral("\r\n")) + "\r\n").toUtf8());
        action(window, "CopyAllAction")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), rows.join(u'\n'));
    }

    void copyAllCopiesWhatIsShown()
    {
        TMainForm window;
        openPage(window);
        QTest::keyClick(list(window), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(
            QGuiApplication::clipboard()->text(),
            QStringLiteral("one.htm\nsub/two.htm\none.htm\n/root.htm\nhttp://example.com/page"));

        action(window, "UniqueAction")->setChecked(true);
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(findNamed<QLineEdit>(&window, "FilterEdit"), QStringLiteral("htm"));
        action(window, "CopyAllAction")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("one.htm\nsub/two.htm\n/root.htm"));
    }

    void exportFormats_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("html");
        QTest::newRow("links list by default") << 0 << "links"
                                               << "links.txt" << false;
        QTest::newRow("CSV filter gives .csv") << 1 << "links"
                                               << "links.csv" << false;
        QTest::newRow("JSON filter gives .json") << 2 << "links"
                                                 << "links.json" << false;
        QTest::newRow("typed extension wins") << 0 << "typed.json"
                                              << "typed.json" << false;
        QTest::newRow("typed extension in capitals") << 2 << "typed.CSV"
                                                     << "typed.CSV" << false;
        QTest::newRow("other extension follows the filter") << 1 << "links.dat"
                                                            << "links.dat" << false;
        QTest::newRow("HTML mode: CSV with anchor texts") << 1 << "links"
                                                          << "links.csv" << true;
        QTest::newRow("HTML mode: JSON with anchor texts") << 2 << "links"
                                                           << "links.json" << true;
    }

    // Unique is on, so the offsets are those of each link's first place. The HTML mode keeps
    // the links' case and gives each its anchor's text.
    void exportFormats()
    {
        QFETCH(int, filter);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(bool, html);
        TMainForm window;
        if (html) {
            clickToolButton(&window, "OptionsHtml");
        }
        openPage(window);
        action(window, "UniqueAction")->setChecked(true);
        saveAs(window, filter, m_dir.filePath(typed));
        const QString path = m_dir.filePath(saved);
        QCOMPARE(status(window), QStringLiteral("File: \"%1\" saved!").arg(saved));
        const QByteArray bytes = readAll(path);
        QFile::remove(path);

        const QString suffix = QFileInfo(saved).suffix().toLower();
        if (suffix == u"txt") {
            QCOMPARE(bytes,
                     QByteArray("one.htm\r\nsub/two.htm\r\n/root.htm\r\n"
                                "http://example.com/page\r\n"));
        } else if ((suffix == u"csv" || (suffix == u"dat" && filter == 1)) && html) {
            QCOMPARE(bytes,
                     QByteArray("link,text,offset\r\none.htm,x,0\r\nSub/Two.htm,,23\r\n"
                                "/root.htm,,63\r\nhttp://example.com/Page,,83\r\n"));
        } else if (suffix == u"csv" || (suffix == u"dat" && filter == 1)) {
            QCOMPARE(bytes,
                     QByteArray("link,text,offset\r\none.htm,,0\r\nsub/two.htm,,23\r\n"
                                "/root.htm,,63\r\nhttp://example.com/page,,83\r\n"));
        } else {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            const QJsonArray objects = document.array();
            const QStringList links =
                html
                    ? QStringList{"one.htm", "Sub/Two.htm", "/root.htm", "http://example.com/Page"}
                    : QStringList{"one.htm", "sub/two.htm", "/root.htm", "http://example.com/page"};
            const QList<int> offsets{0, 23, 63, 83};
            QCOMPARE(objects.size(), links.size());
            for (qsizetype i = 0; i < objects.size(); ++i) {
                const QJsonObject object = objects[i].toObject();
                QCOMPARE(object.keys(), QStringList({"link", "offset", "text"}));
                QCOMPARE(object[u"link"].toString(), links[i]);
                QCOMPARE(object[u"text"].toString(),
                         html && i == 0 ? QStringLiteral("x") : QString());
                QCOMPARE(object[u"offset"].toInt(), offsets[i]);
            }
        }
    }

    void exportSaysWhenBytesWereReplaced()
    {
        TMainForm window;
        openPage(window, "<a href=\"caf\xE9.htm\">");
        saveAs(window, 2, m_dir.filePath(QStringLiteral("latin.json")));
        QCOMPARE(status(window),
                 QStringLiteral("File: \"latin.json\" saved! Bytes that are not UTF-8 were "
                                "written as U+FFFD."));
        const auto objects =
            QJsonDocument::fromJson(readAll(m_dir.filePath(QStringLiteral("latin.json")))).array();
        QCOMPARE(objects.size(), 1);
        QCOMPARE(objects[0].toObject()[u"link"].toString(), QStringLiteral("caf\uFFFD.htm"));
    }

    // A page's links and texts go into a spreadsheet through a CSV export: none may become a
    // formula there.
    void csvExportKeepsFormulasOut()
    {
        TMainForm window;
        clickToolButton(&window, "OptionsHtml");
        openPage(window,
                 "<a href=\"=HYPERLINK(&quot;http://e.example/&quot;)\">@SUM(A1)</a>"
                 "<a href=\"+1;2\">-x</a>");
        saveAs(window, 1, m_dir.filePath(QStringLiteral("formulas.csv")));
        QCOMPARE(readAll(m_dir.filePath(QStringLiteral("formulas.csv"))),
                 QByteArray("link,text,offset\r\n"
                            "\"'=HYPERLINK(\"\"http://e.example/\"\")\",'@SUM(A1),0\r\n"
                            "\"'+1;2\",'-x,64\r\n"));
    }
};

QTEST_MAIN(TestListOptions)
#include "test_ListOptions.moc"
