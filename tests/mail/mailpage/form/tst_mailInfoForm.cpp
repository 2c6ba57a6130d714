// The mail page's frame: the names other code and the skins rely on, the
// width-driven toolbar, the window and page buttons, the maximise picture,
// the preview layouts and the blank / conversation page switch.

#include "mail/mailpage/MailInfoForm.h"
#include "public/constants.h"
#include "public/widgets/widgetTestSupport.h"
#include "public/windowFactory.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the conversation pane: records what the page asks it to show.
class FakeConversationPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // One entry for each call, in call order: the account and the mail ids. Its size tells whether
    // the page loaded again or only switched pages.
    QList<QPair<QString, QStringList>> loads;
public slots:
    // The page knows the pane only as a QWidget and has to reach this slot by name through the
    // meta-object. A change to the name or the argument types would leave loads empty.
    void loadMailConversation(QString account, QStringList mailIds) { loads.append({account, mailIds}); }
};

class PaneFactory : public WindowFactory
{
public:
    // The page owns the pane as its parent; the QPointer turns null when the pane is deleted, so
    // the factory never holds a dangling pointer.
    QPointer<FakeConversationPane> pane;
    // Called while the page is being built, so the factory must be installed before the
    // MailInfoForm is constructed.
    QWidget* createConversationPane(QWidget* parent) override
    {
        pane = new FakeConversationPane(parent);
        return pane;
    }
};

// The form inside a shown container, so that resizes reach it at once.
struct Page {
    // Declared before form because members are initialised in this order and the form takes the
    // host as its parent. The host's destructor deletes the form, so form is a plain pointer.
    QWidget host;
    MailInfoForm* form;
    Page() : form(new MailInfoForm(false, &host))
    {
        host.resize(1400, 700);
        // The host has no layout, so the form keeps the size given here and setWidth can change it
        // freely. 1288 is the starting width that the toolbar rows count from.
        form->resize(1288, 662);
        host.show();
    }
    template <typename T>
    T* get(const char* name) const
    {
        // A widget of another class counts as missing too, as findChild matches both type and
        // name; the result is then null, and the warning says which name it was.
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }
    void setWidth(int w) { form->resize(w, form->height()); }
};

// State -> image of a button style sheet ("" for the plain state).
QMap<QString, QString> imagesByState(const QString& styleSheet)
{
    QMap<QString, QString> out;
    // For "QPushButton:hover { image: url(x.png) }" the captures are ":hover" and "x.png". [^}]
    // keeps a match inside one pair of braces, so a rule without an image cannot take the picture
    // of the next one.
    static const QRegularExpression rule(
        QStringLiteral(R"(QPushButton(:\w+)?\s*\{[^}]*?image\s*:\s*url\(([^)]+)\))"));
    auto it = rule.globalMatch(styleSheet);
    while (it.hasNext()) {
        const auto m = it.next();
        // mid(1) drops the colon, so ":hover" becomes "hover", while the plain rule has nothing to
        // drop. When a state comes twice the later rule wins, as it does in a style sheet.
        out.insert(m.captured(1).mid(1), m.captured(2));
    }
    return out;
}

} // namespace

class tst_MailInfoForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void objectNames_data();
    void objectNames();

    void toolbarByWidth_data();
    void toolbarByWidth();

    void buttonsSignal_data();
    void buttonsSignal();

    void maximizeButtonImages();

    void previewLayouts_data();
    void previewLayouts();

    void conversationPage();
    void listOnlyStillLoadsConversation();
    void blankPageWithoutPane();

    void formShowsActiveLanguage_data();
    void formShowsActiveLanguage();
};

void tst_MailInfoForm::initTestCase()
{
    QVERIFY(widgettest::registerSkin());
    // The page's teardown empties "tmp" below the data folder: give it one.
    static QTemporaryDir data;
    // The folder is static so that it outlives this function: appDataPath points into it for all
    // the tests, and it is removed when the program ends.
    QVERIFY(data.isValid());
    appDataPath = data.path();
}

