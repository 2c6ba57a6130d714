// The contact worker against the account-server fake, over real stores:
// what a fetch stores where (ids, the "important" forms, pinyin, portraits,
// the account a row names, the prune), what an add sends (known addresses,
// letter case, the same address twice, bare addresses, the send statistic)
// and that the store learns the added contact, values with query
// characters as one parameter each, delete and change with their result
// words under refusals, errors and slow replies, and the bounded stop.

#include "common/fakeRequests.h"
#include "common/logCapture.h"
#include "common/storeFile.h"
#include "servers/fakeControl.h"

#include "public/constants.h"
#include "public/installSettings.h"
#include "public/jsonText.h"
#include "public/operateDB.h"
#include "thread/ThreadContact.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// The first two accounts get a store and a line in loginAccount.txt in initTestCase; the third
// gets neither. All are in lower case, because the tests expect a row filed under another spelling
// to carry this one in usermail.
const QString kOwn = QStringLiteral("owner@tavix.test");
const QString kSecond = QStringLiteral("second@tavix.test");
const QString kStranger = QStringLiteral("stranger@tavix.test");
// Goes into installation.ini as the client's limit for a reply. The delays of the tests are set
// against it: kTimeoutMs + 2000 (5000 ms) must miss it and 400 or 2000 ms must meet it, so a much
// smaller value would turn the slow-reply cases into errors.
constexpr int kTimeoutMs = 3000;

// A request holds its parameters as a list of [name, value] pairs. The first pair of that name
// wins, and an absent parameter gives the same empty text as an empty one; paramNames tells the
// two apart.
QString param(const QJsonValue& request, const QString& name)
{
    for (const QJsonValue& p : request.toObject().value("params").toArray())
        if (p.toArray().at(0).toString() == name)
            return p.toArray().at(1).toString();
    return QString();
}

// Keeps order and repeats, so one comparison with a list shows a missing, an additional and a
// misplaced parameter alike.
QStringList paramNames(const QJsonValue& request)
{
    QStringList names;
    for (const QJsonValue& p : request.toObject().value("params").toArray())
        names << p.toArray().at(0).toString();
    return names;
}

// The id is a QJsonValue so that a row can carry a number or a text. The account given here is the
// one the row names in userMail, which need not be the one whose list it is put in; the tests of
// stores and pruning rely on that.
QJsonObject friendOf(const QString& account, const QJsonValue& dataId, const QString& mail,
                     const QString& nick = QStringLiteral("Someone"))
{
    return QJsonObject{{"dataId", dataId}, {"important", "0"}, {"friendNickName", nick}, {"friendMail", mail},
                       {"userMail", account}};
}

// The server's list of an account, replacing what it held.
void seedServer(const QString& account, const QJsonArray& friends)
{
    // A failing QVERIFY returns from this helper only; the test that called it is marked as failed
    // but runs on.
    QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"friends", friends}}}}));
}

// Asks the fake for its state on each call, so it can be polled until a late request has been
// carried out. An account the fake does not know gives an empty list.
QJsonArray serverFriends(const QString& account)
{
    return fakes::accountState().value("accounts").toObject().value(account).toObject().value("friends").toArray();
}

// Turns numeric ids into text and sorts as text, so expected lists must be in that order too: "42"
// comes before "d1".
QStringList serverIds(const QString& account)
{
    QStringList ids;
    for (const QJsonValue& f : serverFriends(account))
        ids << jsonToText(f.toObject().value("dataId"));
    ids.sort();
    return ids;
}

// One entry for each send statistic, holding the contacts it named; a statistic that names no one
// is an empty text, not a missing entry.
QJsonArray statistics()
{
    return fakes::accountState().value("sendStatistics").toArray();
}

// Reads the store file directly instead of through the worker, so the checks do not depend on the
// code under test. The fixed order by dataid lets localIds be compared without sorting.
QList<QVariantMap> localRows(const QString& account)
{
    return selectOnFile(operateDB::storeFilePath(account),
                        QStringLiteral("SELECT * FROM contactInfoTable ORDER BY dataid"));
}

QStringList localIds(const QString& account)
{
    QStringList ids;
    for (const QVariantMap& row : localRows(account))
        ids << row.value("dataid").toString();
    return ids;
}

// Gives an empty map when there is no such row. Its values then read as 0 or empty text, so a test
// that expects those must also check something only a real row has.
QVariantMap localRow(const QString& account, const QString& dataId)
{
    for (const QVariantMap& row : localRows(account))
        if (row.value("dataid").toString() == dataId)
            return row;
    return QVariantMap();
}

void seedLocal(const QString& account, const QStringList& ids, const QString& mailOf = QString())
{
    const QString file = operateDB::storeFilePath(account);
    QVERIFY(execOnFile(file, QStringLiteral("DELETE FROM contactInfoTable")));
    for (const QString& id : ids)
        QVERIFY(execOnFile(file,
                           QStringLiteral("INSERT INTO contactInfoTable (dataid,important,friendnickname,friendmail,"
                                          "usermail,portrait,friendnamepinyin) VALUES (?,0,?,?,?,'','')"),
                           {id, QStringLiteral("Local ") + id,
                            mailOf.isEmpty() ? id + QStringLiteral("@local.example") : mailOf, account}));
}

