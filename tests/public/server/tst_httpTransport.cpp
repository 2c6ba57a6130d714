// The file-server transport against the file-server fake: multipart shape
// and signature, upload result mapping, downloads that replace a file only
// when complete, progress and abort.

#include "common/logCapture.h"
#include "servers/fakeControl.h"

#include "encryption/digests.h"
#include "public/HttpTransport.h"
#include "public/constants.h"
#include "public/installSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The seed depends on the size alone, so the same size gives the same bytes in each run and a
    // failure can be repeated.
    QRandomGenerator gen(uint(size) * 2654435761u);
    for (int i = 0; i < size; ++i) {
        char c = char(gen.bounded(256));
        data[i] = (c == '\n' || c == '\r') ? 'x' : c;   // no line break anywhere
    }
    return data;
}

QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

bool writeFile(const QString& path, const QByteArray& data)
{
    // Creates the folder first, so a test can name files in folders that do not exist yet. A short
    // write counts as failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one, which is the correct
    // result in one of the download rows.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Functions and not constants, because the base address of the fake is known only at run time.
QString uploadUrl() { return fakes::fileBase() + QStringLiteral("dorv_mail/upload"); }
QString downloadUrl() { return fakes::fileBase() + QStringLiteral("dorv_mail/downLoad"); }

} // namespace