void tst_MailInfoForm::cleanup()
{
    // Runs after each data row, also after a failed one. The factories are locals of their tests,
    // so the global pointer must not be left aimed at one that is gone.
    WindowFactory::setInstance(nullptr);
}

void tst_MailInfoForm::objectNames_data()
{
    // Each row pairs an object name with the exact class name expected for it. Layouts are listed
    // beside widgets, since they are found by name as well.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    const char* rows[][2] = {
        {"gridLayout_2", "QGridLayout"},
        {"widgetMailFormHeader", "QWidget"},
        {"widgetMailBox", "QWidget"},
        {"widgetMainMenu", "QWidget"},
        {"verticalLayout", "QVBoxLayout"},
        {"labelLogo", "QLabel"},
        {"toolButtonMailInfoWindowMenuReceive", "QToolButton"},
        {"toolButtonMailInfoWindowMenuWrite", "QToolButton"},
        {"toolButtonMailInfoWindowMenuReply", "QToolButton"},
        {"toolButtonMailInfoWindowMenuReplyAll", "QToolButton"},
        {"toolButtonMailInfoWindowMenuForward", "QToolButton"},
        {"toolButtonMailInfoWindowMenuDelete", "QToolButton"},
        {"frameMailInfoWindowExtended", "QFrame"},
        {"pushButtonMailInfoWindowMenuExtra", "QPushButton"},
        {"pushButtonMainWindowMinimize", "QPushButton"},
        {"pushButtonMainWindowMaximize", "QPushButton"},
        {"pushButtonMainWindowClose", "QPushButton"},
        {"lineEditSearchMail", "QLineEdit"},
        {"labelMailInfoFormSearch", "QLabel"},
        {"pushButtonSearchExtension", "QPushButton"},
        {"pushButtonMailInfoWindowMenuDropDown", "QPushButton"},
        {"treeWidgetMailFormBoxInfo", "QTreeWidget"},
        {"pushButtonAddNewAccount", "QPushButton"},
        {"pushButtonMainWindowMail", "QPushButton"},
        {"pushButtonMainWindowContact", "QPushButton"},
        {"pushButtonMainWindowCalendar", "QPushButton"},
        {"widgetExtension", "QWidget"},
        {"label_6", "QLabel"},
        {"label_7", "QLabel"},
        {"label_8", "QLabel"},
        {"lineEditSender", "QLineEdit"},
        {"lineEditReceiver", "QLineEdit"},
        {"lineEditSubject", "QLineEdit"},
        {"splitterMail", "QSplitter"},
        {"treeViewMailList", "QTreeView"},
        {"stackedWidgetDetailedMailInfoForm", "QStackedWidget"},
        {"pageBlank", "QWidget"},
        {"gridLayout", "QGridLayout"},
        {"labelBodyLogo", "QLabel"},
        {"labelMailInfoFormMailAccount", "QLabel"},
        {"pageDetailedMailInfo", "QWidget"},
        {"verticalLayout_3", "QVBoxLayout"},
    };
    for (const auto& r : rows)
        QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
}

void tst_MailInfoForm::objectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    MailInfoForm form(false, nullptr);
    // The search is for QObject because layouts are not widgets. It goes through all levels below
    // the form, and exactly one hit is allowed: a second object of the same name would make
    // findChild by name ambiguous.
    const QList<QObject*> found = form.findChildren<QObject*>(name);
    QCOMPARE(found.size(), 1);
    // This is the object's own class, not a base class: a subclass with its own Q_OBJECT would
    // report its own name and fail, even though a cast to the listed kind would work.
    QCOMPARE(QString::fromLatin1(found.first()->metaObject()->className()), kind);
}

