// Builds one plain mail with a text part and one base64 attachment read from
// a file, writes it to a file, and prints the time and the peak memory the
// build added. run.sh compares it with base64 plus a copy of the same file.
//
//   bench_mimeBuilder <attachment> <out.eml> [runs]

#include "common/benchMemory.h"
#include "mail/message/mime/Mime.h"
#include "mail/message/mime/MimeWire.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

using bench::resetPeak;
using bench::statusKiB;

bool buildOnce(const QString& attachment, const QString& out, qint64& bytes)
{
    setHeaderFolding(true);
    CMimeMessage m;
    m.setFieldText("From", QStringLiteral("Sender <sender@example.org>"));
    m.setFieldText("To", QStringLiteral("Receiver <receiver@example.org>"));
    m.setFieldText("Subject", QString::fromUtf8("Benchmark \xe9\x99\x84\xe4\xbb\xb6"));
    m.setDateField();
    m.setFieldValue("MIME-Version", "1.0");
    m.assignBoundary();
    CMimeBody* text = m.addChildPart();
    text->setFieldValue("Content-Type", "text/plain");
    text->setCharsetParam("utf-8");
    text->setFieldValue("Content-Transfer-Encoding", "quoted-printable");
    text->setBodyContent("The file is attached.\r\n");
    CMimeBody* att = m.addChildPart("application");
    if (!att->loadBodyFromFile(attachment)) {
        fprintf(stderr, "%s\n", qPrintable(att->errorString()));
        return false;
    }
    att->setFieldValue("Content-Transfer-Encoding", "base64");
    att->setFieldText("Content-Disposition",
                      QStringLiteral("attachment; filename=\"%1\"").arg(QFileInfo(attachment).fileName()));
    if (!m.writeToFile(out)) {
        fprintf(stderr, "%s\n", qPrintable(m.errorString()));
        return false;
    }
    bytes = QFileInfo(out).size();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <attachment> <out.eml> [runs]\n", argv[0]);
        return 2;
    }
    const QString attachment = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? qMax(1, atoi(argv[3])) : 3;
    const qint64 size = QFileInfo(attachment).size();

    qint64 best = -1;
    long peakAdded = 0;
    qint64 bytes = 0;
    for (int i = 0; i < runs; ++i) {
        resetPeak();
        const long before = statusKiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        if (!buildOnce(attachment, out, bytes))
            return 1;
        const qint64 ns = timer.nsecsElapsed();
        const long peak = statusKiB("VmHWM:");
        if (best < 0 || ns < best)
            best = ns;
        peakAdded = qMax(peakAdded, peak - before);
    }

    // For the record: the one conversion to wire form the sending jobs make.
    QElapsedTimer wireTimer;
    wireTimer.start();
    const MimeWireMessage wire = mimeWireFormOfFile(out);
    const qint64 wireNs = wireTimer.nsecsElapsed();

    printf("attachment_bytes=%lld message_bytes=%lld build_ms=%.1f peak_added_kib=%ld wire_ms=%.1f wire_copy=%s\n",
           static_cast<long long>(size), static_cast<long long>(bytes), double(best) / 1e6, peakAdded,
           double(wireNs) / 1e6, wire.bytes.size() == bytes ? "no" : "yes");
    return wire.isValid() ? 0 : 1;
}
