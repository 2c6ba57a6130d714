// The mail page's reading area holds the conversation view from the
// program's factory: it shows the conversation of the mails the page asks
// for, and the page's flag reports reach it.
#include "conversationSupport.h"
#include "mail/reading/MailChatForm.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailpage/mailPageSupport.h"
#include "public/widgets/widgetTestSupport.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace conversationTest;

// Quiet workers, the program's own conversation pane.
class PaneFactory : public mailPageTest::RecordingFactory
{
public:
    // The qualified call names the program's own version, so whatever RecordingFactory does for
    // this pane is passed over; the other windows stay with RecordingFactory.
    QWidget* createConversationPane(QWidget* parent) override { return WindowFactory::createConversationPane(parent); }
};

class tst_MailPageConversation : public QObject
{
    Q_OBJECT
private slots:
    void readingAreaShowsTheConversation();
};

void tst_MailPageConversation::readingAreaShowsTheConversation()
{
    QVERIFY(widgettest::registerSkin());
    QTemporaryDir data;
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    installTemplates();
    writeStore(threeMails());
    mailPageTest::writeAccountList({account()});
    PaneFactory factory;
    // Installed before the form is built, so the form gets its pane from this factory. The block
    // below ends before the factory is taken out again, so the host and its form are gone by then.
    WindowFactory::setInstance(&factory);
    {
        QWidget host;
        auto* form = new MailInfoForm(false, &host);
        host.resize(1400, 800);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* pane = form->findChild<MailChatForm*>();
        QVERIFY(pane);
        QCOMPARE(form->shownAccount(), account());

        // Made before the conversation is asked for, so that no loadFinished is missed.
        QSignalSpy loaded(pane->webView()->page(), &QWebEnginePage::loadFinished);
        form->showMailConversation({QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX-uid-3")});
        QCOMPARE(form->findChild<QStackedWidget*>(QStringLiteral("stackedWidgetDetailedMailInfoForm"))
                     ->currentWidget()
                     ->objectName(),
                 QStringLiteral("pageDetailedMailInfo"));
        QCOMPARE(pane->records().size(), 2);
        // wait() only sees a signal that comes while it waits; the second half accepts one that
        // came earlier.
        QVERIFY(loaded.wait(60000) || !loaded.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(pane->webView()->page()->title(), QStringLiteral("conversation-ready"), 60000);

        // The page's star report for one of the shown mails reaches the pane.
        QVERIFY(QMetaObject::invokeMethod(form, "signalChangeMailStarStateToChat",
                                          Q_ARG(QString, QStringLiteral("INBOX-uid-3")), Q_ARG(bool, false)));
        // The report carries false, yet the row INBOX-uid-3 must end with starflag true;
        // INBOX-uid-1 must stay at false, so the report may touch only the mail it names.
        for (const QSqlRecord& r : pane->records())
            QCOMPARE(r.value("starflag").toBool(), r.value("mailid").toString() == QLatin1String("INBOX-uid-3"));
    }
    WindowFactory::setInstance(nullptr);
}

int main(int argc, char* argv[])
{
    // Has to come before the QApplication is built, because Qt reads this attribute when the
    // application object starts up.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    tst_MailPageConversation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mailPageConversation.moc"
