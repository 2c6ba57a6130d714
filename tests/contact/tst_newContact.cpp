// The new-contact dialog, offscreen with a recorded worker: the completion
// rows against the configured domains (a plain name, the text after ";",
// after "@"), the pop-up narrowing and a choice replacing the field, the
// portrait preview (an organisation's domain, the provider's system sender
// by whole address, Latin and Chinese initials, a cleared address), Save's
// checks and the entry sent, the dialog shut while the job runs and open
// again after "error" with its box, closed accepted after "success", and
// dragging.

#include "contactPageSupport.h"

#include "contact/NewContact.h"
#include "login/loginSettings.h"
#include "public/installSettings.h"

#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace contactTest;

// Each test gets a new dialog for kOwner from init(), fills its fields and reads back the
// completion rows, the portrait or the job that Save hands to the bench's factory. No worker runs
// by itself: a job stays open until the test calls finish() with a result, so a test can look at
// the dialog while it is busy. The dialog deletes itself on close and its jobs are its children,
// which is why both are held through pointers that turn null.
class tst_NewContact : public QObject
{
    Q_OBJECT
    Bench bench;
    // Turns null when the dialog deletes itself after closing; the tests wait for that with
    // QTRY_VERIFY(!dialog).
    QPointer<NewContact> dialog;

    QLineEdit* nameField() const { return dialog->findChild<QLineEdit*>("lineEditNewContactUserName"); }
    QLineEdit* mailField() const { return dialog->findChild<QLineEdit*>("lineEditNewContactMailAddress"); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(name); }
    // All rows built for the typed text, before the completer narrows them down to what the pop-up
    // would show.
    QStringList rowsOffered() const { return texts(dialog->completionModel()); }

private slots:
    void initTestCase() { QVERIFY(bench.setUp()); }
    void cleanupTestCase() { bench.tearDown(); }
    void init()
    {
        closeAll<MsgBox>();
        // Emptied for each test, so jobs.first() is this dialog's job and the counts start at
        // zero.
        bench.factory.jobs.clear();
        dialog = new NewContact(kOwner);
        dialog->show();
    }
    void cleanup()
    {
        // Does nothing if the dialog has already deleted itself. Otherwise it ends the dialog
        // whatever its state, without the close that a running job would refuse.
        delete dialog.data();
        closeAll<MsgBox>();
    }

    void shape();
    void completionRows_data();
    void completionRows();
    void popUpNarrowsAndChoiceReplaces();
    void configuredDomains();
    void portrait_data();
    void portrait();
    void clearedAddressBringsBackInitials();
    void saveChecks_data();
    void saveChecks();
    void shutWhileTheJobRuns();
    void closesAcceptedOnSuccess();
    void dragMovesTheDialog();
};

void tst_NewContact::shape()
{
    QCOMPARE(dialog->size(), QSize(498, 573));
    // The window type bits are masked out, so just the hints are compared, and they must be
    // exactly these two.
    QCOMPARE(dialog->windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // Without this, closing the dialog as the last visible window could end the application.
    QVERIFY(!dialog->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("New contact"));
    QCOMPARE(mailField()->completer(), dialog->completer());
    QCOMPARE(dialog->completer()->model(), dialog->completionModel());
    QCOMPARE(dialog->completer()->caseSensitivity(), Qt::CaseSensitive);
    QCOMPARE(button("pushButtonNewContactPortrait")->text(), QString());
    // With no name typed yet there are no initials, and the portrait shows background number 1.
    QVERIFY(button("pushButtonNewContactPortrait")->styleSheet().contains("pc_touxiang1.png"));
}

void tst_NewContact::completionRows_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("a plain name") << "anna" << "anna";
    QTest::newRow("after the at sign") << "anna@gm" << "anna";
    QTest::newRow("after a semicolon") << "a@b.example;bob" << "bob";
    QTest::newRow("after a semicolon and an at sign") << "a@b.example;bob@q" << "bob";
    QTest::newRow("nothing") << "" << "";
}

void tst_NewContact::completionRows()
{
    QFETCH(QString, typed);
    QFETCH(QString, prefix);
    // A line edit reports a change only when its text differs. The field starts empty, so the row
    // with "" would rebuild nothing without this step.
    mailField()->setText("x");
    mailField()->setText(typed);
    QStringList expected;
    for (const QString& domain : LoginSettings::current().completerDomains)
        expected << prefix + domain;
    // Pins the default list, so that the comparison below cannot pass with two empty lists.
    QCOMPARE(LoginSettings::current().completerDomains.size(), 7);
    QCOMPARE(rowsOffered(), expected);
    // Each row carries its own size, as wide as the address field and 30 high, so the pop-up lines
    // up with the field.
    for (int r = 0; r < dialog->completionModel()->rowCount(); ++r)
        QCOMPARE(dialog->completionModel()->index(r, 0).data(Qt::SizeHintRole).toSize(), QSize(mailField()->width(), 30));
}

