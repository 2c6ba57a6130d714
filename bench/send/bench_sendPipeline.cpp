// From a click on Send in a filled compose window to the moment the SMTP
// job starts (the mail file complete), with one attachment of 1, 10, 20 and
// 36 MiB, plain and encrypted, against a floor timed in the same run: base64
// of the same file written out plus a copy of the result, and for encrypted
// mails also the DES seal of the encoded bytes. Besides the time: the peak
// memory the send added and the longest gap of a 10 ms timer in the GUI
// thread meanwhile. The job is a stand-in that records when it starts and
// sends nothing.
//
//   bench_sendPipeline [--dir folder] [--runs n] [--sizes 1,10,20,36]
//
// Every measured step runs in its own child process, the steps of a size
// alternating (ours, floor, ours, floor, ...).

#include "common/benchMemory.h"
#include "common/editorSurfaces.h"
#include "encryption/mailDES.h"
#include "encryption/opensslProviders.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "mail/message/outgoingMessage.h"
#include "public/installPaths.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The program runs itself again for each measurement: main as parent writes a random attachment
// per size and starts children through runChild, and a child ends in runSend or runFloor. runSend
// builds a real compose window on a fresh account store, puts RecordingSend in place of the mail
// job through BenchFactory, clicks Send and waits in an event loop until the job has noted its
// start. The two sides share no memory; a child reports one line of numbers on stdout, and
// runChild reads them by position. The parent keeps the best times and the worst memory and stall
// figures, then prints a row per size and kind.
const QString account = QStringLiteral("bench@example.org");

// The SMTP job: notes the moment its thread runs and how big the file is.
struct StartRecord {
    // Restarted by runSend right before the click, so a reading in the job's thread is the time
    // since the click.
    QElapsedTimer clock;
    // Atomic because the job's thread writes it while the GUI thread polls it. -1 means not
    // started, as 0 would be a possible time.
    std::atomic<qint64> startedNs{-1};
    std::atomic<qint64> fileBytes{-1};
};

class RecordingSend : public ThreadPublic
{
public:
    RecordingSend(StartRecord* record, QObject* parent)
        : ThreadPublic(account, ModeSendMail, QString(), QString(), QString(), parent), m_record(record) {}

protected:
    void run() override
    {
        // The time is taken before the file is looked up, so the lookup does not count towards the
        // send.
        m_record->startedNs = m_record->clock.nsecsElapsed();
        m_record->fileBytes = QFileInfo(messageFilePath(sendingMailId())).size();
    }

private:
    StartRecord* m_record;
};

class BenchFactory : public WindowFactory
{
public:
    // Borrowed, not owned: runSend must set it before the window can ask for a job, and the record
    // must outlive the job's thread.
    StartRecord* record = nullptr;
    ThreadPublic* createThreadPublic(const QString&, int mode, const QString&, const QString&, const QString&,
                                     QObject* parent) override
    {
        // Other kinds of job get no thread here, so nothing but the send is replaced by a
        // recorder.
        if (mode != ThreadPublic::ModeSendMail)
            return nullptr;
        return new RecordingSend(record, parent);
    }
};

// Turns a PEM text into its bare base64: the BEGIN and END lines are dropped and the rest is
// joined without line breaks. The memory BIO keeps ownership of its data; the QByteArray made here
// is a copy, so the caller still frees the BIO.
QString pemBody(BIO* bio)
{
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QString body;
    for (const QByteArray& line : QByteArray(data, int(len)).split('\n'))
        if (!line.startsWith("-----"))
            body += QString::fromLatin1(line.trimmed());
    return body;
}