void tst_MailInfoForm::toolbarByWidth_data()
{
    // The width before the tested one is part of the case, because on some bounds the result
    // depends on the side the page comes from.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<bool>("replyAll");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("extra");

    // With the rows below, these pin the steps from both sides: Delete shows at 1231 but not at
    // 1230, Forward at 1121 but not at 1119, Reply all at 1041 but not at 1039.
    QTest::newRow("1231 wide") << 1288 << 1231 << true << true << true << true << false;
    QTest::newRow("1230") << 1288 << 1230 << true << true << true << false << true;
    QTest::newRow("1121") << 1288 << 1121 << true << true << true << false << true;
    QTest::newRow("1119") << 1288 << 1119 << true << true << false << false << true;
    QTest::newRow("1041") << 1288 << 1041 << true << true << false << false << true;
    QTest::newRow("1039") << 1288 << 1039 << true << false << false << false << true;
    QTest::newRow("1231 from narrow") << 1000 << 1231 << true << true << true << true << false;
    // Unlike 1120 and 1040, the bound at 1230 gives the same buttons from either side; compare the
    // row "1230", which comes from 1288.
    QTest::newRow("1230 from narrow") << 1000 << 1230 << true << true << true << false << true;
    // On the two bounds the buttons keep the state of the width before.
    QTest::newRow("1120 narrowing") << 1200 << 1120 << true << true << true << false << true;
    // At 1100 Forward is already hidden, and 1120 itself does not bring it back; in the row above
    // it was still shown at 1200 and stays.
    QTest::newRow("1120 widening") << 1100 << 1120 << true << true << false << false << true;
    // One jump from 1288 skips the widths from 1121 to 1230 where Delete would be hidden, so
    // Delete keeps its shown state although the extra button appears too.
    QTest::newRow("1120 from wide") << 1288 << 1120 << true << true << true << true << true;
    QTest::newRow("1040 narrowing") << 1100 << 1040 << true << true << false << false << true;
    QTest::newRow("1040 widening") << 1000 << 1040 << true << false << false << false << true;
    // Below 948 the extra button would cover Reply (the extra menu offers
    // it then); at 896 (the window's minimum) the whole page still fits.
    QTest::newRow("948") << 1288 << 948 << true << false << false << false << true;
    QTest::newRow("947") << 1288 << 947 << false << false << false << false << true;
    QTest::newRow("896 minimum") << 1288 << 896 << false << false << false << false << true;
    // Reply, hidden at 896, has to come back once the page is wide enough again.
    QTest::newRow("1000 from minimum") << 896 << 1000 << true << false << false << false << true;
}

void tst_MailInfoForm::toolbarByWidth()
{
    QFETCH(int, from);
    QFETCH(int, width);
    QFETCH(bool, reply);
    QFETCH(bool, replyAll);
    QFETCH(bool, forward);
    QFETCH(bool, remove);
    QFETCH(bool, extra);

    Page page;
    // The page and its header strip go no narrower than 896.
    QCOMPARE(page.form->minimumWidth(), 896);
    QCOMPARE(page.get<QWidget>("widgetMailFormHeader")->minimumWidth(), 896);
    // Two resizes, so that the page really holds the width "from" before it takes the tested one.
    // When "from" is 1288 the first changes nothing, as Page starts there.
    page.setWidth(from);
    page.setWidth(width);
    // Shows that no minimum width held the page back; otherwise the checks below would test
    // another width than the row says.
    QCOMPARE(page.form->width(), width);

    // isVisible is true only when all the parents are visible as well, which is why Page shows its
    // host.
    QCOMPARE(page.get<QToolButton>("toolButtonMailInfoWindowMenuReplyAll")->isVisible(), replyAll);
    QCOMPARE(page.get<QToolButton>("toolButtonMailInfoWindowMenuForward")->isVisible(), forward);
    QCOMPARE(page.get<QToolButton>("toolButtonMailInfoWindowMenuDelete")->isVisible(), remove);
    QCOMPARE(page.get<QToolButton>("toolButtonMailInfoWindowMenuReply")->isVisible(), reply);
    auto* ex = page.get<QPushButton>("pushButtonMailInfoWindowMenuExtra");
    QCOMPARE(ex->isVisible(), extra);

    // The window buttons and the search field always end at the right edge;
    // the extra button, when shown, sits just left of them.
    auto* frame = page.get<QFrame>("frameMailInfoWindowExtended");
    // QRect::right() is the last pixel inside, one less than the edge: at width 1231 the frame
    // must have right() equal to 1230.
    QCOMPARE(frame->geometry().right() + 1, width);
    if (extra)
        QCOMPARE(ex->geometry().right() + 1, frame->x());
}

