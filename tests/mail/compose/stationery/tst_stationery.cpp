// The stationery picker against a stationery server of the test's own
// (HTTPS on 127.0.0.1 behind the test CA): what the client asks and over
// which TLS version, the tiles in list order as thumbnails arrive, the
// failures that leave papers out, a server that never answers, and the
// compose window: the chosen paper reaches the editor page as an escaped
// script call, and closing the window while the picker loads is safe.

#include "mail/compose/composeSupport.h"
#include "common/editorSurfaces.h"

#include "mail/compose/WhichPaper.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/WrittingPaper.h"
#include "mail/compose/editorSurface.h"
#include "mail/compose/stationerySource.h"
#include "public/installSettings.h"

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>

namespace {

// Empty when the variable is not set; initTestCase() stops the run in that case.
QString caDir()
{
    return qEnvironmentVariable("TAVIX_TESTCA_DIR");
}

// HTTP/1.1 over TLS with the test CA's server certificate (or one the CA
// never signed); TLS 1.2 and newer are offered, so the recorded version
// shows what the client allowed. Silent: takes connections and never says
// a word, not even the TLS handshake.
class StationeryServer : public QTcpServer
{
public:
    // One entry for each request that arrived complete. The protocol is the TLS version agreed on
    // for its connection.
    struct Request {
        QByteArray method, target, body;
        QMap<QByteArray, QByteArray> headers;   // names in lower case
        QSsl::SslProtocol protocol = QSsl::UnknownProtocol;
    };
    // The delay runs from the moment the request was read completely, so answers to different
    // requests can overtake each other.
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    // Both flags are read when a connection comes in. A test has to set them before it creates the
    // picker, and connections already open are not affected.
    bool silent = false;
    bool untrusted = false;
    QMap<QByteArray, Answer> answers;   // by target; others get 404
    QList<Request> requests;
    // Counted on accepting, before any TLS, so a failed handshake or a plain HTTP client would
    // show up here as well.
    int connections = 0;
    int closedByClient = 0;

