// Size texts, attachment and known-sender icons, avatar initials and
// colours, and the line-edit context menu.
#include "public/getUserAccountInfo.h"
#include "public/officialAccountTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QResource>
#include <QSet>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>

// Checks the display helpers of getUserAccountInfo against tables of inputs and expected results,
// and works its context menu on real line edits. initTestCase has to register the skin and install
// the English texts first, because the icon tests load images below ":/Skin" and the menu tests
// find entries by their English wording. Tests that look at officialAccountMap build their own
// object, since the map is filled on demand and a shared one would carry entries over. The menu
// tests go through runMenu, which acts on the menu from a timer while the call that shows it is
// still running.
class TestDisplayUtils : public QObject
{
    Q_OBJECT
    getUserAccountInfo info;
    // Stays a member because the application keeps only a pointer to an installed translator, so
    // it must live as long as the tests use it.
    QTranslator english;

    // Runs the menu; inspect(menu) is called while it is open and returns
    // the entry to pick (or nullptr to dismiss it).
    void runMenu(QLineEdit* edit, const std::function<QAction*(QMenu*)>& inspect)
    {
        bool seen = false;
        // Set before the menu opens: showLineEditContextMenu has to stay in the menu's event loop,
        // and this timer fires inside that loop, still using the variables of this call by
        // reference.
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Noted before inspect runs, so a failed check in there is not also reported as a menu
            // that never opened.
            seen = true;
            QAction* pick = inspect(menu);
            if (pick) {
                // Return triggers the active entry, so the pick must be made active first. This
                // takes the keyboard path of a user instead of calling trigger() directly.
                menu->setActiveAction(pick);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        // Fallback so that a menu left open cannot block the run: after 3 seconds any open popup
        // is closed. It captures nothing, as it may fire after this call has returned.
        QTimer::singleShot(3000, [] {
            if (QWidget* w = QApplication::activePopupWidget())
                w->close();
        });
        info.showLineEditContextMenu(edit);
        QVERIFY2(seen, "the menu did not open");
    }

    // Compares the whole text, so an entry is found only under its exact English wording. The
    // nullptr for no match makes runMenu dismiss the menu.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(QStringLiteral(TAVIX_BIN_DIR "/image.dll")));
        QVERIFY(english.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_EN.qm")));
        // The menu tests compare texts such as "Undo" and "Select All", so this must be active
        // before the first menu is built.
        QCoreApplication::installTranslator(&english);
    }

    void sizeWithUnit_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("text");
        // Empty input gives empty text, unlike "0" or unreadable input, which both give "0 B".
        QTest::newRow("empty") << "" << "";
        QTest::newRow("zero") << "0" << "0 B";
        QTest::newRow("100") << "100" << "100 B";
        QTest::newRow("927") << "927" << "927 B";
        // A unit is left only when the value is above 1024, not at it: 1024 stays in bytes, while
        // 1025 / 1024 is 1.0009 and shows as "1.0KB". Plain bytes have a blank before the unit,
        // scaled values have none.
        QTest::newRow("1024 stays bytes") << "1024" << "1024 B";
        QTest::newRow("1025") << "1025" << "1.0KB";
        QTest::newRow("1536") << "1536" << "1.5KB";
        // The same edge one unit up: 1048576 / 1024 is exactly 1024.0, so it stays in KB, and one
        // byte more moves it to MB.
        QTest::newRow("1048576 stays KB") << "1048576" << "1024.0KB";
        QTest::newRow("1048577") << "1048577" << "1.0MB";
        // 3758096384 / 1073741824 is 3.5.
        QTest::newRow("3.5 GB") << "3758096384" << "3.5GB";
        // GB is the last unit, so 2 TB is shown as 2048.0GB.
        QTest::newRow("no unit above GB") << "2199023255552" << "2048.0GB";
        QTest::newRow("not a number") << "abc" << "0 B";
        QTest::newRow("blanks around") << " 2048 " << "2.0KB";
    }
    void sizeWithUnit()
    {
        QFETCH(QString, count);
        QFETCH(QString, text);
        QCOMPARE(info.getSizeWithUnit(count), text);
    }