void tst_MailInfoForm::buttonsSignal_data()
{
    // Each row says what one click must send: the number carried by the window or page signal, or
    // that the signal must not come at all.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("windowButton");   // -1: none
    QTest::addColumn<int>("page");           // -1: none
    QTest::addColumn<bool>("login");

    QTest::newRow("minimise") << "pushButtonMainWindowMinimize" << 0 << -1 << false;
    QTest::newRow("maximise") << "pushButtonMainWindowMaximize" << 1 << -1 << false;
    QTest::newRow("close") << "pushButtonMainWindowClose" << 2 << -1 << false;
    QTest::newRow("contacts") << "pushButtonMainWindowContact" << -1 << 1 << false;
    QTest::newRow("calendar") << "pushButtonMainWindowCalendar" << -1 << 2 << false;
    // The mail page is the current page: its own button asks for nothing.
    QTest::newRow("mail") << "pushButtonMainWindowMail" << -1 << -1 << false;
    QTest::newRow("add account") << "pushButtonAddNewAccount" << -1 << -1 << true;
}

void tst_MailInfoForm::buttonsSignal()
{
    QFETCH(QString, button);
    QFETCH(int, windowButton);
    QFETCH(int, page);
    QFETCH(bool, login);

    Page p;
    // All three signals are watched for every button, so a click that also sends one of the others
    // fails too.
    QSignalSpy windowSpy(p.form, &MailInfoForm::signalMainWindowButtonClicked);
    QSignalSpy pageSpy(p.form, &MailInfoForm::signalWidgetMainMenuClicked);
    QSignalSpy loginSpy(p.form, &MailInfoForm::signalShowLoginForm);

    auto* b = p.form->findChild<QPushButton*>(button);
    QVERIFY(b);
    // Tells a hidden button apart from one that is shown but sends nothing.
    QVERIFY(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());

    // The count is checked before first() is read, since first() needs a list that is not empty.
    QCOMPARE(windowSpy.size(), windowButton < 0 ? 0 : 1);
    if (windowButton >= 0)
        QCOMPARE(windowSpy.first().first().toInt(), windowButton);
    QCOMPARE(pageSpy.size(), page < 0 ? 0 : 1);
    if (page >= 0)
        QCOMPARE(pageSpy.first().first().toInt(), page);
    QCOMPARE(loginSpy.size(), login ? 1 : 0);
}

void tst_MailInfoForm::maximizeButtonImages()
{
    Page p;
    auto* b = p.get<QPushButton>("pushButtonMainWindowMaximize");
    using Images = QMap<QString, QString>;
    const Images maximise{{"", ":/Skin/brelmond_magnify01.png"},
                          {"hover", ":/Skin/brelmond_magnify02.png"},
                          {"pressed", ":/Skin/brelmond_magnify03.png"}};
    const Images restore{{"", ":/Skin/brelmond_maximum01.png"},
                         {"hover", ":/Skin/brelmond_maximum02.png"},
                         {"pressed", ":/Skin/brelmond_maximum03.png"}};
    // Comparing style sheets only compares names; loading each picture proves that the names lead
    // to real images in the skin.
    for (const QString& image : maximise.values() + restore.values())
        QVERIFY2(!QPixmap(image).isNull(), qPrintable(image));

    QCOMPARE(imagesByState(b->styleSheet()), maximise);
    p.form->slotMailInfoFormMaximized(false);   // just maximised
    QCOMPARE(imagesByState(b->styleSheet()), restore);
    // The same state a second time must change nothing: the slot follows its argument and does not
    // toggle the picture on each call.
    p.form->slotMailInfoFormMaximized(false);
    QCOMPARE(imagesByState(b->styleSheet()), restore);
    p.form->slotMailInfoFormMaximized(true);    // back to normal size
    QCOMPARE(imagesByState(b->styleSheet()), maximise);
}