// Makes a throwaway RSA pair in memory and hands it over as the account's keys, private part
// first. The private key is written unencrypted in the traditional PEM form, the public one as a
// PUBKEY block. The keys are set only when both were written, while the BIOs and the key are freed
// in either case.
bool giveKeyPair()
{
    EVP_PKEY* key = EVP_RSA_gen(1024);
    if (!key)
        return false;
    BIO* priv = BIO_new(BIO_s_mem());
    BIO* pub = BIO_new(BIO_s_mem());
    const bool ok = PEM_write_bio_PrivateKey_traditional(priv, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                    && PEM_write_bio_PUBKEY(pub, key) == 1;
    if (ok)
        setAccountKeyData(account, {pemBody(priv), pemBody(pub)}, {});
    BIO_free(priv);
    BIO_free(pub);
    EVP_PKEY_free(key);
    return ok;
}

// ---- child: one send

int runSend(const QString& attachment, bool encrypt, const QString& work)
{
    // The process id in the name gives each child its own data folder, so a run does not start on
    // the store an earlier one filled.
    appDataPath = work + QStringLiteral("/app-") + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(appDataPath + QStringLiteral("/Accounts"));
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        list.write(account.toUtf8() + "\r\n");
    }
    operateDB store;
    if (!store.createAccountStore(account, false)
        || !store.executeSqlQueryAction(account,
                                        QStringLiteral("INSERT INTO settingInfoTable (mailaddress, enablesign) VALUES (?, 0)"),
                                        QStringLiteral("bench settings row"), {account}))
        return 1;
    if (!giveKeyPair())
        return 1;
    // Has to be installed before the WriteMail below is built. With this surface in place, runSend
    // itself delivers the page's text and HTML after the click.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
    StartRecord record;
    BenchFactory factory;
    factory.record = &record;
    WindowFactory::setInstance(&factory);
    // Nobody is there to press a button, so a dialog that goes through DialogRunner is answered
    // with Accepted and cannot hold up the run.
    DialogRunner::setAnswerer([](QDialog*) { return int(QDialog::Accepted); });

    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("Bob <bob@example.org>"));
    w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Figures"));
    w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
    w->addAttachments({attachment});
    // The recipient is a chip already, as after typing its separator.
    w->addPendingAddresses();
    // Works off events queued by the set-up now, so that their cost falls before the clocks start.
    QCoreApplication::processEvents();

    // The GUI thread's responsiveness: gaps between ticks of a 10 ms timer.
    QElapsedTimer gapClock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // A tick is delivered only when the GUI thread gets back to its event loop, so blocking work
    // shows up as a late tick. Undisturbed gaps are about 10 ms; work that blocks for 80 ms leaves
    // a gap of at least 80 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = gapClock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    // The order matters: freed set-up memory goes back to the system first, then the peak is
    // reset, then the starting size is read. Without the trim the send could reuse freed heap
    // already counted in the starting size, and its growth would look too small.
    malloc_trim(0);
    bench::resetPeak();
    const long before = bench::statusKiB("VmRSS:");
    // gapClock and record.clock start right after one another, because the last gap is found
    // further down by subtracting a tick on the first from a start time on the second.
    gapClock.start();
    ticker.start(10);
    record.clock.start();
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
    // The page answers at once, as a loaded editor does.
    w->slotGetTextPlainFromJS(QStringLiteral("The file is attached."));
    w->slotGetTextHtmlFromJS(QStringLiteral("<p>The file is attached.</p>"));
    QEventLoop loop;
    QTimer poll;
    // Polling decides only when to stop waiting. The measured time is the one the job noted
    // itself, so the 1 ms step does not blur it.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (record.startedNs >= 0)
            loop.quit();
    });
    poll.start(1);
    // Gives up after two minutes. startedNs is then still -1 and the check after the loop fails
    // the run.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const long peak = bench::statusKiB("VmHWM:");
    ticker.stop();
    // The last stretch up to the job's start counts as a gap too.
    longestGap = std::max(longestGap, record.startedNs.load() - lastTick);
    // Base64 turns 3 bytes into 4, so a complete mail file must be larger than its attachment: 1
    // MiB (1048576 bytes) becomes at least 1398104 bytes. A file no larger than the attachment
    // means the job started without the whole mail.
    if (record.startedNs < 0 || record.fileBytes <= QFileInfo(attachment).size())
        return 1;
    // Microseconds, KiB, microseconds, bytes, in this order. runChild picks the fields by
    // position, so both must change together.
    std::printf("%lld %ld %lld %lld\n", static_cast<long long>(record.startedNs / 1000), peak - before,
                static_cast<long long>(longestGap / 1000), static_cast<long long>(record.fileBytes));
    std::fflush(stdout);
    // The window is left behind: the process ends here.
    return 0;
}

// ---- child: the floor