    void attachmentIcon_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("icon");
        QTest::newRow("pdf") << "report.pdf" << "brelmond_Details_pdf.png";
        // Only the image extensions ignore case: "REPORT.PDF" falls to the default icon, while
        // "PHOTO.JPG" and "a.Bmp" get the one shared image icon.
        QTest::newRow("PDF in capitals: default") << "REPORT.PDF" << "brelmond_Details_default.png";
        QTest::newRow("JPG in capitals: image") << "PHOTO.JPG" << "brelmond_Details_png.png";
        QTest::newRow("gif") << "a.gif" << "brelmond_Details_png.png";
        QTest::newRow("bmp") << "a.Bmp" << "brelmond_Details_png.png";
        // The extension starts after the last dot, so "tar" plays no part here.
        QTest::newRow("last dot") << "backup.tar.rar" << "brelmond_Details_rar.png";
        QTest::newRow("docx") << "cv.docx" << "brelmond_Details_docx.png";
        QTest::newRow("html") << "page.html" << "brelmond_Details_html.png";
        // Without a dot the whole name is taken as the extension, so a file called "txt" gets the
        // text icon and "Makefile" the default one.
        QTest::newRow("no dot: the name is the extension") << "txt" << "brelmond_Details_txt.png";
        QTest::newRow("no dot, unknown") << "Makefile" << "brelmond_Details_default.png";
        QTest::newRow("trailing dot") << "odd." << "brelmond_Details_default.png";
        QTest::newRow("unknown") << "data.zip" << "brelmond_Details_default.png";
    }
    void attachmentIcon()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, icon);
        QCOMPARE(info.getAttachmentIconPath(fileName), ":/Skin/attach/" + icon);
    }

    // Every icon the attachment display can name is in the skin file.
    void attachmentIconsExist()
    {
        // "x" matches no known extension and so brings in the default icon; "a.png" covers the
        // icon shared by the image types.
        const QStringList names = {"a.png", "x", "a.pptx", "a.ppt", "a.xlsx", "a.xls", "a.docx", "a.doc",
                                   "a.txt", "a.rar", "a.psd", "a.pdf", "a.mp3", "a.html"};
        for (const QString& name : names) {
            const QString path = info.getAttachmentIconPath(name);
            // The image is null when the resource is missing or cannot be decoded, so both cases
            // fail with the path in the message.
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QVERIFY(image.width() >= 30 && image.height() >= 30);
        }
    }

    void headPortrait_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<int>("colour");
        QTest::newRow("digit and letter") << "7x" << "7x" << 1;
        // In the letter pairs the second character picks the colour: b lies before G and gives 0,
        // while u in "Xu" lies in G to Z and gives 1.
        QTest::newRow("ab: b is below G") << "ab" << "ab" << 0;
        QTest::newRow("Xu: u is in G to Z") << "Xu" << "Xu" << 1;
        QTest::newRow("underscore and g") << "_g" << "_g" << 1;
        QTest::newRow("six is zero, then a") << "6a" << "6a" << 0;
        // The blank ends the initials after one character, and the digit alone gives the colour,
        // here 3.
        QTest::newRow("nine") << "9 lives" << "9" << 3;
        QTest::newRow("chinese") << QString::fromUtf8("张三") << QString::fromUtf8("张") << 0;
        QTest::newRow("letter then chinese") << QString::fromUtf8("h张") << "h" << 0;
        // A lone letter gets 0 even though x lies in G to Z, because that range is applied to a
        // second character.
        QTest::newRow("one letter") << "x" << "x" << 0;
        // The emoji takes two UTF-16 units, so cutting the name after one QChar would leave half a
        // character.
        QTest::newRow("emoji kept whole") << QString::fromUtf8("😀 Li") << QString::fromUtf8("😀") << 0;
    }
    void headPortrait()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(int, colour);
        QString gotInitials;
        // No row expects -1, so an index that was never set makes the test fail.
        int gotColour = -1;
        info.getHeadPortraitInfo(name, gotInitials, gotColour);
        QCOMPARE(gotInitials, initials);
        QCOMPARE(gotColour, colour);
    }

    void headPortraitOfEmptyNameSetsNothing()
    {
        // Both outputs start with values the method would not produce. An empty name must leave
        // them alone, so a caller has to give them sensible values beforehand.
        QString initials = "keep";
        int colour = 42;
        info.getHeadPortraitInfo(QString(), initials, colour);
        QCOMPARE(initials, QString("keep"));
        QCOMPARE(colour, 42);
    }

    void portraitColour_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("colour");
        QTest::newRow("v") << "victor" << 4;
        // 5 is the index for names with no usable first character; the punctuation and full-width
        // rows end there too.
        QTest::newRow("empty") << "" << 5;
        QTest::newRow("digit 0") << "0day" << 0;
        QTest::newRow("digit 6") << "6" << 0;
        QTest::newRow("digit 7") << "7" << 1;
        QTest::newRow("upper A lowered") << "Alice" << 1;
        // The rows d and e, k and l, r and s sit on both sides of a group edge, so a shifted limit
        // breaks at least one of them.
        QTest::newRow("d") << "dan" << 1;
        QTest::newRow("e") << "eve" << 2;
        QTest::newRow("k") << "kim" << 2;
        QTest::newRow("l") << "lee" << 3;
        QTest::newRow("r") << "rose" << 3;
        QTest::newRow("s") << "sam" << 4;
        // The letter group would be 5, but that index belongs to names without a usable start, so
        // z is shown with 4 like s and v.
        QTest::newRow("z is 5, shown as 4") << "zoe" << 4;
        QTest::newRow("punctuation") << "!bang" << 5;
        // A Chinese name is sorted by the first letter of its reading: 张 gets the index of z, 李
        // that of l and 蔡 that of c.
        QTest::newRow("chinese z") << QString::fromUtf8("张三") << 4;
        QTest::newRow("chinese l") << QString::fromUtf8("李明") << 3;
        QTest::newRow("chinese c") << QString::fromUtf8("蔡") << 1;
        QTest::newRow("full-width letter gives nothing") << QString::fromUtf8("Ａ") << 5;
    }
    void portraitColour()
    {
        QFETCH(QString, name);
        QFETCH(int, colour);
        QCOMPARE(info.getPortraitColorIndex(name), colour);
    }

    void officialAccountTable()
    {
        // Pins the table size, so a row added or removed by accident is noticed; a wanted change
        // must update this number.
        QCOMPARE(officialAccountRowCount, 61);
        // Keys must be unique because the rows go into a map, where a second equal key would
        // replace the first and leave fewer entries than rows.
        QSet<QString> keys;
        int providerRows = 0;
        const QString provider = QString::fromLatin1(officialAccountProviderDomain);
        for (int i = 0; i < officialAccountRowCount; ++i) {
            const QString key = QString::fromLatin1(officialAccountRows[i].key);
            QVERIFY2(!keys.contains(key), qPrintable(key));
            keys.insert(key);
            QCOMPARE(key, key.toLower().trimmed());
            // A key with "@" is one full address and is allowed only at the provider's own domain;
            // the other keys stand for whole domains.
            if (key.contains('@')) {
                QVERIFY2(key.endsWith("@" + provider), qPrintable(key));
                ++providerRows;
            }
            const QString path = ":/Skin/officialAccounts/" + QString::fromLatin1(officialAccountRows[i].icon) + ".png";
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        }
        // Without at least one such row the address check above would pass without testing
        // anything.
        QVERIFY(providerRows >= 1);
    }

    void officialAccountMapFillsOnce()
    {
        getUserAccountInfo fresh;
        QVERIFY(fresh.officialAccountMap.isEmpty());
        fresh.initOfficialAccountMap();
        QCOMPARE(fresh.officialAccountMap.size(), officialAccountRowCount);
        QCOMPARE(fresh.officialAccountMap.value("intl.paypal.com"), QString("paypal"));
        fresh.officialAccountMap.insert("example.org", "custom");
        fresh.initOfficialAccountMap();
        QCOMPARE(fresh.officialAccountMap.value("example.org"), QString("custom"));

        // A map that already holds something is left alone: with one preset entry the size stays
        // 1, where filling it would give 62.
        getUserAccountInfo preset;
        preset.officialAccountMap.insert("example.org", "custom");
        preset.initOfficialAccountMap();
        QCOMPARE(preset.officialAccountMap.size(), 1);
    }

    void officialAccountIcon_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("icon");
        QTest::newRow("name and address") << "PayPal <service@intl.paypal.com>" << "paypal";
        QTest::newRow("bare address") << "notice@jd.com" << "jd";
        QTest::newRow("domain in capitals") << "Alerts <alert@ICBC.com.cn>" << "icbc";
        QTest::newRow("shared icon") << "x@amazon.cn" << "amazon";
        QTest::newRow("provider system sender") << "Mail Team <10000@qq.com>" << "qqmail";
        QTest::newRow("provider user") << "friend@qq.com" << "";
        QTest::newRow("provider sub-domain user") << "friend@vip.qq.com" << "";
        // "evilqq.com" ends in "qq.com" but is another domain, so comparing only the end of the
        // address would wrongly match.
        QTest::newRow("look-alike domain") << "10000@evilqq.com" << "";
        QTest::newRow("unknown domain") << "someone@example.org" << "";
        QTest::newRow("empty") << "" << "";
    }
    void officialAccountIcon()
    {
        QFETCH(QString, sender);
        QFETCH(QString, icon);
        getUserAccountInfo fresh;
        const QString path = fresh.getOfficialAccountIcon(sender);
        QCOMPARE(path, icon.isEmpty() ? QString() : ":/Skin/officialAccounts/" + icon + ".png");
        // The lookup fills the map by itself, also for an empty or unknown sender.
        QCOMPARE(fresh.officialAccountMap.size(), officialAccountRowCount);
    }

    void contextMenuEntries()
    {
        QLineEdit edit;
        edit.setText("hello");
        // Three characters from position 1 of "hello" are "ell", the text Copy has to put on the
        // clipboard.
        edit.setSelection(1, 3);
        QApplication::clipboard()->setText("pasted");
        edit.show();
        runMenu(&edit, [&](QMenu* menu) -> QAction* {
            // The checks sit in an inner lambda that returns nothing, because the QtTest macros
            // leave with a plain return, which would not compile where a QAction* is due. After a
            // failed check the outer lambda still picks an entry, so the menu closes.
            [&] {
                QCOMPARE(menu->size(), QSize(160, 189));
                const QList<QAction*> acts = menu->actions();
                QCOMPARE(acts.size(), 8);
                // Separators count as actions, which is why the six real entries are at 0, 2, 3,
                // 4, 5 and 7.
                QVERIFY(acts.at(1)->isSeparator());
                QVERIFY(acts.at(6)->isSeparator());
                const QStringList texts = {acts.at(0)->text(), acts.at(2)->text(), acts.at(3)->text(),
                                           acts.at(4)->text(), acts.at(5)->text(), acts.at(7)->text()};
                QCOMPARE(texts, QStringList({"Undo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
                QCOMPARE(acts.at(0)->shortcut(), QKeySequence(QKeySequence::Undo));
                QCOMPARE(acts.at(3)->shortcut(), QKeySequence(QKeySequence::Copy));
                QCOMPARE(acts.at(7)->shortcut(), QKeySequence(QKeySequence::SelectAll));
                for (int i : {0, 2, 3, 4, 5, 7})
                    QVERIFY2(acts.at(i)->isEnabled(), qPrintable(acts.at(i)->text()));
            }();
            return entry(menu, "Copy");
        });
        QCOMPARE(QApplication::clipboard()->text(), QString("ell"));
    }

    void contextMenuDisablesWhatDoesNotApply()
    {
        QLineEdit edit;
        // With an empty clipboard and an empty edit there is nothing to cut, copy, paste, delete
        // or select.
        QApplication::clipboard()->clear();
        edit.show();
        runMenu(&edit, [&](QMenu* menu) -> QAction* {
            [&] {
                // Undo stays enabled even though this edit has nothing to undo.
                QVERIFY(entry(menu, "Undo")->isEnabled());
                for (const char* t : {"Cut", "Copy", "Paste", "Delete", "Select All"})
                    QVERIFY2(!entry(menu, t)->isEnabled(), t);
            }();
            return nullptr;
        });
    }

    void contextMenuDeleteClearsAllText()
    {
        QLineEdit edit;
        edit.setText("hello world");
        // Only "hello" is selected, yet the whole line must be empty afterwards: Delete does not
        // stop at the selection.
        edit.setSelection(0, 5);
        edit.show();
        runMenu(&edit, [&](QMenu* menu) { return entry(menu, "Delete"); });
        QCOMPARE(edit.text(), QString());
    }

    void contextMenuPasteAndSelectAll()
    {
        QLineEdit edit;
        edit.setText("ab");
        // The cursor between a and b makes the insert position visible: "XY" must give "aXYb", not
        // "abXY".
        edit.setCursorPosition(1);
        QApplication::clipboard()->setText("XY");
        edit.show();
        runMenu(&edit, [&](QMenu* menu) { return entry(menu, "Paste"); });
        QCOMPARE(edit.text(), QString("aXYb"));
        // A second menu on the same edit, working on the text the paste has left.
        runMenu(&edit, [&](QMenu* menu) { return entry(menu, "Select All"); });
        QCOMPARE(edit.selectedText(), QString("aXYb"));
    }
};

QTEST_MAIN(TestDisplayUtils)
#include "tst_displayUtils.moc"