// Each test function and each data row gets its own folder, a reset fake and freshly loaded
// settings through init(). Tests can therefore list the folder's complete content and count
// requests from zero.
class TestHttpTransport : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString iniPath;
    int round = 0;
    QString work;   // a fresh folder per test function

    void loadIni(const QString& key = fakes::fileServerKey())
    {
        // The stall limit of 2500 ms is well below the 6000 ms delay used by the "stalled" rows,
        // so those must end with an error before the reply comes.
        QVERIFY(fakes::writeInstallationIni(iniPath, fakes::accountBase(),
                                            "[Network]\nFileTransferStallTimeoutMs=2500\n", key));
        QVERIFY(InstallSettings::loadFromFile(iniPath));
    }

    QStringList filesIn(const QString& folder) const
    {
        // Hidden and system files are listed as well, so a temporary file left beside the target
        // is noticed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!fakes::filePort().isEmpty(), "run through ctest: the fake's info file is missing");
        // Its own fake, never another run's on the same machine: what is counted there is this run's.
        QVERIFY(fakes::fileIsOwn());
        appDataPath = dir.filePath("data");
        iniPath = dir.filePath("installation.ini");
    }

    void init()
    {
        // Also brings back the right signing key after a test or row that loaded a wrong one.
        loadIni();
        QVERIFY(fakes::fileReset());
        // The counter rises for each data row too, so files from one row cannot be taken for those
        // of another.
        work = dir.filePath(QStringLiteral("w%1").arg(++round));
        QVERIFY(QDir().mkpath(work));
    }

    void uploadShapeSignatureAndResult()
    {
        const QByteArray a = randomBytes(300000);
        // The line breaks inside the content must pass through the multipart body unchanged; the
        // hash and the size further down would reveal any conversion.
        const QByteArray b = "plain text attachment\r\nsecond line\n";
        QVERIFY(writeFile(work + "/one/a.bin", a));
        QVERIFY(writeFile(work + "/two/b.txt", b));

        HttpTransport transport;
        QSignalSpy progress(&transport, &HttpTransport::signalReportUploadProgress);
        const QMultiMap<QString, QString> links =
            transport.uploadMultiFiles(uploadUrl(), {work + "/one/a.bin", work + "/two/b.txt"});
        // Keys of a QMultiMap come out sorted, so this order is independent of the order of the
        // upload.
        QCOMPARE(links.keys(), (QStringList{"a.bin", "b.txt"}));

        const QJsonArray requests = fakes::fileRequests();
        QCOMPARE(requests.size(), 1);
        const QJsonObject r = requests[0].toObject();
        QVERIFY(r.value("contentType").toString().startsWith("multipart/form-data; boundary="));
        QVERIFY2(r.value("signOk").toBool(), "the fake did not accept the signature");
        QVERIFY(r.value("timestampOk").toBool());
        QCOMPARE(r.value("error").toString(), QString());
        const QJsonArray parts = r.value("parts").toArray();
        // Two form fields, the time stamp and the signature, precede the two files, which follow
        // in the order of the list passed in.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].toObject().value("disposition").toString(), QString("form-data; name=\"timeStamp\";"));
        QCOMPARE(parts[1].toObject().value("disposition").toString(), QString("form-data; name=\"sign\";"));
        const QByteArray contents[] = {a, b};
        const QString names[] = {"a.bin", "b.txt"};
        // The server is given 32 hexadecimal digits as the file name, not the name on disk.
        static const QRegularExpression fileDisposition(
            QStringLiteral("^form-data; name=\"file\"; filename=\"([0-9a-f]{32})\"$"));
        for (int i = 0; i < 2; ++i) {
            const QJsonObject part = parts[2 + i].toObject();
            const auto m = fileDisposition.match(part.value("disposition").toString());
            QVERIFY2(m.hasMatch(), qPrintable(part.value("disposition").toString()));
            QCOMPARE(part.value("contentType").toString(), QString("application/octet-stream"));
            QCOMPARE(part.value("sha256").toString(), sha256(contents[i]));
            QCOMPARE(part.value("size").toInt(), contents[i].size());

            // The alias is MD5 of the name and a millisecond time of the request.
            const QString alias = m.captured(1);
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            bool derived = false;
            // The exact millisecond used for the alias is unknown, so each one of the last 60
            // seconds is tried, up to 60001 in all, until one gives the captured alias. The
            // present time is read after the upload, so it cannot lie before the one searched for.
            for (qint64 ms = now - 60000; ms <= now && !derived; ++ms)
                derived = HttpTransport::uploadAlias(names[i], ms) == alias;
            QVERIFY2(derived, "alias is not MD5 of file name and time");

            // The link is Base64 of the server path, where the file now is.
            const QString link = links.value(names[i]);
            // Undoes the Base64 to get the server path, which is then used to fetch the file and
            // compare it with what was sent.
            const QString path = QString::fromUtf8(QByteArray::fromBase64(link.toLatin1()));
            QVERIFY(path.endsWith(alias));
            QCOMPARE(fakes::fileGet(path).body, contents[i]);
        }

        QVERIFY(!progress.isEmpty());
        // Percentages may repeat but not fall, and the last report has to be 100.
        int last = 0;
        for (const QList<QVariant>& p : qAsConst(progress)) {
            QVERIFY(p.at(0).toInt() >= last && p.at(0).toInt() <= 100);
            last = p.at(0).toInt();
        }
        QCOMPARE(last, 100);
    }

    void uploadWithWrongKeyIsRefused()
    {
        // The request is still sent, signed with a key the fake does not accept, so the refusal
        // comes from the server and shows on the client as an empty result.
        loadIni(QStringLiteral("wrong!k8"));
        QVERIFY(writeFile(work + "/a.bin", "x"));
        HttpTransport transport;
        QVERIFY(transport.uploadMultiFiles(uploadUrl(), {work + "/a.bin"}).isEmpty());
        const QJsonArray requests = fakes::fileRequests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests[0].toObject().value("signOk").toBool());
    }

    // Files of the same name from two folders each get their own alias and link.
    void uploadSameNameTwice()
    {
        QVERIFY(writeFile(work + "/one/x.bin", "first file"));
        QVERIFY(writeFile(work + "/two/x.bin", "second file, longer"));
        HttpTransport transport;
        // The alias is computed from the name and a time alone, so two equal names need two
        // different times. A QMultiMap is required for the result because both links have the same
        // key.
        const QMultiMap<QString, QString> links =
            transport.uploadMultiFiles(uploadUrl(), {work + "/one/x.bin", work + "/two/x.bin"});
        const QStringList values = links.values("x.bin");
        QCOMPARE(links.size(), 2);
        QCOMPARE(values.size(), 2);
        QVERIFY(values[0] != values[1]);
        // A set is compared because values() returns the entry inserted last first, so its order
        // does not follow the file list.
        QSet<QByteArray> stored;
        for (const QString& link : values)
            stored.insert(fakes::fileGet(QString::fromUtf8(QByteArray::fromBase64(link.toLatin1()))).body);
        QCOMPARE(stored, (QSet<QByteArray>{"first file", "second file, longer"}));

        const QJsonArray parts = fakes::fileRequests()[0].toObject().value("parts").toArray();
        QCOMPARE(parts.size(), 4);
        // The disposition contains the alias, so different texts here mean different aliases on
        // the wire.
        QVERIFY(parts[2].toObject().value("disposition") != parts[3].toObject().value("disposition"));
    }

    void uploadFailures_data()
    {
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QStringList>("expectedKeys");
        QTest::addColumn<QString>("logLine");
        // An empty log line means that the row does not check the log.
        QTest::newRow("result false") << QJsonObject{{"resultFalse", true}} << QStringList() << "";
        QTest::newRow("500") << QJsonObject{{"status", 500}} << QStringList() << "multi files upload cloud failed:";
        // The transfer itself succeeded, so the message comes from reading the reply and has
        // another prefix than the transport errors.
        QTest::newRow("not JSON") << QJsonObject{{"status", 200}, {"body", "<html>ok</html>"}} << QStringList()
                                  << "get download share link failed:";
        QTest::newRow("dropped") << QJsonObject{{"drop", true}} << QStringList() << "multi files upload cloud failed:";
        QTest::newRow("stalled") << QJsonObject{{"delayMs", 6000}} << QStringList()
                                 << "multi files upload cloud failed:";
        // The link whose alias cannot be matched to a file is kept under an empty name, while
        // b.txt is still found normally.
        QTest::newRow("unknown alias") << QJsonObject{{"unknownAlias", true}} << QStringList{"", "b.txt"} << "";
    }

    void uploadFailures()
    {
        QFETCH(QJsonObject, override);
        QFETCH(QStringList, expectedKeys);
        QFETCH(QString, logLine);
        // Limits the override to uploads.
        override.insert("endpoint", "upload");
        QVERIFY(fakes::fileOverride(override));
        QVERIFY(writeFile(work + "/a.bin", "aaa"));
        QVERIFY(writeFile(work + "/b.txt", "bbb"));
        HttpTransport transport;
        LogCapture log;
        const auto links = transport.uploadMultiFiles(uploadUrl(), {work + "/a.bin", work + "/b.txt"});
        // The expected lists are in sorted order, with the empty name first.
        QCOMPARE(links.keys(), expectedKeys);
        if (!logLine.isEmpty())
            QCOMPARE(log.startingWith(logLine).size(), 1);
    }

    void uploadRefusedBeforeRequest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty URL") << "" << QStringList{"/etc/hostname"}
                                   << "upload multi files has empty para: url empty:true,filelist empty:false";
        QTest::newRow("empty list") << uploadUrl() << QStringList()
                                    << "upload multi files has empty para: url empty:false,filelist empty:true";
        // The URL is valid here, so the upload has to stop at the file that cannot be opened.
        QTest::newRow("missing file") << uploadUrl() << QStringList{"/nonexistent/f.bin"}
                                      << "multi files upload cloud failed: cannot open";
    }

    void uploadRefusedBeforeRequest()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, files);
        QFETCH(QString, logLine);
        HttpTransport transport;
        LogCapture log;
        QVERIFY(transport.uploadMultiFiles(url, files).isEmpty());
        QCOMPARE(log.startingWith(logLine).size(), 1);
        // The bad arguments must be caught before anything is sent.
        QCOMPARE(fakes::fileRequests().size(), 0);
    }

    void shareLinks_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");   // name=path pairs, sorted by name
        const QByteArray two = R"({"result":true,"content":[{"fileName":"A1","path":"p/a"},{"fileName":"B2","path":"p/b"}]})";
        QTest::newRow("two files") << two << QStringList{"a.bin=p/a", "b.bin=p/b"};
        // Both entries carry the alias A1, so the second path replaces the first instead of adding
        // a second link for a.bin.
        QTest::newRow("later entry wins")
            << QByteArray(R"({"result":true,"content":[{"fileName":"A1","path":"old"},{"fileName":"A1","path":"new"}]})")
            << QStringList{"a.bin=new"};
        // Z9 belongs to no uploaded file. Its path is kept under the empty key, which sorts before
        // "b.bin".
        QTest::newRow("unknown alias under empty name")
            << QByteArray(R"({"result":true,"content":[{"fileName":"Z9","path":"p/z"},{"fileName":"B2","path":"p/b"}]})")
            << QStringList{"=p/z", "b.bin=p/b"};
        // The three escaped bytes are the UTF-8 form of U+6587, so the path must be encoded to
        // Base64 as UTF-8 to survive the round trip.
        QTest::newRow("UTF-8 path")
            << QByteArray("{\"result\":true,\"content\":[{\"fileName\":\"A1\",\"path\":\"d/\xe6\x96\x87.bin\"}]}")
            << QStringList{QString::fromUtf8("a.bin=d/\u6587.bin")};
        QTest::newRow("result false") << QByteArray(two).replace("true", "false") << QStringList();
        // The text "true" is not the boolean true and must not count as success.
        QTest::newRow("result as text") << QByteArray(two).replace("true", "\"true\"") << QStringList();
        QTest::newRow("no content") << QByteArray(R"({"result":true})") << QStringList();
        QTest::newRow("array document") << QByteArray(R"([{"result":true}])") << QStringList();
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList();
    }

    void shareLinks()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        // Maps file names to aliases. The reply names the aliases, so the lookup goes from value
        // to key.
        QMultiMap<QString, QString> aliases;
        aliases.insert("a.bin", "A1");
        aliases.insert("b.bin", "B2");
        HttpTransport transport;
        LogCapture log;
        const auto links = transport.getDownloadShareLink(body, aliases);
        QStringList got;
        // Iteration follows the sorted keys, which is why the expected pairs are listed by name.
        for (auto it = links.cbegin(); it != links.cend(); ++it)
            got << it.key() + "=" + QString::fromUtf8(QByteArray::fromBase64(it.value().toLatin1()));
        QCOMPARE(got, expected);
        // Only a body that cannot be parsed is logged; a well-formed reply without usable content
        // gives an empty result silently.
        QCOMPARE(log.startingWith("get download share link failed:").size(),
                 QTest::currentDataTag() == QLatin1String("not JSON") ? 1 : 0);
    }

    void downloadReplacesOldFile_data()
    {
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<int>("size");
        QTest::addColumn<QJsonObject>("override");
        QTest::newRow("small") << "dorv/a.bin" << 1000 << QJsonObject();
        // Zero bytes is a complete download too: the old content has to give way to an empty file.
        QTest::newRow("empty file") << "dorv/empty.bin" << 0 << QJsonObject();
        QTest::newRow("3 MB in small pieces") << "dorv/big.bin" << 3000000
                                             << QJsonObject{{"chunkSize", 65536}};
        // Without an announced length no percentage can be computed on the way, yet the final
        // report still has to be 100.
        QTest::newRow("size not announced") << "dorv/nolength.bin" << 500000 << QJsonObject{{"noLength", true}};
        QTest::newRow("non-ASCII server path") << QString::fromUtf8("dorv/\u6587\u4ef6/\u00fc.bin") << 4000
                                               << QJsonObject();
    }

    void downloadReplacesOldFile()
    {
        QFETCH(QString, serverPath);
        QFETCH(int, size);
        QFETCH(QJsonObject, override);
        const QByteArray data = randomBytes(size);
        QVERIFY(fakes::filePut(serverPath, data));
        if (!override.isEmpty()) {
            override.insert("endpoint", "downLoad");
            QVERIFY(fakes::fileOverride(override));
        }
        const QString target = work + "/target.bin";
        // The existing file shows that the download replaces the content instead of appending to
        // it or leaving a rest behind.
        QVERIFY(writeFile(target, "the old content, longer than nothing"));

        HttpTransport transport;
        QSignalSpy progress(&transport, &HttpTransport::signalReportDownloadProgress);
        QVERIFY(transport.downloadFile(downloadUrl(), serverPath, target));
        QCOMPARE(readFile(target), data);
        // The target must be the sole file in the folder, so any helper file used during the
        // transfer has to be gone by now.
        QCOMPARE(filesIn(work), QStringList{"target.bin"});

        const QJsonObject r = fakes::fileRequests()[0].toObject();
        QVERIFY(r.value("signOk").toBool());
        const QJsonArray parts = r.value("parts").toArray();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[2].toObject().value("disposition").toString(), QString("form-data; name=\"path\";"));
        // The path is sent as the bytes of toLocal8BitBytes(), and the progress reports below
        // identify the download by the Base64 of the same bytes.
        QCOMPARE(parts[2].toObject().value("sha256").toString(), sha256(toLocal8BitBytes(serverPath)));

        // Progress names the download, rises to 100 and ends "finished".
        if (size > 0) {
            QVERIFY(!progress.isEmpty());
            int last = 0;
            for (const QList<QVariant>& p : qAsConst(progress)) {
                QCOMPARE(p.at(0).toString(), QString::fromLatin1(toLocal8BitBytes(serverPath).toBase64()));
                QVERIFY(p.at(1).toInt() >= last);
                last = p.at(1).toInt();
                QCOMPARE(p.at(3).toBool(), false);
            }
            QCOMPARE(last, 100);
            QCOMPARE(progress.last().at(2).toString(), QString("mail_cloudFile_downloadFinished"));
            // Reports below 100 must still offer the cancel label. The last report is left out,
            // because its label was checked above.
            for (int i = 0; i + 1 < progress.size(); ++i)
                if (progress.at(i).at(1).toInt() < 100)
                    QCOMPARE(progress.at(i).at(2).toString(), QString("mail_cloudFile_downloadCancel"));
        }
    }

    void downloadIntoNewFile()
    {
        QVERIFY(fakes::filePut("dorv/new.bin", "fresh"));
        HttpTransport transport;
        QVERIFY(transport.downloadFile(downloadUrl(), "dorv/new.bin", work + "/new.bin"));
        QCOMPARE(readFile(work + "/new.bin"), QByteArray("fresh"));
    }

    void brokenDownloadKeepsOldFile_data()
    {
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<QString>("key");
        // The reply starts normally and ends early, so the transport has to notice that bytes are
        // lacking before it replaces the target.
        QTest::newRow("cut off halfway") << QJsonObject{{"truncate", true}} << "dorv/f.bin" << fakes::fileServerKey();
        QTest::newRow("500") << QJsonObject{{"status", 500}} << "dorv/f.bin" << fakes::fileServerKey();
        // The test stores only dorv/f.bin on the fake, so this path has nothing behind it.
        QTest::newRow("missing on the server") << QJsonObject() << "dorv/missing.bin" << fakes::fileServerKey();
        QTest::newRow("dropped") << QJsonObject{{"drop", true}} << "dorv/f.bin" << fakes::fileServerKey();
        QTest::newRow("stalled") << QJsonObject{{"delayMs", 6000}} << "dorv/f.bin" << fakes::fileServerKey();
        QTest::newRow("wrong signing key") << QJsonObject() << "dorv/f.bin" << "wrong!k8";
    }

    void brokenDownloadKeepsOldFile()
    {
        QFETCH(QJsonObject, override);
        QFETCH(QString, serverPath);
        QFETCH(QString, key);
        // Replaces the settings made by init() with the key of this row.
        loadIni(key);
        QVERIFY(fakes::filePut("dorv/f.bin", randomBytes(400000)));
        if (!override.isEmpty()) {
            override.insert("endpoint", "downLoad");
            QVERIFY(fakes::fileOverride(override));
        }
        const QString target = work + "/target.bin";
        const QByteArray old = "the old content";
        QVERIFY(writeFile(target, old));

        HttpTransport transport;
        LogCapture log;
        QVERIFY(!transport.downloadFile(downloadUrl(), serverPath, target));
        // The old file must survive byte for byte, and no partial file may remain beside it.
        QCOMPARE(readFile(target), old);
        QCOMPARE(filesIn(work), QStringList{"target.bin"});
        // Each failure is reported exactly once, whatever its cause.
        QCOMPARE(log.startingWith("download cloud file failed, error:").size(), 1);
        QVERIFY(!log.contains("download cloud file success."));
    }

    // The cancel of the GUI thread arrives from another thread while the
    // transfer runs.
    // A download is cancelled from another thread, as the GUI thread's cancel
    // button does through the worker; an upload from its own progress report.
    void abort_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("download, other thread") << false;
        QTest::newRow("upload") << true;
    }

    void abort()
    {
        QFETCH(bool, upload);
        // The upload is large enough that its first progress report comes before everything has
        // been sent, which the check for less than 100 percent relies on.
        const QByteArray data = randomBytes(upload ? 5000000 : 2000000);
        QVERIFY(fakes::filePut("dorv/slow.bin", data));
        // At 16384 bytes every 20 ms, the 2000000 bytes need 123 pieces, or about 2.4 seconds,
        // which leaves time to cancel in mid-transfer. The override concerns downloads and has no
        // effect on the upload row.
        QVERIFY(fakes::fileOverride(
            QJsonObject{{"endpoint", "downLoad"}, {"chunkSize", 16384}, {"chunkMs", 20}}));
        const QString target = work + "/target.bin";
        QVERIFY(writeFile(target, "old"));

        HttpTransport transport;
        LogCapture log;
        // Atomic because the cancelling thread polls it while the progress slot sets it.
        std::atomic<bool> started{false};
        if (upload) {
            QVERIFY(writeFile(work + "/big.bin", data));
            connect(&transport, &HttpTransport::signalReportUploadProgress, this, [&](int percent) {
                // The exchange lets only the first report cancel, even if more reports follow. The
                // signal is emitted from inside the transport's own progress report, so the abort
                // must work while that report is still being delivered.
                if (!started.exchange(true)) {
                    QVERIFY(percent < 100);
                    emit transport.signalAbortOperationByManual();
                }
            });
            QVERIFY(transport.uploadMultiFiles(uploadUrl(), {work + "/big.bin"}).isEmpty());
            // The spelling "uplod", like "downlod" below, is that of the logged message and has to
            // match it.
            QVERIFY(log.contains("uplod error: OperationCanceledError"));
            QVERIFY(log.contains("multi files upload cloud failed:"));
        } else {
            connect(&transport, &HttpTransport::signalReportDownloadProgress, this, [&]() { started = true; });
            std::thread canceller([&]() {
                // Polls for at most 2000 times 5 ms, about 10 seconds, and then cancels anyway. If
                // no progress came, the download still ends and the check of started below fails.
                for (int i = 0; i < 2000 && !started; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                emit transport.signalAbortOperationByManual();
            });
            // Runs the transfer on this thread, so the abort signal reaches it from the other one.
            // The thread is joined only after the download has returned.
            QVERIFY(!transport.downloadFile(downloadUrl(), "dorv/slow.bin", target));
            canceller.join();
            QVERIFY(log.contains("downlod error: OperationCanceledError"));
        }
        QVERIFY(started);
        QCOMPARE(readFile(target), QByteArray("old"));
        // An aborted transfer leaves no extra file behind; the upload row merely adds its own
        // source file.
        QCOMPARE(filesIn(work), upload ? (QStringList{"big.bin", "target.bin"}) : QStringList{"target.bin"});
    }

    void downloadRefusedBeforeRequest_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty URL") << "" << "p" << "t.bin" << "download file has empty para: url empty:true,file empty:false";
        QTest::newRow("empty path") << downloadUrl() << "" << "t.bin"
                                    << "download file has empty para: url empty:false,file empty:true";
        // The local file cannot be opened because its folder does not exist, and this has to be
        // found out before the server is asked.
        QTest::newRow("folder missing") << downloadUrl() << "p" << "no/such/folder/t.bin" << "write bin open file failed:";
    }

    void downloadRefusedBeforeRequest()
    {
        QFETCH(QString, url);
        QFETCH(QString, serverPath);
        QFETCH(QString, target);
        QFETCH(QString, logLine);
        HttpTransport transport;
        LogCapture log;
        QVERIFY(!transport.downloadFile(url, serverPath, work + "/" + target));
        QCOMPARE(log.startingWith(logLine).size(), 1);
        // No row may cause a request, not even the one whose URL and server path are both usable.
        QCOMPARE(fakes::fileRequests().size(), 0);
    }

    void progressSlots_data()
    {
        QTest::addColumn<qlonglong>("done");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<int>("uploadPercent");     // -1: no signal
        QTest::addColumn<int>("downloadPercent");
        QTest::addColumn<QString>("label");
        // Zero bytes done gives no signal in either direction.
        QTest::newRow("nothing yet") << 0LL << 100LL << -1 << -1 << "";
        QTest::newRow("half") << 50LL << 100LL << 50 << 50 << "mail_cloudFile_downloadCancel";
        QTest::newRow("all") << 100LL << 100LL << 100 << 100 << "mail_cloudFile_downloadFinished";
        // Both numbers exceed the 32-bit range, so the percentage must be computed in 64 bits:
        // 3000000000 * 100 / 6000000000 = 50.
        QTest::newRow("beyond 2 GiB") << 3000000000LL << 6000000000LL << 50 << 50 << "mail_cloudFile_downloadCancel";
        // Qt passes -1 when the total size is unknown. The upload then stays silent, while the
        // download still reports, with 0 percent.
        QTest::newRow("size unknown") << 10LL << -1LL << -1 << 0 << "mail_cloudFile_downloadCancel";
        // A total of zero is handled like an unknown one, so no division by zero takes place.
        QTest::newRow("total zero") << 10LL << 0LL << -1 << 0 << "mail_cloudFile_downloadCancel";
    }

    void progressSlots()
    {
        QFETCH(qlonglong, done);
        QFETCH(qlonglong, total);
        QFETCH(int, uploadPercent);
        QFETCH(int, downloadPercent);
        QFETCH(QString, label);
        HttpTransport transport;
        QSignalSpy up(&transport, &HttpTransport::signalReportUploadProgress);
        QSignalSpy down(&transport, &HttpTransport::signalReportDownloadProgress);
        // The slots are called directly with chosen numbers, so no server and no transfer is
        // involved.
        transport.slotUploadProgress(done, total);
        transport.slotDownloadProgress(done, total);
        // A percentage of -1 in the row means that the signal must not be emitted at all.
        QCOMPARE(up.size(), uploadPercent < 0 ? 0 : 1);
        if (uploadPercent >= 0)
            QCOMPARE(up.first().at(0).toInt(), uploadPercent);
        QCOMPARE(down.size(), downloadPercent < 0 ? 0 : 1);
        if (downloadPercent >= 0) {
            QCOMPARE(down.first().at(1).toInt(), downloadPercent);
            QCOMPARE(down.first().at(2).toString(), label);
            QCOMPARE(down.first().at(3).toBool(), false);
        }
    }
};

// The transport needs a running event loop but no display, so the application object is created
// without a GUI.
QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_httpTransport.moc"