void tst_NewContact::popUpNarrowsAndChoiceReplaces()
{
    mailField()->setText("anna@gm");
    QCompleter* c = dialog->completer();
    // Setting the text from code does not run the completer as typing does, so the prefix is
    // handed over by hand.
    c->setCompletionPrefix(mailField()->text());
    // The model holds "anna" with all seven domains, and only one of those rows begins with
    // "anna@gm".
    QCOMPARE(c->completionCount(), 1);
    QCOMPARE(c->currentCompletion(), QStringLiteral("anna@gmail.com"));
    // The rows built after ";" do not begin with the field's text.
    mailField()->setText("a@b.example;bob");
    c->setCompletionPrefix(mailField()->text());
    QCOMPARE(c->completionCount(), 0);
    // A choice replaces the whole field.
    emit c->activated(QStringLiteral("bob@qq.com"));
    QCOMPARE(mailField()->text(), QStringLiteral("bob@qq.com"));
}

void tst_NewContact::configuredDomains()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("installation.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Login]\nCompleterDomains=corp.example, mail.example\n");
    f.close();
    // Only the [Login] group: the file is incomplete but read.
    InstallSettings::loadFromFile(ini);
    // Loading the file alone is not enough: LoginSettings keeps its own values until it is
    // reloaded. The rows then follow with the next change of the text.
    LoginSettings::reload();
    mailField()->setText("eve");
    // The rows are taken now and compared last. A failing compare leaves the test at once and
    // would otherwise keep these two domains for the tests that follow.
    const QStringList rows = rowsOffered();
    InstallSettings::loadFromFile(QString());
    LoginSettings::reload();
    // The file names the domains without "@" and with a blank after the comma; the settings add
    // the one and drop the other.
    QCOMPARE(rows, (QStringList{"eve@corp.example", "eve@mail.example"}));
}

void tst_NewContact::portrait_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("icon");      // the known sender's picture, or empty
    QTest::addColumn<QString>("initials");
    // The number in the background picture's name; -1 fills the column where a known sender's
    // picture is expected and is not read.
    QTest::addColumn<int>("colour");
    QTest::newRow("an organisation's domain, whatever the name") << "Mira" << "service@icbc.com.cn"
                                                                 << ":/Skin/officialAccounts/icbc.png" << "" << -1;
    QTest::newRow("in angle brackets") << "Mira" << "ICBC <service@icbc.com.cn>"
                                       << ":/Skin/officialAccounts/icbc.png" << "" << -1;
    // This provider's domain is shared by ordinary users, so only the whole address brings its
    // picture; the next row, with the same domain, falls back to initials.
    QTest::newRow("the provider's system sender") << "Mira" << "10000@qq.com" << ":/Skin/officialAccounts/qqmail.png"
                                                  << "" << -1;
    QTest::newRow("another address of the provider") << "Mira" << "mira@qq.com" << "" << "Mi" << 1;
    // The first two letters of the name, not one from each word: "Mira Stone" gives "Mi". Its
    // second letter lies outside a to f, hence background 1.
    QTest::newRow("Latin initials") << "Mira Stone" << "mira@example.org" << "" << "Mi" << 1;
    // The second letter "b" lies within a to f, which gives background 0.
    QTest::newRow("a to f after the first letter") << "Abe" << "abe@example.org" << "" << "Ab" << 0;
    // One character is enough here, the first of three, and the address may be empty: the initials
    // come from the name alone.
    QTest::newRow("Chinese initial") << QString::fromUtf8("\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e") << ""
                                     << "" << QString::fromUtf8("\xe7\x8e\x8b") << 0;
    // A leading digit stands alone, with background 2 and nothing taken from the next word.
    QTest::newRow("a digit") << "8 Bit" << "" << "" << "8" << 2;
}