int runFloor(const QString& attachment, bool encrypt, const QString& work)
{
    const QString out = work + QStringLiteral("/floor-") + QString::number(QCoreApplication::applicationPid());
    QFile::remove(out);
    // QFile::copy refuses to overwrite, so a leftover from an earlier process with the same id
    // would make the copy fail.
    QFile::remove(out + QStringLiteral(".copy"));
    QElapsedTimer t;
    t.start();
    QFile in(attachment);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QByteArray encoded = in.readAll().toBase64();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size())
        return 1;
    file.close();
    // The sealed bytes are dropped, since just the time to make them counts. The seal runs before
    // the first reading of the clock, so it is part of both floor figures.
    if (encrypt) {
        QByteArray sealed;
        if (!mailDES::encryptBytes(encoded, QByteArrayLiteral("k3Y#9pQz"), sealed) || sealed.isEmpty())
            return 1;
    }
    // Without the copy too: the pipeline writes its file once.
    const qint64 withoutCopyNs = t.nsecsElapsed();
    if (!QFile::copy(out, out + QStringLiteral(".copy")))
        return 1;
    // Read before the files are removed, to keep the clean-up out of the floor.
    const qint64 ns = t.nsecsElapsed();
    QFile::remove(out);
    QFile::remove(out + QStringLiteral(".copy"));
    std::printf("%lld %lld\n", static_cast<long long>(ns / 1000), static_cast<long long>(withoutCopyNs / 1000));
    return 0;
}

// ---- parent

struct Sample {
    // False leaves the figures at zero, so callers must check it before they divide or take a
    // minimum.
    bool ok = false;
    double ms = 0;
    double peakMiB = 0;
    double stallMs = 0;
    double withoutCopyMs = 0;  // floor only
};

Sample runChild(const QStringList& args)
{
    Sample s;
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), args);
    // This limit lies far above the child's own two-minute one. A child still running after it is
    // killed when p is destroyed.
    if (!p.waitForFinished(900000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // The child's log says why.
        std::fputs(p.readAllStandardError().constData(), stderr);
        return s;
    }
    // Only the last line is parsed, so other output printed before it does no harm. For example
    // "812345 40960 31000 1436549" gives 812.345 ms, a peak of 40 MiB and a stall of 31 ms; the
    // fourth field is not used.
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    s.ms = f.value(0).toLongLong() / 1000.0;
    // Two fields come from runFloor, four from runSend.
    if (f.size() == 2)
        s.withoutCopyMs = f.at(1).toLongLong() / 1000.0;
    if (f.size() >= 3) {
        s.peakMiB = f.at(1).toLong() / 1024.0;
        s.stallMs = f.at(2).toLongLong() / 1000.0;
    }
    s.ok = true;
    return s;
}

