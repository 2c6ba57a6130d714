// Every text the message box and the progress dialog look up has wording in
// each of the three language files installed beside the program, and the
// dialogs show that wording when the language is active.

#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/progressDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QResource>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// Checks the dialog texts in two steps. First each row of the table is looked up directly in each
// language file, which finds missing wording without opening a window. Then the two dialogs are
// built with each language installed, and their buttons, title and label are compared with what
// the same translator returns. The skin and the data path are set once before both.
struct Text {
    const char* context;
    const char* source;
    const char* disambiguation;   // as the code passes it to tr()
    bool formText;                // designer-form text, shown as is in English
};

// Context, source and disambiguation are the lookup key, so a text that is added or renamed in one
// of the dialogs has to be changed here as well.
const Text texts[] = {
    {"MsgBox", "msgBox_retrieveSecurityCode", "msgBoxRetrieveSecurityCode", false},
    {"MsgBox", "msgBox_delete", "msgBoxDelete", false},
    {"MsgBox", "Yes", nullptr, true},
    {"MsgBox", "No", nullptr, true},
    {"MsgBox", "Forever", nullptr, true},
    {"MsgBox", "Delete Mail", nullptr, true},
    {"progressDialog", "progress_title", "progressTitle", false},
    {"progressDialog", "progress_content", "progressContent", false},
    {"progressDialog", "Receive Messages", nullptr, true},
    {"progressDialog", "Cancel", nullptr, true},
};

} // namespace

class tst_DialogTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextHasWording_data();
    void everyTextHasWording();
    void dialogsShowActiveLanguage_data();
    void dialogsShowActiveLanguage();

private:
    QTemporaryDir dataDir;
};

void tst_DialogTranslations::initTestCase()
{
    QVERIFY(dataDir.isValid());
    // Points the program's data path at a temporary folder before a dialog is built, so the tests
    // stay away from real user data.
    appDataPath = dataDir.path();
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
}

void tst_DialogTranslations::everyTextHasWording_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("index");
    // Three languages with ten texts each make 30 rows, and the row name tells which text of which
    // language failed.
    for (const char* lang : {"lang_CH", "lang_TC", "lang_EN"})
        for (int i = 0; i < int(sizeof texts / sizeof texts[0]); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3").arg(lang, texts[i].context, texts[i].source)))
                << QString::fromLatin1(lang) << i;
}

void tst_DialogTranslations::everyTextHasWording()
{
    QFETCH(QString, language);
    QFETCH(int, index);
    // Rows carry only an index because Text is not a type known to Qt's meta-type system, which
    // test columns require.
    const Text& t = texts[index];

    QTranslator translator;
    // The name has no suffix; QTranslator tries it with ".qm" added.
    QVERIFY(translator.load(installPath(QStringLiteral("language/%1").arg(language))));
    // Asks the translator itself instead of tr(): a missing entry gives an empty string here,
    // while tr() would return the source text and hide the gap.
    const QString wording = translator.translate(t.context, t.source, t.disambiguation);
    QVERIFY2(!wording.trimmed().isEmpty(), "no wording");
    // Identifiers never reach the user; form texts do in English only.
    if (!t.formText || language != QLatin1String("lang_EN"))
        QVERIFY2(wording != QLatin1String(t.source), qPrintable(wording));
}

void tst_DialogTranslations::dialogsShowActiveLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("simplified") << "lang_CH";
    QTest::newRow("traditional") << "lang_TC";
    QTest::newRow("english") << "lang_EN";
}

void tst_DialogTranslations::dialogsShowActiveLanguage()
{
    QFETCH(QString, language);
    QTranslator translator;
    QVERIFY(translator.load(installPath(QStringLiteral("language/%1").arg(language))));
    // Installed before the dialogs are built, so that the texts they set up on creation are
    // already in this language.
    QApplication::installTranslator(&translator);

    {
        QScopedPointer<MsgBox> box(new MsgBox(QStringLiteral("t"), QStringLiteral("m"), MsgBoxQuestion));
        // This mode relabels the buttons: OK shows the delete wording and Cancel shows "No", which
        // is what the checks below expect.
        box->setDeleteMailMode();
        // The buttons are found by object name, so renaming one in the form makes findChild return
        // nullptr here.
        QCOMPARE(box->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->text(),
                 translator.translate("MsgBox", "msgBox_delete"));
        QCOMPARE(box->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->text(),
                 translator.translate("MsgBox", "No"));
        QCOMPARE(box->findChild<QPushButton*>(QStringLiteral("pushButtonDeleteMail"))->text(),
                 translator.translate("MsgBox", "Delete Mail"));
    }
    {
        progressDialog dlg(1, QStringLiteral("ivan@example.org"));
        // The account follows the translated title directly, so any separator must be part of the
        // wording.
        QCOMPARE(dlg.windowTitle(),
                 translator.translate("progressDialog", "progress_title") + QStringLiteral("ivan@example.org"));
        QCOMPARE(dlg.findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->text(),
                 translator.translate("progressDialog", "Cancel"));
        // The tip is compared after the reset, which must leave the label with the general
        // progress text.
        dlg.resetProgressBar();
        QCOMPARE(dlg.findChild<QLabel*>(QStringLiteral("labelProgressTip"))->text(),
                 translator.translate("progressDialog", "progress_content"));
    }
    // Taken out again so that the next row sees only its own language.
    QApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_DialogTranslations)
#include "tst_dialogTranslations.moc"