void tst_NewContact::portrait()
{
    QFETCH(QString, name);
    QFETCH(QString, mail);
    QFETCH(QString, icon);
    QFETCH(QString, initials);
    QFETCH(int, colour);
    nameField()->setText(name);
    mailField()->setText(mail);
    QPushButton* p = button("pushButtonNewContactPortrait");
    // A known sender's picture takes the place of both the initials and the coloured background,
    // so the style is down to the bare border rule.
    if (!icon.isEmpty()) {
        QCOMPARE(p->styleSheet(), QStringLiteral("QPushButton{border:none;}"));
        QCOMPARE(p->text(), QString());
        QVERIFY(!p->icon().isNull());
        // A path that does not exist would give an empty picture to compare with, so the resource
        // itself is checked as well.
        QVERIFY(QFile::exists(icon));
        // Images in different formats do not compare as equal, so both are drawn at 55 pixels and
        // brought to one format first.
        QCOMPARE(p->icon().pixmap(55).toImage().convertToFormat(QImage::Format_ARGB32),
                 QIcon(icon).pixmap(55).toImage().convertToFormat(QImage::Format_ARGB32));
        return;
    }
    QCOMPARE(p->text(), initials);
    QVERIFY(p->icon().isNull());
    QVERIFY(p->styleSheet().contains(QStringLiteral("pc_touxiang%1.png").arg(colour)));
    // Background 0 goes with the text colour #204dac; the other backgrounds go with white text.
    QVERIFY(p->styleSheet().contains(colour == 0 ? "#204dac" : "color:white"));
}

void tst_NewContact::clearedAddressBringsBackInitials()
{
    nameField()->setText("Mira Stone");
    mailField()->setText("info@icbc.com.cn");
    // The organisation's picture is showing now, so the initials are gone although the name is
    // still filled in.
    QCOMPARE(button("pushButtonNewContactPortrait")->text(), QString());
    mailField()->clear();
    // Clearing the address is a change like any other: the portrait is worked out again from the
    // name, and the picture must be taken off as well.
    QCOMPARE(button("pushButtonNewContactPortrait")->text(), QStringLiteral("Mi"));
    QVERIFY(button("pushButtonNewContactPortrait")->icon().isNull());
}

void tst_NewContact::saveChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("entry");   // empty: the error box, nothing sent
    QTest::newRow("valid") << "Mira Stone" << "mira@example.org" << "Mira Stone<mira@example.org>";
    QTest::newRow("in angle brackets") << "Mira" << "Mira S <mira@example.org>" << "Mira<mira@example.org>";
    // One semicolon at the end is tolerated and cut off, while a second address after it is
    // refused, as the last row shows.
    QTest::newRow("a trailing semicolon") << "Mira" << "mira@example.org;" << "Mira<mira@example.org>";
    QTest::newRow("empty name") << "" << "mira@example.org" << "";
    QTest::newRow("empty address") << "Mira" << "" << "";
    QTest::newRow("not an address") << "Mira" << "mira@example" << "";
    QTest::newRow("two addresses") << "Mira" << "mira@example.org;eve@example.org" << "";
}

void tst_NewContact::saveChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, mail);
    QFETCH(QString, entry);
    nameField()->setText(name);
    mailField()->setText(mail);
    button("pushButtonNewContactSave")->click();
    if (entry.isEmpty()) {
        // The checks come before the worker: a refused entry makes no job, and the dialog stays
        // usable behind its box.
        QVERIFY(bench.factory.jobs.isEmpty());
        QCOMPARE(visibleBoxes().size(), 1);
        // The box must not block, since the click on Save has to return to the test while the box
        // is still open.
        QVERIFY(!visibleBoxes().first()->isModal());
        QCOMPARE(boxText(visibleBoxes().first()),
                 NewContact::tr("msg_content_accountOrMailError", "msgContentAccountOrMailError"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isBusy());
        return;
    }
    QCOMPARE(bench.factory.jobs.size(), 1);
    FakeContactJob* job = bench.factory.jobs.first();
    QCOMPARE(job->account, kOwner);
    QCOMPARE(job->action, int(ContactActionAdd));
    // As a child of the dialog the worker is deleted with it and cannot outlive the receiver of
    // its signal.
    QCOMPARE(job->parent(), dialog.data());
    QCOMPARE(job->addList, QStringList{entry});
    QVERIFY(visibleBoxes().isEmpty());
    // Ends the job so that the dialog is no longer busy; the error leaves it open for cleanup() to
    // delete.
    job->finish(QString::fromLatin1(resultError));
}