void tst_MailInfoForm::previewLayouts_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("stackShown");

    QTest::newRow("start") << QStringList{} << int(Qt::Horizontal) << true;
    QTest::newRow("bottom") << QStringList{"bottom"} << int(Qt::Vertical) << true;
    QTest::newRow("bottom then right") << QStringList{"bottom", "right"} << int(Qt::Horizontal) << true;
    QTest::newRow("list only") << QStringList{"list"} << int(Qt::Horizontal) << false;
    // Hiding the preview keeps the splitter's orientation, so it stays vertical here.
    QTest::newRow("bottom, list only") << QStringList{"bottom", "list"} << int(Qt::Vertical) << false;
    QTest::newRow("list only, bottom") << QStringList{"list", "bottom"} << int(Qt::Vertical) << true;
    // The steps begin with "bottom", so "right" has two things to undo: the vertical splitter and
    // the hidden preview.
    QTest::newRow("list only, right") << QStringList{"bottom", "list", "right"} << int(Qt::Horizontal) << true;
}

void tst_MailInfoForm::previewLayouts()
{
    QFETCH(QStringList, steps);
    QFETCH(int, orientation);
    QFETCH(bool, stackShown);

    Page p;
    auto* splitter = p.get<QSplitter>("splitterMail");
    auto* stack = p.get<QStackedWidget>("stackedWidgetDetailedMailInfoForm");
    auto* list = p.form->findChild<QWidget*>(QStringLiteral("treeViewMailList"));
    for (const QString& s : steps) {
        // Any step other than "bottom" and "right" means list only, so a misspelt step in a row
        // would hide the preview.
        if (s == QLatin1String("bottom"))
            p.form->slotActionBottomPreview();
        else if (s == QLatin1String("right"))
            p.form->slotActionRightPreview();
        else
            p.form->slotActionDisplayMailListOnly();
    }
    QCOMPARE(int(splitter->orientation()), orientation);
    QCOMPARE(stack->isVisible(), stackShown);
    QVERIFY(list->isVisible());
    // Positions are compared only while the preview is shown, as a hidden pane gets no place in
    // the splitter. The list comes first, with the preview to its right or below it.
    if (stackShown) {
        // The two panes share the splitter along its orientation.
        if (orientation == Qt::Horizontal)
            QVERIFY(stack->x() >= list->geometry().right());
        else
            QVERIFY(stack->y() >= list->geometry().bottom());
    }
}

void tst_MailInfoForm::conversationPage()
{
    // Declared before the page so that it is destroyed after it, and installed before it because
    // the page asks for its pane while being built.
    PaneFactory factory;
    WindowFactory::setInstance(&factory);
    Page p;
    QVERIFY(factory.pane);
    auto* stack = p.get<QStackedWidget>("stackedWidgetDetailedMailInfoForm");
    QCOMPARE(factory.pane->parentWidget(), p.form->findChild<QWidget*>(QStringLiteral("pageDetailedMailInfo")));
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));

    // One id is enough to turn to the conversation page and load the pane once. Only the ids are
    // compared; the account passed along is not.
    p.form->showMailConversation({QStringLiteral("m17")});
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageDetailedMailInfo"));
    QCOMPARE(factory.pane->loads.size(), 1);
    QCOMPARE(factory.pane->loads.first().second, QStringList{QStringLiteral("m17")});

    // An empty list goes back to the blank page without calling the pane, so the number of loads
    // stays at 1.
    p.form->showMailConversation({});
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));
    QCOMPARE(factory.pane->loads.size(), 1);
}

void tst_MailInfoForm::listOnlyStillLoadsConversation()
{
    PaneFactory factory;
    WindowFactory::setInstance(&factory);
    Page p;
    auto* stack = p.get<QStackedWidget>("stackedWidgetDetailedMailInfoForm");

    // With the preview hidden, a chosen mail is still loaded and its page made current, so that
    // showing the preview later needs no second load.
    p.form->slotActionDisplayMailListOnly();
    p.form->showMailConversation({QStringLiteral("m1"), QStringLiteral("m2")});
    QVERIFY(!stack->isVisible());
    QCOMPARE(factory.pane->loads.size(), 1);
    QCOMPARE(factory.pane->loads.first().second, (QStringList{"m1", "m2"}));

    // Nothing is chosen again here: the conversation page must already be the current one when the
    // preview comes back.
    p.form->slotActionRightPreview();
    QVERIFY(stack->isVisible());
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageDetailedMailInfo"));
    QVERIFY(factory.pane->isVisible());
}