    // Port 0 lets the system choose a free one. A constructor cannot report a failure, so
    // initTestCase() checks isListening().
    StationeryServer() { listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }
    // The port stays the same, because the settings written in initTestCase() name it for the
    // whole run.
    void reset()
    {
        silent = untrusted = false;
        answers.clear();
        requests.clear();
        connections = closedByClient = 0;
        // Connections of an earlier test are dropped.
        for (QTcpSocket* s : findChildren<QTcpSocket*>()) {
            // Cut off first: abort() makes the socket report its disconnect, which would raise
            // closedByClient just after it was set to 0. The connection that frees the buffer does
            // not go to this object and stays.
            s->disconnect(this);
            s->abort();
            s->deleteLater();
        }
    }

protected:
    // Takes over the raw descriptor itself, so nothing enters the server's own queue of pending
    // connections. The sockets are children of the server, which is how reset() finds them.
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        // A plain socket without a read handler: the client's first TLS message is taken by the
        // system and never answered, so the client hangs in the handshake.
        if (silent) {
            auto* s = new QTcpSocket(this);
            s->setSocketDescriptor(descriptor);
            connect(s, &QTcpSocket::disconnected, this, [this]() { ++closedByClient; });
            return;
        }
        auto* s = new QSslSocket(this);
        s->setSocketDescriptor(descriptor);
        const QString dir = caDir() + (untrusted ? "/untrusted/" : "/");
        // value(0) gives a null certificate when the file is missing, so the handshake fails
        // instead of the test crashing.
        s->setLocalCertificate(QSslCertificate::fromPath(dir + "server.pem").value(0));
        QFile key(dir + "server.key");
        key.open(QIODevice::ReadOnly);
        s->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        s->setProtocol(QSsl::TlsV1_2OrLater);
        // A request may come in several pieces, so each connection collects its bytes in a buffer
        // that lives as long as its socket.
        auto* buffer = new QByteArray;
        connect(s, &QObject::destroyed, [buffer]() { delete buffer; });
        connect(s, &QSslSocket::readyRead, this, [this, s, buffer]() {
            buffer->append(s->readAll());
            serve(s, buffer);
        });
        connect(s, &QSslSocket::disconnected, this, [this]() { ++closedByClient; });
        // Comes last, because certificate, key and protocol have to be set before the handshake
        // begins.
        s->startServerEncryption();
    }

private:
    // Takes one request off the front of the buffer, records it and plans its answer. When bytes
    // are left over it calls itself for the next one, until the buffer is empty or holds only part
    // of a request.
    void serve(QSslSocket* s, QByteArray* buffer)
    {
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. "GET /img/a.png HTTP/1.1" then gives the method "GET" and the target
        // "/img/a.png".
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing header gives an empty value and so a length of 0, which is right for a bare
        // GET.
        const int length = r.headers.value("content-length").toInt();
        // The 4 is the length of the blank line's "\r\n\r\n". With the headers ending at 50 and a
        // body of 10 bytes, 64 bytes are needed; with fewer the buffer stays untouched and the
        // next read starts parsing from the front again.
        if (buffer->size() < end + 4 + length)
            return;
        r.body = buffer->mid(end + 4, length);
        buffer->remove(0, end + 4 + length);
        r.protocol = s->sessionProtocol();
        requests << r;
        const Answer a = answers.value(r.target, Answer{404, "not here", 0});
        // The connection stays open after the answer, so the client can find the end of the body
        // only by an exact Content-Length.
        const QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: "
            + QByteArray::number(a.body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + a.body;
        // The socket may be deleted during the delay, and the guarded pointer then drops the
        // answer.
        QPointer<QSslSocket> socket(s);
        QTimer::singleShot(a.delayMs, this, [socket, reply]() {
            if (socket)
                socket->write(reply);
        });
        if (!buffer->isEmpty())
            serve(s, buffer);
    }
};

QByteArray png(QColor colour)
{
    // One solid colour, so a single pixel is enough to tell later which picture a tile shows.
    QImage image(60, 80, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const QString anna = QStringLiteral("anna@example.org");

// The styles in the order of the tiles. The no-paper tile has an empty style and comes first.
QStringList stylesOf(const WrittingPaper& picker)
{
    QStringList styles;
    for (const WhichPaper* t : picker.tiles())
        styles << t->paperStyle();
    return styles;
}

// The cast holds because the factory set in initTestCase() makes every editor a RecordingSurface.
// The list returned is a copy and does not grow with later scripts.
QStringList scriptsOf(WriteMail* w)
{
    return static_cast<RecordingSurface*>(w->editorSurface())->scripts;
}

} // namespace

// One server serves all tests and is emptied by init() before each row. A test first sets up the
// answers and only then creates a picker or a compose window.
class tst_Stationery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void threePapersGiveFourTilesInListOrder();
    void papersLeftOut_data();
    void papersLeftOut();
    void noHttpsServerNoRequest_data();
    void noHttpsServerNoRequest();
    void silentServerLeavesThePickerUsable();
    void clickedTileMarksAndSends();
    void chosenPaperReachesThePageEscaped_data();
    void chosenPaperReachesThePageEscaped();
    void closingTheComposeWindowWhileLoading_data();
    void closingTheComposeWindowWhileLoading();

private:
    // The list of the server: one paper per (thumbnail path, style).
    void serveList(const QList<QPair<QString, QString>>& papers);

    // appDataPath points into this folder, so it has to last until the final test.
    QTemporaryDir data;
    StationeryServer server;
};

void tst_Stationery::initTestCase()
{
    QVERIFY2(!caDir().isEmpty(), "run through ctest: TAVIX_TESTCA_DIR is missing");
    QVERIFY(QFile::exists(caDir() + "/ca.pem"));
    QVERIFY(server.isListening());
    QVERIFY(data.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    const QString ini = data.filePath(QStringLiteral("installation.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The client takes its server from these settings and, through the extra bundle, accepts the
    // test CA's certificate. The untrusted certificate is not covered by it.
    f.write(QStringLiteral("[Hosts]\nStationeryServer=%1/\n[Keys]\nSettingKey=Paper#26\n[Tls]\nExtraCaBundle=%2\n")
                .arg(server.base(), caDir() + "/ca.pem")
                .toUtf8());
    // Closed before loading, so that the text is on disk when the file is read.
    f.close();
    QVERIFY(InstallSettings::loadFromFile(ini));
    // The 3 seconds lie between the slowest answer used here, 1200 ms, and the 10 seconds the
    // tests wait for signalPapersLoaded.
    StationeryServerSource::setTimeoutForTests(3000);
    composeTest::writeAccounts({{anna, QString()}});
    composeTest::giveKeys(anna);
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new RecordingSurface(parent); });
}

void tst_Stationery::init()
{
    server.reset();
}

void tst_Stationery::serveList(const QList<QPair<QString, QString>>& papers)
{
    QJsonArray content;
    // Every paper has the same id, so tiles can be told apart only by their style or picture,
    // never by the id.
    for (const auto& p : papers)
        content.append(QJsonObject{{"paperThumb", server.base() + p.first}, {"paperStyle", p.second}, {"paperId", 7}});
    server.answers.insert("/source/app/selectPaper",
                          {200, QJsonDocument(QJsonObject{{"code", 0}, {"content", content}}).toJson(), 0});
}

// The second thumbnail comes last: its tile still takes its list place,
// and the others are there before it.
void tst_Stationery::threePapersGiveFourTilesInListOrder()
{
    serveList({{"/img/a.png", "style-a"}, {"/img/b.png", "style-b"}, {"/img/c.png", "style-c"}});
    server.answers.insert("/img/a.png", {200, png(Qt::red), 0});
    // The delay leaves time to look at the picker while the tiles of a and c are there and b is
    // still missing.
    server.answers.insert("/img/b.png", {200, png(Qt::green), 1200});
    server.answers.insert("/img/c.png", {200, png(Qt::blue), 0});

    WrittingPaper picker;
    QSignalSpy loaded(&picker, &WrittingPaper::signalPapersLoaded);
    // Usable before anything arrived: the no-paper tile is there.
    QCOMPARE(stylesOf(picker), QStringList{QString()});
    QVERIFY(!picker.tiles().at(0)->icon().isNull());
    // The last tile is c for now; b has to be inserted before it later, not appended.
    QTRY_COMPARE(stylesOf(picker), (QStringList{"", "style-a", "style-c"}));
    QVERIFY(picker.isLoading());
    // wait() notices only signals that come after it was called. The check before it shows that
    // loading had not ended yet.
    QVERIFY(loaded.wait(5000));
    QCOMPARE(stylesOf(picker), (QStringList{"", "style-a", "style-b", "style-c"}));
    const QList<WhichPaper*> tiles = picker.tiles();
    for (int i = 1; i < tiles.size(); ++i) {
        QVERIFY(!tiles[i]->icon().isNull());
        QVERIFY(!tiles[i]->isMarked());
    }
    // Tile 2 is the late paper b. The point (50, 50) lies inside the 60 by 80 picture even if the
    // icon does not enlarge it.
    QCOMPARE(tiles[2]->icon().pixmap(100, 100).toImage().pixelColor(50, 50), QColor(Qt::green));

    // What the client sent: the list over TLS 1.2 exactly, a bare GET with
    // the header the server expects, then the images.
    QCOMPARE(server.requests.size(), 4);
    const StationeryServer::Request list = server.requests.at(0);
    QCOMPARE(list.method, QByteArray("GET"));
    QCOMPARE(list.target, QByteArray("/source/app/selectPaper"));
    QCOMPARE(list.headers.value("server"), QByteArray("application/json"));
    QVERIFY(!list.headers.contains("content-type"));
    QVERIFY(list.body.isEmpty());
    QCOMPARE(list.protocol, QSsl::TlsV1_2);
    QStringList images;
    for (int i = 1; i < 4; ++i)
        images << QString::fromLatin1(server.requests.at(i).target);
    // The thumbnails may be asked for over parallel connections, so their order of arrival is not
    // fixed.
    images.sort();
    QCOMPARE(images, (QStringList{"/img/a.png", "/img/b.png", "/img/c.png"}));
    // The thumbnails stay in memory: nothing beside the program.
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/papers/b.png"));
}

void tst_Stationery::papersLeftOut_data()
{
    // The status is used only together with a body. With an empty body serveList() answers, and
    // with 200.
    QTest::addColumn<int>("listStatus");
    QTest::addColumn<QByteArray>("listBody");   // empty: a list of a.png, b.png (404), c.png
    QTest::addColumn<bool>("untrusted");
    QTest::addColumn<QStringList>("styles");

    const QStringList none{QString()};
    // b has no answer at the server and gets the 404, so its tile is left out. c arrives with
    // status 200 but is no image, and keeps a tile without a picture.
    QTest::newRow("image missing") << 200 << QByteArray() << false << QStringList{"", "style-a", "style-c"};
    QTest::newRow("certificate of no trusted CA") << 200 << QByteArray() << true << none;
    QTest::newRow("server error") << 500 << QByteArray(R"({"content":[{"paperThumb":"x","paperStyle":"y"}]})")
                                  << false << none;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << false << none;
    QTest::newRow("no content") << 200 << QByteArray(R"({"code":1})") << false << none;
    // Names under .invalid never resolve, so no real host can be reached by this row.
    QTest::newRow("image of another host")
        << 200 << QByteArray(R"({"content":[{"paperThumb":"https://images.example.invalid/a.png","paperStyle":"s"}]})")
        << false << none;
    QTest::newRow("image over plain HTTP")
        << 200 << QByteArray(R"({"content":[{"paperThumb":"http://127.0.0.1/img/a.png","paperStyle":"s"}]})")
        << false << none;
}

void tst_Stationery::papersLeftOut()
{
    QFETCH(int, listStatus);
    QFETCH(QByteArray, listBody);
    QFETCH(bool, untrusted);
    QFETCH(QStringList, styles);
    // Set before the picker exists, because the certificate is chosen when its connection comes
    // in.
    server.untrusted = untrusted;
    if (listBody.isEmpty()) {
        serveList({{"/img/a.png", "style-a"}, {"/img/b.png", "style-b"}, {"/img/c.png", "style-c"}});
    } else {
        server.answers.insert("/source/app/selectPaper", {listStatus, listBody, 0});
    }
    server.answers.insert("/img/a.png", {200, png(Qt::red), 0});
    server.answers.insert("/img/c.png", {200, "no image at all", 0});

    WrittingPaper picker;
    QSignalSpy loaded(&picker, &WrittingPaper::signalPapersLoaded);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(stylesOf(picker), styles);
    if (styles.size() == 3)
        QVERIFY(picker.tiles().at(2)->icon().isNull());   // unreadable image: a tile without picture
    // Shows that the papers are missing after the server was contacted, not because nothing was
    // tried. A refused certificate counts too.
    QVERIFY(server.connections > 0);
}

void tst_Stationery::noHttpsServerNoRequest_data()
{
    QTest::addColumn<QString>("address");   // %1: the server's port
    QTest::newRow("not set") << "";
    QTest::newRow("plain HTTP") << "http://127.0.0.1:%1/";
}

void tst_Stationery::noHttpsServerNoRequest()
{
    QFETCH(QString, address);
    // The papers are there to be had, so an empty picker below means that nobody asked for them.
    serveList({{"/img/a.png", "style-a"}});
    server.answers.insert("/img/a.png", {200, png(Qt::red), 0});
    WrittingPaper picker(new StationeryServerSource(QUrl(address.replace("%1", QString::number(server.serverPort())))),
                         nullptr);
    // Without a usable address there is no loading at all, not even for a moment, so there is no
    // signal to wait for.
    QVERIFY(!picker.isLoading());
    QCOMPARE(stylesOf(picker), QStringList{QString()});
    // Gives a connection that was started after all the time to reach the server before it is
    // counted.
    QTest::qWait(300);
    QCOMPARE(server.connections, 0);
}

void tst_Stationery::silentServerLeavesThePickerUsable()
{
    server.silent = true;
    WrittingPaper picker;
    QSignalSpy sent(&picker, &WrittingPaper::signalSendPaperStyle);
    QSignalSpy loaded(&picker, &WrittingPaper::signalPapersLoaded);
    picker.show();
    QTRY_COMPARE(server.connections, 1);
    QVERIFY(picker.isLoading());
    // The no-paper tile works while the list is still awaited, and sends the empty style.
    QTest::mouseClick(picker.tiles().at(0)->findChild<QToolButton*>("toolButton"), Qt::LeftButton);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), QString());
    QVERIFY(picker.tiles().at(0)->isMarked());
    // Closing only hides this picker, which lives on the stack; its request goes on until the time
    // limit.
    picker.findChild<QPushButton*>("pushButtonWrittingPaperClose")->click();
    QVERIFY(!picker.isVisible());
    // The bound ends the wait: the request is given up, the picker stays
    // with the no-paper tile.
    QVERIFY(loaded.wait(10000));
    QVERIFY(!picker.isLoading());
    QCOMPARE(stylesOf(picker), QStringList{QString()});
}

void tst_Stationery::clickedTileMarksAndSends()
{
    // The first paper stands in the list twice, so the tiles are none, a, b, a.
    serveList({{"/img/a.png", "style-a"}, {"/img/b.png", "style-b"}, {"/img/a.png", "style-a"}});
    server.answers.insert("/img/a.png", {200, png(Qt::red), 0});
    server.answers.insert("/img/b.png", {200, png(Qt::blue), 0});
    WrittingPaper picker;
    QSignalSpy loaded(&picker, &WrittingPaper::signalPapersLoaded);
    QSignalSpy sent(&picker, &WrittingPaper::signalSendPaperStyle);
    QVERIFY(loaded.wait(10000));
    const QList<WhichPaper*> tiles = picker.tiles();
    QCOMPARE(tiles.size(), 4);
    auto click = [](WhichPaper* t) { QTest::mouseClick(t->findChild<QToolButton*>("toolButton"), Qt::LeftButton); };
    auto marks = [&tiles]() {
        QList<bool> m;
        for (const WhichPaper* t : tiles)
            m << t->isMarked();
        return m;
    };
    QCOMPARE(marks(), (QList<bool>{false, false, false, false}));
    click(tiles[2]);
    // Only b is marked although all papers have the same id.
    QCOMPARE(marks(), (QList<bool>{false, false, true, false}));
    click(tiles[1]);   // the same paper twice in the list: marked together
    QCOMPARE(marks(), (QList<bool>{false, true, false, true}));
    click(tiles[0]);
    QCOMPARE(marks(), (QList<bool>{true, false, false, false}));
    QStringList styles;
    for (const QList<QVariant>& s : sent)
        styles << s.at(0).toString();
    // Three clicks give three signals: the click that marked two tiles still sent its style once.
    QCOMPARE(styles, (QStringList{"style-b", "style-a", ""}));
}

void tst_Stationery::chosenPaperReachesThePageEscaped_data()
{
    QTest::addColumn<int>("writeType");
    QTest::addColumn<QString>("style");    // %1: the server's base address
    QTest::addColumn<QString>("script");   // empty: nothing reaches the page

    // Only the image address is taken over, the repeat part is dropped. The call is built anew,
    // with the inner quotes escaped and the write type as a second string.
    QTest::newRow("quoted image, new mail")
        << 0 << "background-image:url(\"%1/paper/p1.jpg\");background-repeat:repeat"
        << "setWrittingPaper(\"background-image:url(\\\"%1/paper/p1.jpg\\\")\",\"0\");";
    // The short form "background:" with an unquoted address becomes the same quoted
    // "background-image" form, and the query stays in the address.
    QTest::newRow("unquoted image with a query, forward")
        << 3 << "background: url(%1/paper/p2.jpg?v=2) repeat"
        << "setWrittingPaper(\"background-image:url(\\\"%1/paper/p2.jpg?v=2\\\")\",\"3\");";
    // The address is on the right server, but the quote and the line break in it could end the
    // string literal, so no script may run.
    QTest::newRow("quote and line break in the address, reply")
        << 1 << "background:url('%1/paper/it\"s\r\n.jpg')" << "";
    QTest::newRow("image of another host")
        << 0 << "background:url(https://tracker.example.invalid/p.png)" << "";
    QTest::newRow("script instead of an image")
        << 0 << "\");alert(1);(\"" << "";
}

// From the button to the page: the compose window opens a picker, asks
// the page for its plain text, and a clicked tile's style goes through the
// check into one script call with the style as a string literal.
void tst_Stationery::chosenPaperReachesThePageEscaped()
{
    QFETCH(int, writeType);
    QFETCH(QString, style);
    QFETCH(QString, script);
    style.replace(QLatin1String("%1"), server.base());
    // The style travels inside JSON, so quotes and line breaks reach the picker unchanged and it
    // is the client that has to deal with them.
    serveList({{"/img/a.png", style}});
    server.answers.insert("/img/a.png", {200, png(Qt::red), 0});

    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), writeType, QString(), anna);
    w->show();
    QVERIFY(!w->stationeryPicker());
    w->findChild<QToolButton*>("toolButtonNewMessageWrittingPaper")->click();
    QPointer<WrittingPaper> picker = w->stationeryPicker();
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->parentWidget(), w.data());
    QCOMPARE(scriptsOf(w).last(), QStringLiteral("getPlainTxt();"));
    // The page's answer is never given in this test, so the picker has to open and work without
    // it.
    QCOMPARE(w->pendingPlainAnswers(), 1);
    QTRY_COMPARE(picker->tiles().size(), 2);
    // Only the scripts added by the click count, so their number is noted first; a refused style
    // has to add none at all.
    const int before = scriptsOf(w).size();
    QTest::mouseClick(picker->tiles().at(1)->findChild<QToolButton*>("toolButton"), Qt::LeftButton);
    const QStringList after = scriptsOf(w).mid(before);
    QCOMPARE(after, script.isEmpty() ? QStringList() : QStringList{QString(script).replace(QLatin1String("%1"), server.base())});
    // The no-paper tile takes the paper away again.
    QTest::mouseClick(picker->tiles().at(0)->findChild<QToolButton*>("toolButton"), Qt::LeftButton);
    QCOMPARE(scriptsOf(w).last(), QStringLiteral("setWrittingPaper(\"\",\"%1\");").arg(writeType));

    // A second press asks again with a new picker; the earlier one goes.
    w->findChild<QToolButton*>("toolButtonNewMessageWrittingPaper")->click();
    // The new picker is there at once, while the earlier one may go a little later.
    QVERIFY(w->stationeryPicker() != picker.data());
    QTRY_VERIFY(picker.isNull());
    // Two pickers with one list and one thumbnail each make four requests. Waiting for them lets
    // the second picker get that far before the window is deleted.
    QTRY_COMPARE(server.requests.size(), 4);
    delete w.data();
}