void tst_NewContact::shutWhileTheJobRuns()
{
    nameField()->setText("Mira");
    mailField()->setText("mira@example.org");
    button("pushButtonNewContactSave")->click();
    QVERIFY(dialog->isBusy());
    for (QWidget* w : QList<QWidget*>{button("pushButtonNewContactSave"), button("pushButtonNewContactCancel"),
                                      button("pushButtonNewContactClose"), nameField(), mailField()})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // Neither Escape, Cancel, a close nor a second Save gets through.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The slots are called directly because a disabled button would swallow the click; this way
    // their own check for a running job is tested.
    dialog->slotPushButtonNewContactCancelClicked();
    dialog->close();
    dialog->slotPushButtonNewContactSaveClicked();
    QVERIFY(dialog && dialog->isVisible());
    // The second Save made no job, so the contact cannot be sent twice.
    QCOMPARE(bench.factory.jobs.size(), 1);

    // A stale end of another worker is not this dialog's.
    FakeContactJob other(kOwner, 1, nullptr);
    // Joins a foreign worker to the dialog's own slot. The signal carries nothing that names the
    // worker, so the slot has to go by the sender.
    connect(&other, SIGNAL(signalThreadContactProcessOver(QString,QString)), dialog,
            SLOT(slotAddContactOver(QString,QString)));
    other.finish(resultSuccess);
    // Even a success from the foreign worker neither closes the dialog nor ends its wait.
    QVERIFY(dialog->isVisible() && dialog->isBusy());

    // The dialog's own worker now ends with an error, which must undo everything Save has shut.
    bench.factory.jobs.first()->finish(QString::fromLatin1(resultError));
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isBusy());
    for (QWidget* w : QList<QWidget*>{button("pushButtonNewContactSave"), button("pushButtonNewContactCancel"),
                                      button("pushButtonNewContactClose"), nameField(), mailField()})
        QVERIFY(w->isEnabled());
    // Exactly one box: the attempts made during the job and the foreign end have put up none.
    QCOMPARE(visibleBoxes().size(), 1);
    QCOMPARE(boxText(visibleBoxes().first()), NewContact::tr("msg_content_saveContactFailed", "msgContentSaveContactFailed"));
    // What was typed survives the refusal, so the user can press Save again as it stands.
    QCOMPARE(mailField()->text(), QStringLiteral("mira@example.org"));
    // Another try is another job.
    button("pushButtonNewContactSave")->click();
    QCOMPARE(bench.factory.jobs.size(), 2);
    // The second job has to end first, since Cancel is refused while one is running.
    bench.factory.jobs.last()->finish(QString::fromLatin1(resultError));
    // Now Cancel closes, rejected.
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    button("pushButtonNewContactCancel")->click();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Rejected));
    // The dialog is deleted from the event loop, not within the click, so this has to wait for it.
    QTRY_VERIFY(!dialog);
}

void tst_NewContact::closesAcceptedOnSuccess()
{
    nameField()->setText("Mira");
    mailField()->setText("mira@example.org");
    QSignalSpy finished(dialog.data(), &QDialog::finished);
    button("pushButtonNewContactSave")->click();
    // Save only starts the job; the dialog may not report a result before the worker has ended.
    QCOMPARE(finished.size(), 0);
    bench.factory.jobs.first()->finish(resultSuccess);
    // The end of the worker closes the dialog within the same call, so no waiting is needed here.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toInt(), int(QDialog::Accepted));
    QVERIFY(visibleBoxes().isEmpty());
    // It deletes itself, and its worker with it.
    QTRY_VERIFY(!dialog);
    // The list keeps its entry, but the pointer in it turns null once the job is deleted.
    QTRY_VERIFY(!bench.factory.jobs.first());
}

void tst_NewContact::dragMovesTheDialog()
{
    dialog->move(100, 100);
    const QPoint start = dialog->pos();
    QWidget* w = dialog;
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    // Built by hand so that the left button counts as held during the move. The global position is
    // taken while the dialog is still at its start, as a real cursor's would be.
    QMouseEvent move(QEvent::MouseMove, QPointF(230, 320), QPointF(w->mapToGlobal(QPoint(230, 320))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    // From the press at (200, 300) to (230, 320) the cursor has gone 30 right and 20 down, and the
    // dialog follows by just that.
    QCOMPARE(dialog->pos(), start + QPoint(30, 20));
    // Released where the cursor last was: no further shift.
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 300));
    // The dialog now stands at (130, 120), so its point (200, 300) is (330, 420) on the screen,
    // the same spot as (230, 320) before the shift from (100, 100).
    QCOMPARE(dialog->pos(), start + QPoint(30, 20));
}

QTEST_MAIN(tst_NewContact)
#include "tst_newContact.moc"