void tst_MailInfoForm::blankPageWithoutPane()
{
    // Offscreen there is no web engine, so the factory gives no pane.
    Page p;
    auto* stack = p.get<QStackedWidget>("stackedWidgetDetailedMailInfoForm");
    // A mail is asked for, but with no pane to show it the page must stay on the blank picture
    // instead of turning to an empty conversation page.
    p.form->showMailConversation({QStringLiteral("m1")});
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageBlank"));
    QVERIFY(p.get<QLabel>("labelBodyLogo")->isVisible());
    // A label can be visible without a picture, so the picture is checked on its own.
    QVERIFY(!p.get<QLabel>("labelBodyLogo")->pixmap(Qt::ReturnByValue).isNull());
}

void tst_MailInfoForm::formShowsActiveLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("simplified") << "lang_CH";
    QTest::newRow("traditional") << "lang_TC";
    QTest::newRow("english") << "lang_EN";
}

// Builds the form twice, without and with a translator, and compares the texts pair by pair. A
// text that stayed the same was not translated.
void tst_MailInfoForm::formShowsActiveLanguage()
{
    QFETCH(QString, language);

    // What the form shows with no language: the source texts.
    struct Shown {
        QString name, text;
    };
    // Empty texts are left out, and the suffix tells which property a text came from. Two forms
    // built by the same code list their children in the same order, so entries with the same index
    // belong together.
    auto collect = [](MailInfoForm& form) {
        QList<Shown> out;
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
            if (!b->text().isEmpty())
                out.append({b->objectName() + ".text", b->text()});
        for (QLabel* l : form.findChildren<QLabel*>())
            if (!l->text().isEmpty())
                out.append({l->objectName() + ".text", l->text()});
        for (QLineEdit* e : form.findChildren<QLineEdit*>())
            if (!e->placeholderText().isEmpty())
                out.append({e->objectName() + ".placeholder", e->placeholderText()});
        for (QWidget* w : form.findChildren<QWidget*>())
            if (!w->toolTip().isEmpty())
                out.append({w->objectName() + ".tip", w->toolTip()});
        return out;
    };
    QList<Shown> sources;
    {
        // Built before any translator is installed, so its texts are the sources themselves.
        MailInfoForm plain(false, nullptr);
        sources = collect(plain);
    }
    // Guards against an empty pass: with nothing collected, the loop at the end would check
    // nothing and still succeed.
    QVERIFY(sources.size() >= 11);

    QTranslator translator;
    QVERIFY(widgettest::loadLanguage(translator, language));
    // Installed before the form is constructed, so that the texts it sets while being built are
    // translated.
    QApplication::installTranslator(&translator);
    MailInfoForm form(false, nullptr);
    const QList<Shown> shown = collect(form);
    // Taken out before the first check that can leave the function, so the next row starts without
    // a language. The collected texts are copies and do not change with it.
    QApplication::removeTranslator(&translator);

    // A text translated to nothing would be missing from the second list and shift the pairs after
    // it, so the sizes are compared before the entries.
    QCOMPARE(shown.size(), sources.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i].name, sources[i].name);
        // A text built in code is an identifier the user must never see.
        const bool identifier = sources[i].text.contains(QLatin1Char('_'));
        // Catches translations made only of blanks, which collect does not leave out.
        QVERIFY2(!shown[i].text.trimmed().isEmpty(), qPrintable(shown[i].name));
        // In English an ordinary source text may equal its translation, so there only sources with
        // an underscore must differ. In the two Chinese languages every text must differ from its
        // source.
        if (identifier || language != QLatin1String("lang_EN"))
            QVERIFY2(shown[i].text != sources[i].text, qPrintable(shown[i].name + ": " + shown[i].text));
    }
}

QTEST_MAIN(tst_MailInfoForm)
#include "tst_mailInfoForm.moc"