void tst_Stationery::closingTheComposeWindowWhileLoading_data()
{
    // The two rows close the window at different points: during the TLS handshake, and with the
    // list read but both images open.
    QTest::addColumn<bool>("silent");
    QTest::newRow("server silent") << true;
    QTest::newRow("images slow") << false;
}

void tst_Stationery::closingTheComposeWindowWhileLoading()
{
    QFETCH(bool, silent);
    server.silent = silent;
    serveList({{"/img/a.png", "style-a"}, {"/img/b.png", "style-b"}});
    // The 800 ms have to be long enough for the window to close before the images are answered.
    server.answers.insert("/img/a.png", {200, png(Qt::red), 800});
    server.answers.insert("/img/b.png", {200, png(Qt::blue), 800});

    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    w->show();
    w->findChild<QToolButton*>("toolButtonNewMessageWrittingPaper")->click();
    QPointer<WrittingPaper> picker = w->stationeryPicker();
    // A silent server never completes TLS and so never sees a request; there the connection itself
    // is the sign that loading has begun.
    if (silent)
        QTRY_COMPARE(server.connections, 1);
    else
        QTRY_COMPARE(server.requests.size(), 3);   // the list and both images asked, none answered
    QVERIFY(picker->isLoading());
    w->close();
    QTRY_VERIFY(w.isNull());
    // The picker is a child of the window, so it has to be gone as soon as the window is.
    QVERIFY(picker.isNull());
    // The requests were given up, and the late answers find nobody.
    QTRY_COMPARE(server.closedByClient, server.connections);
    // Longer than the 800 ms delay, so the answers come due while the test still runs, and one
    // that reached a deleted picker would show here.
    QTest::qWait(1200);
}

QTEST_MAIN(tst_Stationery)
#include "tst_stationery.moc"