bool writeAttachment(const QString& path, int mib)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A fixed seed plus the size gives the same bytes in each run of the bench, and different ones
    // per size.
    QRandomGenerator rng(20261226u + quint32(mib));
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < mib; ++i) {
        // fillRange counts 32-bit words, so the 1 MiB chunk is 262144 of them.
        rng.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        if (f.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Child arguments are the kind, the attachment, "1" or "0" for encryption, and the work
    // folder, as main passes them to runChild. The platform must be set before QApplication is
    // constructed, which is when Qt reads it.
    if (argc == 6 && qstrcmp(argv[1], "--child") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        initialiseCrypto();
        // The texts of a real run (the teaser's link goes into one of them).
        QTranslator english;
        if (english.load(installPath(QStringLiteral("language/lang_EN.qm"))))
            QCoreApplication::installTranslator(&english);
        const bool encrypt = qstrcmp(argv[4], "1") == 0;
        if (qstrcmp(argv[2], "send") == 0)
            return runSend(QString::fromLocal8Bit(argv[3]), encrypt, QString::fromLocal8Bit(argv[5]));
        return runFloor(QString::fromLocal8Bit(argv[3]), encrypt, QString::fromLocal8Bit(argv[5]));
    }

    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString dirArg;
    int runs = 5;
    QList<int> sizes{1, 10, 20, 36};
    const QStringList args = app.arguments();
    // Options are read in name and value pairs. Unknown pairs are skipped, a last name without a
    // value is ignored, and a --runs value that is not a number counts as 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--dir"))
            dirArg = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : args.at(i + 1).split(QLatin1Char(',')))
                sizes << s.toInt();
        }
    }
    // Removed with its contents when main returns, which also clears the data folders the send
    // children leave behind. --dir chooses the disk that is measured.
    QTemporaryDir work((dirArg.isEmpty() ? QDir::tempPath() : dirArg) + QStringLiteral("/bench_send-XXXXXX"));
    if (!work.isValid()) {
        out << "no work folder\n";
        return 2;
    }
    out << "Send to SMTP job start vs floor (base64 + write + copy; encrypted: + DES seal), best of " << runs
        << ", in " << work.path() << "\n\n";
    // The widths here must match those of the result rows below, or the columns no longer line up.
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("mail"), -16)
               .arg(QStringLiteral("send ms"), 9)
               .arg(QStringLiteral("floor ms"), 9)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("no-copy ratio"), 14)
               .arg(QStringLiteral("paired"), 13)
               .arg(QStringLiteral("peak MiB"), 9)
               .arg(QStringLiteral("x att"), 6)
               .arg(QStringLiteral("stall ms"), 9);
    out.flush();
    int failures = 0;
    for (int mib : sizes) {
        const QString attachment = work.filePath(QStringLiteral("attachment_%1.bin").arg(mib));
        if (!writeAttachment(attachment, mib)) {
            out << "cannot write the attachment\n";
            return 2;
        }
        for (bool encrypt : {false, true}) {
            const QString enc = encrypt ? QStringLiteral("1") : QStringLiteral("0");
            // The shift turns MiB into bytes, widened to 64 bits first so that large sizes do not
            // overflow an int. The verdict depends on encryption, so it is asked for per kind.
            if (outgoing::sizeVerdict(qint64(mib) << 20, encrypt) != outgoing::SizeVerdict::Fits) {
                out << mib << " MiB " << (encrypt ? "encrypted" : "plain")
                    << ": above the mail limit, goes through the big-attachment road (not measured)\n";
                continue;
            }
            Sample bestSend, bestFloor;
            // Starting at the largest double lets the first sample win each minimum.
            bestSend.ms = bestFloor.ms = bestFloor.withoutCopyMs = std::numeric_limits<double>::max();
            double peak = 0, stall = 0, ratioMin = std::numeric_limits<double>::max(), ratioMax = 0;
            bool ok = true;
            for (int r = 0; r < runs && ok; ++r) {
                // Send and floor run back to back, so a slow spell of the machine tends to hit
                // both halves of a pair.
                const Sample s = runChild({QStringLiteral("--child"), QStringLiteral("send"), attachment, enc, work.path()});
                const Sample f = runChild({QStringLiteral("--child"), QStringLiteral("floor"), attachment, enc, work.path()});
                ok = s.ok && f.ok;
                if (!ok)
                    break;
                bestSend.ms = std::min(bestSend.ms, s.ms);
                bestFloor.ms = std::min(bestFloor.ms, f.ms);
                bestFloor.withoutCopyMs = std::min(bestFloor.withoutCopyMs, f.withoutCopyMs);
                peak = std::max(peak, s.peakMiB);
                stall = std::max(stall, s.stallMs);
                // Pairs of 300/200 ms and 280/250 ms give a spread of 1.12-1.50, while the ratio
                // column divides the best by the best: 280/200 = 1.40.
                ratioMin = std::min(ratioMin, s.ms / f.ms);
                ratioMax = std::max(ratioMax, s.ms / f.ms);
            }
            const QString name = QStringLiteral("%1 MiB %2").arg(mib).arg(encrypt ? QStringLiteral("encrypted")
                                                                                  : QStringLiteral("plain"));
            // One failed child drops the whole row, even if earlier runs were good. The other rows
            // still run, and the exit code becomes 1.
            if (!ok) {
                out << name << ": run failed\n";
                ++failures;
                continue;
            }
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                       .arg(name, -16)
                       .arg(bestSend.ms, 9, 'f', 1)
                       .arg(bestFloor.ms, 9, 'f', 1)
                       .arg(bestSend.ms / bestFloor.ms, 6, 'f', 2)
                       .arg(bestSend.ms / bestFloor.withoutCopyMs, 14, 'f', 2)
                       .arg(QStringLiteral("%1-%2").arg(ratioMin, 0, 'f', 2).arg(ratioMax, 0, 'f', 2), 13)
                       .arg(peak, 9, 'f', 1)
                       .arg(peak / mib, 6, 'f', 2)
                       .arg(stall, 9, 'f', 1);
            out.flush();
        }
        // Dropped before the next size is written, so the disk holds one attachment at a time.
        QFile::remove(attachment);
    }
    out << "\nratio: best send / best floor; no-copy ratio: against the floor without its copy (the pipeline "
           "writes its file once); paired: the spread of send/floor over the alternating pairs\n"
           "peak MiB: the most the send added to the process's resident memory (worst run)\n"
           "stall ms: the longest gap of a 10 ms timer in the GUI thread from the click to the job's start (worst run)\n"
           "goals: ratio at most 1.5, peak at most 4 x the attachment, stall at most 50 ms\n";
    // A kind skipped for being above the mail limit does not count as a failure. Set-up errors
    // have already left with 2.
    return failures == 0 ? 0 : 1;
}