// "nick|mail" of every add request, in order.
QStringList addsSent()
{
    QStringList out;
    for (const QJsonValue& r : requestsTo("friendManager/add"))
        out << param(r, "friendNickName") + "|" + param(r, "friendMail");
    return out;
}

// Lists what was asked for, not what succeeded: requests that were refused, answered with an error
// or answered too late are in it as well.
QStringList idsRequested(const QString& endpoint)
{
    QStringList out;
    for (const QJsonValue& r : requestsTo(endpoint))
        out << param(r, "dataId");
    return out;
}

} // namespace

// All tests share one temporary data directory and one fake server. initTestCase sets both up
// once, and init empties them before each data row, so a row may rely only on what it seeds
// itself.
class TestThreadContact : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // A list and not a single text, so that a missing or a repeated end signal is noticed.
    QStringList m_overs;   // "name|word" of the last job

    // Runs one job to its end; its result word ("" when it did not end).
    QString runJob(ThreadContactAction action, const std::function<void(ThreadContact&)>& configure = {},
                   const QString& account = kOwn)
    {
        m_overs.clear();
        ThreadContact job(account, action);
        // The end signal carries this name, and the check below uses it to make sure the signal
        // came from this job.
        job.setObjectName(QStringLiteral("job ") + account);
        // The setters run here, before start(), so the worker thread finds its input complete and
        // nothing is shared while it runs.
        if (configure)
            configure(job);
        // With this object as context, a signal emitted in the worker thread is queued and the
        // lambda runs in the test's thread during processEvents. m_overs therefore needs no lock,
        // but it stays empty if no events are processed.
        connect(&job, &ThreadContact::signalThreadContactProcessOver, this,
                [this](QString name, QString word) { m_overs << name + "|" + word; });
        job.start();
        QElapsedTimer t;
        t.start();
        // Waiting has to process events as well, otherwise the queued end signal would not arrive.
        // The limit of 60 seconds keeps a hanging job from blocking the whole run.
        while (!job.isFinished() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        job.wait(5000);
        // The thread may finish just after the last round of the loop, with its end signal still
        // in the queue; this call delivers it before the count is checked.
        QCoreApplication::processEvents();
        // Just one end signal with the job's own name is accepted. Otherwise the returned text
        // equals no expected word, and the failed comparison shows which signals came, if any.
        if (m_overs.size() != 1 || !m_overs.first().startsWith(job.objectName() + "|"))
            return QStringLiteral("(end signal: %1)").arg(m_overs.join(QStringLiteral("; ")));
        return m_overs.first().mid(job.objectName().size() + 1);
    }

    QString fetch() { return runJob(ContactActionFetch); }

    // The flag says whether the mail to these contacts was sent. It decides only about the send
    // statistic; new contacts are added either way.
    QString add(const QStringList& entries, bool sent)
    {
        return runJob(ContactActionAdd, [&](ThreadContact& job) {
            job.setAddContactList(entries);
            job.setSendMailSuccessFlag(sent);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        QVERIFY(dir.isValid());
        // Points the program's data path at the temporary directory. This comes before the stores
        // are created, so that the tests do not touch the data of a real installation.
        appDataPath = dir.path();
        QDir().mkpath(dir.filePath("Accounts"));
        QDir().mkpath(dir.filePath("tmp"));
        const QString ini = dir.filePath("installation.ini");
        // Directs the client to the fake and sets its time limit. The file has to be loaded before
        // the first job runs, as the timeout cases count on the 3000 ms.
        QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase(),
                                            QStringLiteral("[Network]\nAccountServerTimeoutMs=%1").arg(kTimeoutMs)));
        QVERIFY(InstallSettings::loadFromFile(ini));
        QVERIFY(operateDB().createAccountStore(kOwn, false));
        QVERIFY(operateDB().createAccountStore(kSecond, false));
        QFile list(dir.filePath("loginAccount.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Makes the two accounts count as signed in, one address a line. The file is closed, and
        // so written out, when the QFile goes out of scope at the end of this function.
        list.write((kOwn + "\r\n" + kSecond + "\r\n").toUtf8());
    }

    // QtTest calls this before each data row, not just before each test function. Recorded
    // requests, overrides and contacts of an earlier row would otherwise spoil the counts of the
    // next one.
    void init()
    {
        QVERIFY(fakes::accountReset());
        seedLocal(kOwn, {});
        seedLocal(kSecond, {});
    }

    // ------------------------------------------------------------ fetch

    void fetchImportant_data()
    {
        QTest::addColumn<QJsonValue>("important");
        QTest::addColumn<int>("stored");
        QTest::newRow("true") << QJsonValue(true) << 1;
        QTest::newRow("1") << QJsonValue(1) << 1;
        QTest::newRow("\"1\"") << QJsonValue("1") << 1;
        QTest::newRow("\"true\"") << QJsonValue("true") << 1;
        QTest::newRow("0") << QJsonValue(0) << 0;
        QTest::newRow("\"0\"") << QJsonValue("0") << 0;
        QTest::newRow("\"false\"") << QJsonValue("false") << 0;
        QTest::newRow("\"FALSE\"") << QJsonValue("FALSE") << 0;
        QTest::newRow("\"\"") << QJsonValue("") << 0;
        // Undefined stands for a row without the key; the test checks for it and then leaves
        // "important" out.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 0;
    }
    void fetchImportant()
    {
        QFETCH(QJsonValue, important);
        QFETCH(int, stored);
        QJsonObject f = friendOf(kOwn, "i1", "imp@x.example");
        // friendOf always sets the key to "0", so it has to go before the row's own form is put in
        // or left out.
        f.remove("important");
        if (!important.isUndefined())
            f.insert("important", important);
        seedServer(kOwn, {f});
        QCOMPARE(fetch(), resultSuccess);
        const QVariantMap row = localRow(kOwn, "i1");
        QCOMPARE(row.value("important").toInt(), stored);
        // A missing row would also read as important 0, so the address proves that the contact was
        // really stored in the cases that expect 0.
        QCOMPARE(row.value("friendmail").toString(), QStringLiteral("imp@x.example"));
    }

    // Ids as the service sends them: numbers become their decimal text.
    void fetchDataId_data()
    {
        QTest::addColumn<QJsonValue>("dataId");
        QTest::addColumn<QString>("stored");
        QTest::newRow("number") << QJsonValue(1234) << "1234";
        // Too large for 32 bits, and a double written in Qt's default short form would become
        // "1.7e+12". The store must get all 13 digits, or the id would no longer match the one on
        // the server.
        QTest::newRow("large number") << QJsonValue(1700000000123.0) << "1700000000123";
        QTest::newRow("text") << QJsonValue("x-77") << "x-77";
    }
    void fetchDataId()
    {
        QFETCH(QJsonValue, dataId);
        QFETCH(QString, stored);
        seedServer(kOwn, {friendOf(kOwn, dataId, "id@x.example")});
        QCOMPARE(fetch(), resultSuccess);
        QCOMPARE(localIds(kOwn), QStringList{stored});
    }

    // Replies that carry no contact change nothing of what the store holds.
    void fetchReplies_data()
    {
        // What the fake is to answer instead of its normal reply: a JSON object, a raw body, a
        // status or a delay. An empty object means no override, and the fake then answers from the
        // seeded list.
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QJsonArray>("server");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("logged");
        const QJsonObject none;
        // An empty list is a result of its own, "empty", and not an error, although isSuccess is
        // false. The refused add further down has the flag set to true.
        QTest::newRow("empty list") << QJsonObject{{"json", QJsonObject{{"isSuccess", false}, {"friendList", QJsonArray()}}}}
                                    << QJsonArray() << "empty" << "get contacts from server is empty for user " + kOwn;
        QTest::newRow("no list") << QJsonObject{{"json", QJsonObject{{"isSuccess", false}}}} << QJsonArray() << "empty"
                                 << "get contacts from server is empty for user";
        // One entry lacks the id and the other has an empty one. A list with entries but no usable
        // id is an error and not "empty", and the log gives its size and count.
        QTest::newRow("no dataId anywhere")
            << none
            << QJsonArray{QJsonObject{{"friendMail", "a@x.example"}, {"userMail", kOwn}},
                          friendOf(kOwn, "", "b@x.example")}
            << "error" << " bytes, 2 entries: ";
        QTest::newRow("not JSON") << QJsonObject{{"body", "<html>busy</html>"}} << QJsonArray() << "error"
                                  << "get contact from server failed:";
        // Valid JSON, but an array at the top. It must be turned down like unreadable text, even
        // though an entry with an id is in it.
        QTest::newRow("JSON array") << QJsonObject{{"body", "[{\"dataId\": \"z\"}]"}} << QJsonArray() << "error"
                                    << "no JSON object";
        QTest::newRow("status 500") << QJsonObject{{"status", 500}} << QJsonArray() << "error" << "HTTP status 500";
        // The reply would come after 5000 ms, but the client gives up after 3000, so there is no
        // HTTP status and the log shows 0.
        QTest::newRow("no reply in time") << QJsonObject{{"delayMs", kTimeoutMs + 2000}} << QJsonArray() << "error"
                                          << "HTTP status 0";
    }
    void fetchReplies()
    {
        QFETCH(QJsonObject, override);
        QFETCH(QJsonArray, server);
        QFETCH(QString, word);
        QFETCH(QString, logged);
        // Two contacts the server does not list. If one of these replies were taken for a complete
        // list, the prune would remove them.
        seedLocal(kOwn, {"kept1", "kept2"});
        seedServer(kOwn, server);
        if (!override.isEmpty()) {
            override.insert("endpoint", "friendManager/select");
            QVERIFY(fakes::accountOverride(override));
        }
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(fetch(), word);
        QCOMPARE(localIds(kOwn), (QStringList{"kept1", "kept2"}));
        QVERIFY2(log.any(logged), qPrintable(log.all().join('\n')));
    }

    // The store a row goes to is the one of the account it names, whatever
    // the letter case; an address that is not signed in gets no store.
    void fetchStoreOfRow_data()
    {
        QTest::addColumn<QString>("userMail");
        // The account whose store must receive the row; empty means that no store may get it.
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("word");
        QTest::newRow("this account") << kOwn << kOwn << resultSuccess;
        QTest::newRow("this account, other case") << "Owner@TAVIX.test" << kOwn << resultSuccess;
        QTest::newRow("another signed-in account") << kSecond << kSecond << resultSuccess;
        QTest::newRow("another one, other case") << "SECOND@tavix.TEST" << kSecond << resultSuccess;
        QTest::newRow("not signed in") << kStranger << "" << "error";
        QTest::newRow("no account named") << "" << "" << "error";
    }
    void fetchStoreOfRow()
    {
        QFETCH(QString, userMail);
        QFETCH(QString, store);
        QFETCH(QString, word);
        seedServer(kOwn, {friendOf(userMail, "r1", "friend@x.example", "Friend")});
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(fetch(), word);
        for (const QString& account : {kOwn, kSecond}) {
            const QVariantMap row = localRow(account, "r1");
            // Checks both directions at once: the row is in the expected store and not in the
            // other one. With an empty store name it must be in neither.
            QCOMPARE(!row.isEmpty(), account == store);
            if (!row.isEmpty())
                QCOMPARE(row.value("usermail").toString(), account);
        }
        // A row naming an address that is not signed in must not create anything for it under
        // Accounts.
        QVERIFY(!QFileInfo::exists(dir.filePath("Accounts/") + kStranger));
        if (store.isEmpty())
            QVERIFY(log.any("r1 skipped"));
    }

    // Contacts deleted on the server leave this account's table; an empty
    // list removes nothing; rows filed under another account never prune it
    // nor this one.
    void fetchPrune_data()
    {
        QTest::addColumn<QStringList>("localOwn");
        QTest::addColumn<QStringList>("localSecond");
        QTest::addColumn<QJsonArray>("server");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("ownAfter");
        QTest::addColumn<QStringList>("secondAfter");
        // The server lists a, c and n: b is not among them and goes, n is new and comes in, a and
        // c stay.
        QTest::newRow("removed on the server goes")
            << QStringList{"a", "b", "c"} << QStringList{}
            << QJsonArray{friendOf(kOwn, "a", "a@x.example"), friendOf(kOwn, "c", "c@x.example"),
                          friendOf(kOwn, "n", "n@x.example")}
            << resultSuccess << QStringList{"a", "c", "n"} << QStringList{};
        QTest::newRow("empty list removes nothing")
            << QStringList{"a", "b"} << QStringList{} << QJsonArray() << "empty" << QStringList{"a", "b"}
            << QStringList{};
        // The fetch runs for the first account, so only its table is pruned: b goes. The second
        // account gains s2 and keeps s1, although s1 is not in the list, because this list is not
        // a complete one for that account.
        QTest::newRow("another account's rows stay")
            << QStringList{"a", "b"} << QStringList{"s1"}
            << QJsonArray{friendOf(kOwn, "a", "a@x.example"), friendOf(kSecond, "s2", "s2@x.example")}
            << resultSuccess << QStringList{"a"} << QStringList{"s1", "s2"};
        // No row names the fetching account, so nothing is known about its contacts and a and b
        // must stay. The row of the stranger is skipped, but the word is still success because s2
        // was stored; with no row stored at all it would be "error".
        QTest::newRow("only other accounts' rows")
            << QStringList{"a", "b"} << QStringList{"s1"}
            << QJsonArray{friendOf(kSecond, "s2", "s2@x.example"), friendOf(kStranger, "t1", "t@x.example")}
            << resultSuccess << QStringList{"a", "b"} << QStringList{"s1", "s2"};
    }
    void fetchPrune()
    {
        QFETCH(QStringList, localOwn);
        QFETCH(QStringList, localSecond);
        QFETCH(QJsonArray, server);
        QFETCH(QString, word);
        QFETCH(QStringList, ownAfter);
        QFETCH(QStringList, secondAfter);
        seedLocal(kOwn, localOwn);
        seedLocal(kSecond, localSecond);
        seedServer(kOwn, server);
        QCOMPARE(fetch(), word);
        QCOMPARE(localIds(kOwn), ownAfter);
        QCOMPARE(localIds(kSecond), secondAfter);
    }

    // What the worker derives: the pinyin of the lower-cased name, the
    // portrait of a known sender; a row that comes back is replaced whole.
    void fetchDerived_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("pinyin");
        QTest::addColumn<QString>("portrait");
        // The syllables are joined without a blank. The name is written as UTF-8 bytes, so the
        // test does not depend on the encoding of the source file.
        QTest::newRow("Chinese name") << QString::fromUtf8("\xe7\x8e\x8b\xe4\xbc\x9f") << "wang@x.example" << "wangwei"
                                      << "";
        QTest::newRow("Latin, mixed case") << "Ann LEE" << "ann@x.example" << "ann lee" << "";
        QTest::newRow("no name") << "" << "noname@x.example" << "" << "";
        QTest::newRow("known sender domain") << "Bank" << "service@icbc.com.cn" << "bank"
                                             << ":/Skin/officialAccounts/icbc.png";
        // The portrait is found by the address inside the brackets, whatever its letter case,
        // while friendmail keeps the text just as the server sent it.
        QTest::newRow("known sender in brackets, other case")
            << "Bank" << "Bank <Service@ICBC.com.cn>" << "bank" << ":/Skin/officialAccounts/icbc.png";
        QTest::newRow("provider's system sender") << "Mail" << "10000@qq.com" << "mail"
                                                  << ":/Skin/officialAccounts/qqmail.png";
        QTest::newRow("provider's ordinary user") << "Pal" << "pal@qq.com" << "pal" << "";
    }
    void fetchDerived()
    {
        QFETCH(QString, nick);
        QFETCH(QString, mail);
        QFETCH(QString, pinyin);
        QFETCH(QString, portrait);
        // The contact is already there with other values: name "Local d1", important 0 and empty
        // pinyin and portrait. A column that the fetch did not replace would show in the checks
        // below.
        seedLocal(kOwn, {"d1"});
        QJsonObject f = friendOf(kOwn, "d1", mail, nick);
        f.insert("important", true);
        seedServer(kOwn, {f});
        QCOMPARE(fetch(), resultSuccess);
        const QVariantMap row = localRow(kOwn, "d1");
        QCOMPARE(row.value("friendnickname").toString(), nick);
        QCOMPARE(row.value("friendmail").toString(), mail);
        QCOMPARE(row.value("friendnamepinyin").toString(), pinyin);
        QCOMPARE(row.value("portrait").toString(), portrait);
        QCOMPARE(row.value("important").toInt(), 1);
    }

    // A long list is logged by its size, its count and its first 2 KiB.
    void fetchLogLine()
    {
        // Each entry takes more than 100 bytes as JSON, so 300 of them exceed 30000 bytes and the
        // log line has to be cut.
        QJsonArray many;
        for (int i = 0; i < 300; ++i)
            many.append(friendOf(kOwn, QString::number(i), QStringLiteral("f%1@x.example").arg(i),
                                 QStringLiteral("Friend with a long display name number %1").arg(i)));
        seedServer(kOwn, many);
        LogCapture log(LogCapture::AlsoForward);
        QCOMPARE(fetch(), resultSuccess);
        QCOMPARE(localIds(kOwn).size(), 300);
        const QStringList lines = log.startingWith("getContact response---- ");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(" bytes, 300 entries: {"), qPrintable(lines.first().left(200)));
        // Split at blanks, the line reads "getContact", "response----" and then the number of
        // bytes, so part 2 is the size.
        const int bytes = lines.first().section(' ', 2, 2).toInt();
        QVERIFY(bytes > 30000);
        // The size is that of the whole reply, while the line itself stops after 2048 bytes of it.
        // The 100 characters on top leave room for the text in front; the reply is plain ASCII, so
        // bytes and characters are the same here.
        QVERIFY2(lines.first().size() < 2048 + 100, qPrintable(QString::number(lines.first().size())));
    }

    // -------------------------------------------------------------- add

    // Which entries reach the server, with which names, and what the send
    // statistic names. Changed on purpose: the same new address twice in
    // one list is sent once (the service would file it twice).
    void addFilter_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("adds");
        QTest::addColumn<QString>("statistic");
        QTest::newRow("known address skipped")
            << QStringList{"Known <known@x.example>", "new@x.example"} << QStringList{"new|new@x.example"}
            << "new@x.example";
        QTest::newRow("name and bare form of a known one")
            << QStringList{"known@x.example", "K<known@x.example>"} << QStringList{} << "";
        QTest::newRow("other letter case is new")
            << QStringList{"KNOWN@x.example"} << QStringList{"KNOWN|KNOWN@x.example"} << "KNOWN@x.example";
        // The first form of the address wins: its name goes to the server, and the statistic names
        // that entry as it was written.
        QTest::newRow("same new address twice (changed: sent once)")
            << QStringList{"Dee <dup@x.example>", "dup@x.example"} << QStringList{"Dee|dup@x.example"}
            << "Dee <dup@x.example>";
        QTest::newRow("bare address: name before @")
            << QStringList{"bare.one@x.example"} << QStringList{"bare.one|bare.one@x.example"} << "bare.one@x.example";
        // The statistic joins the entries by commas in their original form, with or without a
        // blank before the bracket, and leaves out those already known.
        QTest::newRow("names kept in the statistic")
            << QStringList{"Ann <ann@x.example>", "Bob<bob@x.example>", "known@x.example"}
            << QStringList{"Ann|ann@x.example", "Bob|bob@x.example"} << "Ann <ann@x.example>,Bob<bob@x.example>";
        QTest::newRow("empty entry dropped") << QStringList{"", "e@x.example"} << QStringList{"e|e@x.example"}
                                             << "e@x.example";
    }
    void addFilter()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, adds);
        QFETCH(QString, statistic);
        // The known contact is on both sides, so the local store and the server agree before the
        // add starts.
        seedLocal(kOwn, {"k1"}, QStringLiteral("known@x.example"));
        seedServer(kOwn, {friendOf(kOwn, "k1", "known@x.example")});
        QCOMPARE(add(entries, true), resultSuccess);
        QCOMPARE(addsSent(), adds);
        // One statistic goes out even if every entry was known and nothing was added; it then
        // holds an empty text.
        QCOMPARE(statistics(), QJsonArray{statistic});
        for (const QJsonValue& r : requestsTo("friendManager/add"))
            QCOMPARE(param(r, "userMail"), kOwn);
    }

    // After an add the store holds the new contact, so the same list again
    // sends nothing; the statistic still counts the send, with no one.
    void addThenKnown()
    {
        const QStringList entries{"New Person <person@x.example>", "other@x.example"};
        QCOMPARE(add(entries, true), resultSuccess);
        QCOMPARE(addsSent().size(), 2);
        QCOMPARE(serverFriends(kOwn).size(), 2);
        // Two adds but a single fetch: the list is read back once after the last add, and this is
        // how the store learns the ids the server gave.
        QCOMPARE(requestsTo("friendManager/select").size(), 1);
        QStringList mails;
        for (const QVariantMap& row : localRows(kOwn))
            mails << row.value("friendmail").toString() + "|" + row.value("friendnickname").toString();
        mails.sort();
        QCOMPARE(mails, (QStringList{"other@x.example|other", "person@x.example|New Person"}));

        // Clears the recorded requests and the server's list but not the local store. The second
        // run can therefore know the two contacts only from that store, which shows that the
        // filter does not ask the server.
        QVERIFY(fakes::accountReset());
        seedServer(kOwn, {});
        QCOMPARE(add(entries, true), resultSuccess);
        QVERIFY(addsSent().isEmpty());
        QVERIFY(requestsTo("friendManager/select").isEmpty());
        QCOMPARE(statistics(), QJsonArray{""});
    }

    // Without the send flag no statistic; a refused add makes the word
    // "error", and nothing was added, so nothing is fetched.
    void addOutcome_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("statistics");
        QTest::addColumn<int>("fetches");
        QTest::addColumn<int>("onServer");
        QTest::newRow("not sent") << false << QJsonObject() << resultSuccess << 0 << 1 << 1;
        // The statistic concerns the mail, which was sent, so it goes out although the add failed.
        QTest::newRow("status 500") << true << QJsonObject{{"status", 500}} << "error" << 1 << 0 << 0;
        // In this reply isSuccess true means that the request was refused. Reading the flag by its
        // name would turn the result around.
        QTest::newRow("refused") << true << QJsonObject{{"json", QJsonObject{{"isSuccess", true}}}} << "error" << 1 << 0
                                 << 0;
        // The fake carries the add out after the client gave up on it.
        QTest::newRow("no reply in time") << false << QJsonObject{{"delayMs", kTimeoutMs + 2000}} << "error" << 0 << 0
                                          << 1;
    }
    void addOutcome()
    {
        QFETCH(bool, sent);
        QFETCH(QJsonObject, override);
        QFETCH(QString, word);
        QFETCH(int, statistics);
        QFETCH(int, fetches);
        QFETCH(int, onServer);
        if (!override.isEmpty()) {
            override.insert("endpoint", "friendManager/add");
            QVERIFY(fakes::accountOverride(override));
        }
        QCOMPARE(add({"out@x.example"}, sent), word);
        QCOMPARE(addsSent().size(), 1);
        // The local variable hides the helper function of the same name, so the statistics are
        // counted by their requests.
        QCOMPARE(requestsTo("mailSend.action").size(), statistics);
        QCOMPARE(requestsTo("friendManager/select").size(), fetches);
        // Polls because of the late case: the client gives up after 3 seconds, but the fake files
        // the contact after about 5. In the cases without delay the first look is enough.
        QTRY_COMPARE_WITH_TIMEOUT(serverFriends(kOwn).size(), onServer, 10000);
    }

    // Query characters and CJK in a name reach the server as one value (the
    // fake refuses a request whose parameters differ), for add and change.
    void valuesAsOneParameter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("&") << "Tom & Jerry";
        QTest::newRow("=") << "a=b";
        QTest::newRow("#") << "No #1";
        // An unescaped plus sign is read as a blank in form data, so the name would arrive
        // changed.
        QTest::newRow("+") << "C++ Team";
        // "%41" is the escaped form of "A": decoding once too often would give "100% A".
        QTest::newRow("%") << "100% %41";
        // Two blanks in a row; both must arrive.
        QTest::newRow("blank") << "Ann  Lee";
        QTest::newRow("CJK") << QString::fromUtf8("\xe6\x9d\x8e\xe5\xa8\x9c");
        // Without escaping, this would split into several parameters and bring a second friendMail
        // with it.
        QTest::newRow("all") << QString::fromUtf8("&=#+% \xe7\x8e\x8b&friendMail=x@evil.example");
    }
    void valuesAsOneParameter()
    {
        QFETCH(QString, name);
        QCOMPARE(add({name + " <mix@x.example>"}, false), resultSuccess);
        const QJsonArray adds = requestsTo("friendManager/add");
        QCOMPARE(adds.size(), 1);
        // A name that was split up would show here as additional parameters, even if its first
        // part looked right.
        QCOMPARE(paramNames(adds.at(0)), (QStringList{"userMail", "friendNickName", "friendMail"}));
        QCOMPARE(param(adds.at(0), "friendNickName"), name);
        QCOMPARE(param(adds.at(0), "friendMail"), QStringLiteral("mix@x.example"));
        // Follows the name all the way round: sent by the add, kept by the server, read back by
        // the fetch and stored under the text form of the server's id.
        QCOMPARE(localRow(kOwn, jsonToText(serverFriends(kOwn).at(0).toObject().value("dataId")))
                     .value("friendnickname")
                     .toString(),
                 name);

        const QString id = jsonToText(serverFriends(kOwn).at(0).toObject().value("dataId"));
        // The added "2" makes the change visible; with the same name, a request that had no effect
        // would pass as well.
        QCOMPARE(runJob(ContactActionChange,
                        [&](ThreadContact& job) { job.setModifyContactInfo(id, name + "2", "mix2@x.example"); }),
                 resultSuccess);
        const QJsonObject changed = serverFriends(kOwn).at(0).toObject();
        QCOMPARE(changed.value("friendNickName").toString(), name + "2");
        QCOMPARE(changed.value("friendMail").toString(), QStringLiteral("mix2@x.example"));
    }

    // --------------------------------------------------- delete, change

    void deleteList_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QJsonObject>("override");
        // The ids that must reach the server, in this order. They differ from the given ones where
        // empty ids are dropped.
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("all carried out") << QStringList{"d1", "d2"} << QJsonObject() << QStringList{"d1", "d2"}
                                         << resultSuccess << QStringList{"42", "d3"};
        QTest::newRow("a refusal does not stop the rest")
            << QStringList{"missing", "d1", "d2"} << QJsonObject() << QStringList{"missing", "d1", "d2"} << "error"
            << QStringList{"42", "d3"};
        // An id of blanks only counts as empty too. Skipped ids are no failure, so the word stays
        // success.
        QTest::newRow("empty ids skipped") << QStringList{"", "d1", " ", "d2", ""} << QJsonObject()
                                           << QStringList{"d1", "d2"} << resultSuccess << QStringList{"42", "d3"};
        QTest::newRow("nothing to delete") << QStringList{} << QJsonObject() << QStringList{} << resultSuccess
                                           << QStringList{"42", "d1", "d2", "d3"};
        // The server holds this id as the number 42, while the job sends it as text; the contact
        // must be found all the same.
        QTest::newRow("a numeric id") << QStringList{"42"} << QJsonObject() << QStringList{"42"} << resultSuccess
                                      << QStringList{"d1", "d2", "d3"};
        // Only the first request fails, so d1 stays on the server and d2 is still deleted. The
        // word is "error" as soon as one request has failed.
        QTest::newRow("status 500 once") << QStringList{"d1", "d2"} << QJsonObject{{"status", 500}, {"times", 1}}
                                         << QStringList{"d1", "d2"} << "error" << QStringList{"42", "d1", "d3"};
        QTest::newRow("slow replies") << QStringList{"d1", "d2"} << QJsonObject{{"delayMs", 400}}
                                      << QStringList{"d1", "d2"} << resultSuccess << QStringList{"42", "d3"};
        // The worker gives up on d1 and goes on with d2. The fake still carries out the late
        // request, so both are gone in the end although the word is "error".
        QTest::newRow("one reply too late") << QStringList{"d1", "d2"}
                                            << QJsonObject{{"delayMs", kTimeoutMs + 2000}, {"times", 1}}
                                            << QStringList{"d1", "d2"} << "error" << QStringList{"42", "d3"};
    }
    void deleteList()
    {
        QFETCH(QStringList, ids);
        QFETCH(QJsonObject, override);
        QFETCH(QStringList, requested);
        QFETCH(QString, word);
        QFETCH(QStringList, left);
        seedServer(kOwn, {friendOf(kOwn, "d1", "1@x.example"), friendOf(kOwn, "d2", "2@x.example"),
                          friendOf(kOwn, "d3", "3@x.example"), friendOf(kOwn, 42, "42@x.example")});
        if (!override.isEmpty()) {
            override.insert("endpoint", "friendManager/delete");
            QVERIFY(fakes::accountOverride(override));
        }
        seedLocal(kOwn, {"d1", "d2"});
        QCOMPARE(runJob(ContactActionDelete, [&](ThreadContact& job) { job.setDeleteContactList(ids); }), word);
        QCOMPARE(idsRequested("friendManager/delete"), requested);
        for (const QJsonValue& r : requestsTo("friendManager/delete"))
            QCOMPARE(paramNames(r), (QStringList{"dataId", "userMail"}));
        // A reply that came too late may be carried out later still.
        QTRY_COMPARE_WITH_TIMEOUT(serverIds(kOwn), left, 10000);
        // The page removes its rows itself.
        QCOMPARE(localIds(kOwn), (QStringList{"d1", "d2"}));
    }

    void change_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("changed");
        QTest::newRow("known contact") << "c1" << QJsonObject() << resultSuccess << true;
        QTest::newRow("unknown id") << "nope" << QJsonObject() << "error" << false;
        QTest::newRow("status 500") << "c1" << QJsonObject{{"status", 500}} << "error" << false;
        QTest::newRow("slow reply") << "c1" << QJsonObject{{"delayMs", 400}} << resultSuccess << true;
        // Carried out by the fake after the client gave up on it.
        QTest::newRow("no reply in time") << "c1" << QJsonObject{{"delayMs", kTimeoutMs + 2000}} << "error" << true;
    }
    void change()
    {
        QFETCH(QString, id);
        QFETCH(QJsonObject, override);
        QFETCH(QString, word);
        QFETCH(bool, changed);
        seedServer(kOwn, {friendOf(kOwn, "c1", "old@x.example", "Old")});
        if (!override.isEmpty()) {
            override.insert("endpoint", "friendManager/update");
            QVERIFY(fakes::accountOverride(override));
        }
        QCOMPARE(runJob(ContactActionChange,
                        [&](ThreadContact& job) { job.setModifyContactInfo(id, "New Name", "new@x.example"); }),
                 word);
        const QJsonArray sent = requestsTo("friendManager/update");
        // One request in every case: a change that failed or timed out is not sent again.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(paramNames(sent.at(0)),
                 (QStringList{"dataId", "important", "userMail", "friendNickName", "friendMail"}));
        // The job is given only an id, a name and an address; "important" goes out as "1" although
        // the seeded contact has "0".
        QCOMPARE(param(sent.at(0), "important"), QStringLiteral("1"));
        // Compares whether the new name is there, so one line serves both outcomes. Where no
        // change is expected it passes at the first look and does not wait.
        QTRY_COMPARE_WITH_TIMEOUT(
            serverFriends(kOwn).at(0).toObject().value("friendNickName").toString() == QLatin1String("New Name"),
            changed, 10000);
    }

    // ------------------------------------------------------------- stop

    // Destroyed after the first of 20 slow replies: at most the request in
    // flight was still made, and the log says what was left.
    void destroyedDuringDelete()
    {
        QStringList ids;
        QJsonArray friends;
        for (int i = 0; i < 20; ++i) {
            ids << QStringLiteral("slow%1").arg(i);
            friends.append(friendOf(kOwn, ids.last(), ids.last() + "@x.example"));
        }
        seedServer(kOwn, friends);
        // Each reply takes 2 seconds, which is below the client's limit, so the requests succeed
        // but leave enough time to destroy the job in the middle of the list.
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "friendManager/delete"}, {"delayMs", 2000}}));
        LogCapture log(LogCapture::AlsoForward);
        // Created on the heap so that the test chooses the moment of its destruction.
        auto* job = new ThreadContact(kOwn, ContactActionDelete);
        job->setDeleteContactList(ids);
        job->start();
        QTRY_VERIFY_WITH_TIMEOUT(log.any("delete contact to server"), 30000);
        // The destructor has to end the running worker before it returns: the number of requests
        // and the log are read right after it, and destroying a QThread that still runs ends the
        // program.
        delete job;
        const int made = requestsTo("friendManager/delete").size();
        QVERIFY2(made >= 1 && made <= 2, qPrintable(QString::number(made)));
        // A request in flight counts as made: with 2 requests the line says "left undone: 18 of 20
        // contact(s) to delete".
        QVERIFY2(log.any("left undone: " + QString::number(20 - made) + " of 20 contact(s) to delete"),
                 qPrintable(log.all().join('\n')));
        // The stop cuts the request in flight short; the server may still
        // carry it out.
        QTRY_COMPARE_WITH_TIMEOUT(serverFriends(kOwn).size(), 20 - made, 10000);
    }

    // Stopped before it began: no request, the word "error", the log says
    // what was left.
    void stoppedBeforeAnyRequest_data()
    {
        // The action travels as an int because a data column needs a type known to Qt's meta-type
        // system; it is cast back when the job is created.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("leftUndone");
        QTest::newRow("fetch") << int(ContactActionFetch) << "the fetch of the contact list";
        QTest::newRow("add") << int(ContactActionAdd) << "1 of 1 contact(s) to add: stop@x.example";
        QTest::newRow("delete") << int(ContactActionDelete) << "2 of 2 contact(s) to delete: d1,d2";
        QTest::newRow("change") << int(ContactActionChange) << "the change of contact d1";
    }
    void stoppedBeforeAnyRequest()
    {
        QFETCH(int, action);
        QFETCH(QString, leftUndone);
        LogCapture log(LogCapture::AlsoForward);
        // Each job gets the input for all of the actions, and the log must name only what belongs
        // to its own one.
        const QString word = runJob(ThreadContactAction(action), [](ThreadContact& job) {
            job.setAddContactList({"stop@x.example"});
            job.setSendMailSuccessFlag(true);
            job.setDeleteContactList({"d1", "d2"});
            job.setModifyContactInfo("d1", "N", "n@x.example");
            // QThread emits started in the new thread just before run(). The direct connection
            // makes the stop happen right there; a queued one would wait for the test's event
            // loop, and by then a request might have gone out.
            connect(&job, &QThread::started, &job, [&job] { job.slotStopThreadByManual(); }, Qt::DirectConnection);
        });
        QCOMPARE(word, QStringLiteral("error"));
        // No statistic either, although the flag for the sent mail is set.
        QVERIFY(fakes::accountRequests().isEmpty());
        QVERIFY2(log.any("left undone: " + leftUndone), qPrintable(log.all().join('\n')));
    }

    // A value outside the known actions must still end with one end signal, which runJob insists
    // on; a job without it would leave its caller waiting.
    void unknownAction()
    {
        QCOMPARE(runJob(ThreadContactAction(9)), QStringLiteral("error"));
        QVERIFY(fakes::accountRequests().isEmpty());
    }

    // The two operations without callers: the add job's own filter and the
    // whole-table delete.
    void filterAndDeleteAll()
    {
        seedLocal(kOwn, {"k1"}, QStringLiteral("known@x.example"));
        // This job is never started: both operations are called directly and run in the test's
        // thread.
        ThreadContact job(kOwn, ContactActionAdd);
        // The first entry is known and goes. The second differs in letter case and counts as new.
        // The last one repeats the address of the third, so only the first form of it stays.
        QCOMPARE(job.filterNewContacts({"K <known@x.example>", "Known@x.example", "n <n@x.example>", "n@x.example"}),
                 (QStringList{"Known@x.example", "n <n@x.example>"}));
        job.deleteContactFromLocalDB();
        // The delete concerns the local table alone; the check below shows that the server hears
        // nothing of it.
        QVERIFY(localIds(kOwn).isEmpty());
        QVERIFY(fakes::accountRequests().isEmpty());
    }
};

// Creates a QCoreApplication without a GUI, so no display is needed; runJob depends on that object
// to process its events.
QTEST_GUILESS_MAIN(TestThreadContact)
#include "tst_threadContact.moc"
