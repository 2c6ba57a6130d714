// Settings-row writes, the verification-code clock, contacts, appointments
// and quick replies; stored dates stay English under a foreign locale.
#include "storeTestSupport.h"

#include <QDateTime>
#include <QSqlField>
#include <QLocale>

#include "public/getUserAccountInfo.h"

using namespace storeTest;

namespace {
const QString kAccount = QStringLiteral("set@example.org");
const QString kGmail = QStringLiteral("set@gmail.com");
const QString kKey = QStringLiteral("Zq8#kP2w");
} // namespace

// Both stores are created once and reused; init puts their rows back to a known state before each
// test, so the tests don't depend on each other's data.
class TestStoreSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;   // what the store logs during one test function
    QTemporaryDir m_dir;
    operateDB store;

    // Writes the text as it is, so a test can also store an unreadable one. The UPDATE has no
    // WHERE because init leaves a single settings row. As this isn't a slot, Qt Test doesn't run
    // it by itself.
    void setSendCodeTime(const QString& text)
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("UPDATE settingInfoTable SET sendcodetime=?", {text}));
    }

private slots:
    void initTestCase()
    {
        // The user works in German: a date written with the default locale
        // would carry a German day name.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        defaultSettingKey = kKey;
        QVERIFY(store.createAccountStore(kAccount, false));
        QVERIFY(store.createAccountStore(kGmail, true));
    }
    // Runs before each test function and data row. The settings row is given the address alone, so
    // sendcodetime starts as NULL, and the row has to exist because an UPDATE without one would
    // change nothing. The capture starts last, after the raw clean-up statements.
    void init()
    {
        for (const QString& a : {kAccount, kGmail}) {
            RawStore raw(a);
            QVERIFY(raw.exec("DELETE FROM settingInfoTable"));
            QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress) VALUES (?)", {a}));
            QVERIFY(raw.exec("DELETE FROM mailInfoTable"));
            QVERIFY(raw.exec("DELETE FROM calendarInfoTable"));
            QVERIFY(raw.exec("DELETE FROM contactInfoTable"));
        }
        m_log = std::make_unique<LogCapture>();
    }
    void cleanup() { m_log.reset(); }

    // ------------------------------------------------ verification code

    void secondsSinceCodeSent_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("expected");
        const QDateTime noon(QDate(2024, 3, 6), QTime(12, 0, 0));
        QTest::newRow("30 s ago") << "2024-03-06(Wed) 11:59:30" << noon << qint64(30);
        QTest::newRow("across midnight") << "2024-03-05(Tue) 23:59:00"
                                         << QDateTime(QDate(2024, 3, 6), QTime(0, 1, 0)) << qint64(120);
        // From 08:00 to 12:00 on the next day is 24 + 4 = 28 hours. A date from the day before
        // still gives the real difference, whereas the two-day-old one in the next row gives the
        // fixed 61 also returned for unusable text.
        QTest::newRow("yesterday morning") << "2024-03-05(Tue) 08:00:00" << noon << qint64(28 * 3600);
        QTest::newRow("two days ago") << "2024-03-04(Mon) 12:00:00" << noon << qint64(61);
        QTest::newRow("empty") << "" << noon << qint64(61);
        QTest::newRow("blank") << "   " << noon << qint64(61);
        // An unparsable text must not block new codes for good.
        QTest::newRow("garbage") << "not a date" << noon << qint64(61);
        QTest::newRow("bad day of month") << "2024-02-31(Sat) 10:00:00" << noon << qint64(61);
        QTest::newRow("bad hour") << "2024-03-06(Wed) 25:00:00" << noon << qint64(61);
        QTest::newRow("digits only") << "1709726400" << noon << qint64(61);
        // What older stores hold: the day name in the user's language.
        QTest::newRow("chinese day name") << QString::fromUtf8("2024-03-06(\xe5\x91\xa8\xe4\xb8\x89) 11:59:00")
                                          << noon << qint64(60);
        // The text in the brackets has no effect on the date, so a day name in another language
        // parses too: 11:58 to 12:00 is 120 seconds.
        QTest::newRow("german day name") << "2024-03-06(Mi.) 11:58:00" << noon << qint64(120);
        // A time slightly ahead on the same day is passed through as a negative number, so callers
        // have to accept values below zero.
        QTest::newRow("future, same day") << "2024-03-06(Wed) 12:00:10" << noon << qint64(-10);
        // The clock was set back: a moment days ahead would block codes until then.
        QTest::newRow("far future") << "2025-03-06(Thu) 12:00:00" << noon << qint64(61);
    }
    void secondsSinceCodeSent()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, now);
        QFETCH(qint64, expected);
        QCOMPARE(operateDB::secondsSinceCodeSent(stored, now), expected);
    }

    void secondsSinceCodeSentFromStore()
    {
        QCOMPARE(store.getSecondsSinceCodeSent(kAccount), qint64(61));   // NULL column
        setSendCodeTime(operateDB::formatMailDate(QDateTime::currentDateTime().addSecs(-30)));
        // Formatting drops the milliseconds, so the elapsed time can't be under 30 seconds; the
        // upper limit of 35 leaves room for a slow run.
        const qint64 s = store.getSecondsSinceCodeSent(kAccount);
        QVERIFY2(s >= 30 && s <= 35, qPrintable(QString::number(s)));
        setSendCodeTime(QStringLiteral("corrupt"));
        QCOMPARE(store.getSecondsSinceCodeSent(kAccount), qint64(61));
        QCOMPARE(store.getSecondsSinceCodeSent(QString()), qint64(61));
    }

    void datesAreEnglish()
    {
        // The default locale really is German here, so the check below means something.
        const QDateTime monday(QDate(2024, 3, 4), QTime(9, 5, 7));
        QVERIFY(QLocale().toString(monday, QStringLiteral("ddd")) != QStringLiteral("Mon"));
        QCOMPARE(operateDB::formatMailDate(monday), QStringLiteral("2024-03-04(Mon) 09:05:07"));
        QCOMPARE(operateDB::parseMailDate("2024-03-04(Mon) 09:05:07"), monday);
    }

    // A missing day name, blanks around the text and a one-digit hour are accepted. Refused are
    // days that don't exist, such as 30 February in a leap year, hour 24, and digits outside
    // ASCII, which a Unicode-aware digit test would let through.
    void mailDateParts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("English weekday") << "2024-03-04(Mon) 09:05:07" << QDate(2024, 3, 4) << QTime(9, 5, 7);
        QTest::newRow("Chinese weekday") << QString::fromUtf8("2024-03-04(周一) 09:05:07") << QDate(2024, 3, 4)
                                         << QTime(9, 5, 7);
        QTest::newRow("no weekday, one-digit hour, blanks") << " 2024-03-04 9:05:07 " << QDate(2024, 3, 4)
                                                            << QTime(9, 5, 7);
        QTest::newRow("no such day") << "2024-02-30(Fri) 10:00:00" << QDate() << QTime();
        QTest::newRow("hour 24") << "2024-03-04(Mon) 24:00:00" << QDate() << QTime();
        QTest::newRow("wide digits") << QString::fromUtf8("２０２４-03-04(Mon) 09:05:07") << QDate() << QTime();
        QTest::newRow("empty") << "" << QDate() << QTime();
    }
    void mailDateParts()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        // Both start with valid values, so the comparisons below show that a refused text clears
        // them instead of leaving old contents behind.
        QDate d(2000, 1, 1);
        QTime t(1, 2, 3);
        QCOMPARE(operateDB::parseMailDateParts(text, d, t), date.isValid());
        QCOMPARE(d, date);
        QCOMPARE(t, time);
        const QDateTime whole = operateDB::parseMailDate(text);
        QCOMPARE(whole.isValid(), date.isValid());
        if (whole.isValid())
            QCOMPARE(whole, QDateTime(date, time));
    }

    // ------------------------------------------------------ settings row

    void blacklistWrite()
    {
        store.saveBlackListToLocalDB(kAccount, QStringLiteral("a@x.org,b'@y.org"));
        QCOMPARE(store.getVariantFromLocalDB(kAccount, settingTableName, "blacklist").toString(),
                 QStringLiteral("a@x.org,b'@y.org"));
        // A null QString must be stored as empty text, not as NULL. The expression then gives
        // "text:", whereas joining with NULL would give NULL and so an empty string here.
        store.saveBlackListToLocalDB(kAccount, QString());
        QCOMPARE(RawStore(kAccount).value("SELECT typeof(blacklist) || ':' || blacklist FROM settingInfoTable").toString(),
                 QStringLiteral("text:"));
        QVERIFY(!m_log->any("setlocdbfail--"));
    }

    void cloudTokens_data()
    {
        // An empty token means that the stored one stays. For "only access" the store must end
        // with acc-2 and the old ref-1, which the two flags tell the test. The last row makes both
        // changes in the Gmail settings table, whose columns differ.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<bool>("accessChanges");
        QTest::addColumn<bool>("refreshChanges");
        QTest::newRow("both") << kAccount << "acc-2" << "ref-2" << true << true;
        QTest::newRow("only access") << kAccount << "acc-2" << "" << true << false;
        QTest::newRow("only refresh") << kAccount << "" << "ref-2" << false << true;
        QTest::newRow("neither") << kAccount << "" << "" << false << false;
        QTest::newRow("gmail store") << kGmail << "g-acc" << "g-ref" << true << true;
    }
    void cloudTokens()
    {
        QFETCH(QString, address);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(bool, accessChanges);
        QFETCH(bool, refreshChanges);
        const QString oldAccess = getUserAccountInfo::encryptSettingValue("acc-1");
        const QString oldRefresh = getUserAccountInfo::encryptSettingValue("ref-1");
        QVERIFY(!oldAccess.isEmpty());
        RawStore raw(address);
        QVERIFY(raw.exec("UPDATE settingInfoTable SET accesstoken=?, refreshtoken=?",
                         {oldAccess, oldRefresh}));
        store.saveCloudTokens(address, access, refresh);
        const QString a = raw.value("SELECT accesstoken FROM settingInfoTable").toString();
        const QString r = raw.value("SELECT refreshtoken FROM settingInfoTable").toString();
        // Stored sealed, never in clear.
        QCOMPARE(getUserAccountInfo::decryptSettingValue(a), accessChanges ? access : QStringLiteral("acc-1"));
        QCOMPARE(getUserAccountInfo::decryptSettingValue(r), refreshChanges ? refresh : QStringLiteral("ref-1"));
        if (accessChanges)
            QVERIFY(a != access);
        if (refreshChanges)
            QVERIFY(r != refresh);
        QVERIFY(!m_log->any("savetokenfailed:"));
    }

    // The word kept needs no sealing, because the columns are compared as raw text. When sealing
    // fails, both columns must stay as they were and the failure must be logged.
    void cloudTokensNotStoredWhenSealFails()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("UPDATE settingInfoTable SET accesstoken='kept', refreshtoken='kept'"));
        defaultSettingKey.clear();   // no settings key: sealing fails
        store.saveCloudTokens(kAccount, "new-access", "new-refresh");
        // Put back before the checks: a failing check returns from the function at once and would
        // leave the later tests without a key.
        defaultSettingKey = kKey;
        QCOMPARE(raw.value("SELECT accesstoken || refreshtoken FROM settingInfoTable").toString(),
                 QStringLiteral("keptkept"));
        QVERIFY(m_log->any("savetokenfailed:"));
        for (const QString& line : m_log->all())
            QVERIFY2(!line.contains("new-access") && !line.contains("new-refresh"), qPrintable(line));
    }

    // ---------------------------------------------------------- contacts

    void contactAddressList()
    {
        RawStore raw(kAccount);
        // An empty and a NULL nickname both give the bare address without angle brackets. The
        // doubled apostrophe is SQL for a single one, hence O'Neil in the result.
        QVERIFY(raw.exec("INSERT INTO contactInfoTable (dataid,friendnickname,friendmail) VALUES "
                         "('1','Ann','ann@x.org'),('2','','bare@x.org'),('3',NULL,'null@x.org'),"
                         "('4','O''Neil','on@x.org')"));
        QStringList list = store.getContactAddressList(kAccount);
        // The order of the result isn't part of the check. Sorting goes by character code, so
        // capitals come before small letters: Ann, O'Neil, bare, null.
        list.sort();
        QCOMPARE(list, (QStringList{"Ann<ann@x.org>", "O'Neil<on@x.org>", "bare@x.org", "null@x.org"}));
        QVERIFY(store.getContactAddressList(QString()).isEmpty());
    }

    // ------------------------------------------------------ appointments

    void addAppointment_data()
    {
        QTest::addColumn<int>("minutesAhead");
        QTest::addColumn<bool>("state");
        // The offset is minus two minutes, and hh:mm also drops the seconds: at 12:05:40 the
        // appointment is entered as 12:03, clearly in the past. The state is true for a past
        // appointment and false for a coming one.
        QTest::newRow("a minute ago") << -2 << true;
        QTest::newRow("tomorrow") << 24 * 60 << false;
    }
    void addAppointment()
    {
        QFETCH(int, minutesAhead);
        QFETCH(bool, state);
        const QDateTime when = QDateTime::currentDateTime().addSecs(minutesAhead * 60);
        QSqlRecord record;
        store.updateLocalDBForAddAppointment(kAccount, when.toString("yyyy-MM-dd"),
                                             when.toString("hh:mm"), "appt-1", "Call O'Brien",
                                             record);
        QCOMPARE(record.value("appointmentid").toString(), QStringLiteral("appt-1"));
        QCOMPARE(record.value("state").toBool(), state);
        QCOMPARE(record.value("remindcontent").toString(), QStringLiteral("Call O'Brien"));
        QCOMPARE(record.value("usermail").toString(), kAccount);
        // QString treats null and empty as equal in a comparison, so the isNull check after it is
        // what tells an empty text from NULL.
        QCOMPARE(record.value("mailid").toString(), QString(""));
        QVERIFY(!record.value("mailid").isNull());
        const QDateTime created = QDateTime::fromString(record.value("createtime").toString(),
                                                        "yyyy-MM-dd hh:mm:ss");
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Without an ID the store uses the current time in milliseconds. Reading the clock before and
    // after the call gives the range the ID must lie in, and the second read by that ID shows that
    // the row was stored under it.
    void appointmentWithoutIdGetsTimestamp()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QSqlRecord record;
        store.updateLocalDBForAddAppointment(kAccount, "2030-01-02", "08:30", QString(), "x", record);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        bool ok = false;
        const qint64 id = record.value("appointmentid").toString().toLongLong(&ok);
        QVERIFY(ok);
        QVERIFY(id >= before && id <= after);
        QSqlRecord again;
        store.getAppointmentRecord(kAccount, record.value("appointmentid").toString(), again);
        QCOMPARE(again.value("startdate").toString(), QStringLiteral("2030-01-02"));
        QCOMPARE(again.value("starttime").toString(), QStringLiteral("08:30"));
    }

    // An empty date, an empty time and an empty ID are tried in turn. The marker field makes the
    // record recognisable: had a call filled it with a calendar row, its count would be 8 instead
    // of 1.
    void appointmentMissingArgumentsLeaveRecord()
    {
        QSqlRecord record;
        record.append(QSqlField("marker"));
        store.updateLocalDBForAddAppointment(kAccount, QString(), "08:30", "z", "x", record);
        store.updateLocalDBForAddAppointment(kAccount, "2030-01-02", QString(), "z", "x", record);
        store.getAppointmentRecord(kAccount, QString(), record);
        QCOMPARE(record.count(), 1);
        QCOMPARE(RawStore(kAccount).value("SELECT count(*) FROM calendarInfoTable").toInt(), 0);
    }

    void serverAppointmentsAndDeletes()
    {
        // s1 is sent twice and the later values replace the earlier ones; s9 comes with an empty
        // account address and is not stored. That leaves s1, s2 and s3, the 3 counted below.
        store.updateCalendarInfoTable("s1", "2024-01-01", "09:00", "one", "2023-12-01 10:00:00", "m1", true, kAccount);
        store.updateCalendarInfoTable("s2", "2024-01-02", "10:00", "two", "2023-12-01 10:00:00", "", false, kAccount);
        store.updateCalendarInfoTable("s3", "2024-01-03", "11:00", "three", "x", "", false, kAccount);
        store.updateCalendarInfoTable("s1", "2024-01-01", "09:30", "one again", "x", "m1", true, kAccount);
        store.updateCalendarInfoTable("s9", "2024-01-01", "09:30", "nowhere", "x", "", true, QString());
        QSqlRecord r;
        store.getAppointmentRecord(kAccount, "s1", r);
        QCOMPARE(r.value("starttime").toString(), QStringLiteral("09:30"));
        QCOMPARE(r.value("remindcontent").toString(), QStringLiteral("one again"));
        QCOMPARE(r.value("state").toInt(), 1);
        QSqlRecord none;
        store.getAppointmentRecord(kAccount, "nope", none);
        // An unknown ID still gives a record with the eight calendar columns, but its
        // appointmentid is NULL, so test a value and not the field count to see whether a row was
        // found.
        QCOMPARE(none.count(), 8);
        QVERIFY(none.value("appointmentid").isNull());

        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM calendarInfoTable").toInt(), 3);
        store.deleteAppointmentItemFromLocalDB(kAccount, "s1,s3");
        QCOMPARE(raw.value("SELECT group_concat(appointmentid) FROM calendarInfoTable").toString(),
                 QStringLiteral("s2"));
        // The text has no comma, so it must be taken as one ID. No appointment has it, and s2
        // stays; as part of the SQL its OR would match every row.
        store.deleteAppointmentItemFromLocalDB(kAccount, "s2' OR '1'='1");
        QCOMPARE(raw.value("SELECT count(*) FROM calendarInfoTable").toInt(), 1);
        // Clears the table whatever the owner.
        QVERIFY(raw.exec("INSERT INTO calendarInfoTable (appointmentid, usermail) VALUES ('o', 'other@x.org')"));
        store.deleteExtraAppointmentFromLocalDB(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM calendarInfoTable").toInt(), 0);
    }

    // ------------------------------------------------------- quick reply

    void quickReplyStored()
    {
        QuickReplyInfo reply;
        reply.qstrOriginalMailID = "orig-1";
        reply.qstrReplyMailID = "reply-1";
        reply.qstrReplySender = kAccount;
        reply.qstrReplyReceiver = "Ann<ann@x.org>";
        // The percent sign and the quotes must come back unchanged, so neither may be taken as
        // part of the SQL or of a placeholder.
        reply.qstrReplySubject = "Re: 100% 'done'";
        reply.qstrReplyContent = "<p>thanks</p>";
        // The call names no account apart from the sender in the reply, and the row is read back
        // from the sender's store. The mail gets qstrReplyMailID as its ID, not the ID of the
        // original.
        store.saveSentMailToRelevantbox(mailboxSent, reply);
        const QSqlRecord r = store.getMailRecordByMailID(kAccount, "reply-1");
        QCOMPARE(r.value("subject").toString(), reply.qstrReplySubject);
        QCOMPARE(r.value("boxtype").toString(), mailboxSent);
        QCOMPARE(r.value("sendernick").toString(), kAccount);
        QCOMPARE(r.value("sendercomplete").toString(), kAccount);
        QCOMPARE(r.value("receiver").toString(), reply.qstrReplyReceiver);
        QCOMPARE(r.value("content").toString(), reply.qstrReplyContent);
        QCOMPARE(r.value("size").toString(), QStringLiteral("1KB"));
        QCOMPARE(r.value("readflag").toInt(), 1);
        QCOMPARE(r.value("isnormalmail").toInt(), 1);
        QCOMPARE(r.value("isencrypt").toInt(), 0);
        QCOMPARE(r.value("islock").toInt(), 0);
        QVERIFY(r.value("textplain").isNull());
        // English day name although the user's locale is German.
        const QDateTime date = operateDB::parseMailDate(r.value("date").toString());
        QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 60);
        // Parsing and formatting again must give the same text, so the stored date is in the exact
        // form of formatMailDate.
        QCOMPARE(r.value("date").toString(), operateDB::formatMailDate(date));
        QVERIFY(r.value("date").toString().contains(
            "(" + QLocale::c().dayName(date.date().dayOfWeek(), QLocale::ShortFormat) + ")"));

        // Failed send, same id, no subject: one row, the no-subject text.
        reply.qstrReplySubject.clear();
        // Saving the same ID again replaces the mail, so a failed reply moves to another box
        // instead of leaving a second row. For an empty subject the store puts in a text of its
        // own.
        store.saveSentMailToRelevantbox(mailboxSending, reply);
        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable").toInt(), 1);
        const QSqlRecord again = store.getMailRecordByMailID(kAccount, "reply-1");
        QCOMPARE(again.value("boxtype").toString(), QStringLiteral("Sending"));
        QVERIFY(!again.value("subject").toString().isEmpty());
        QVERIFY(!m_log->any("save Mail failed---"));
    }
};

QTEST_GUILESS_MAIN(TestStoreSettings)
#include "tst_storeSettings.moc"
