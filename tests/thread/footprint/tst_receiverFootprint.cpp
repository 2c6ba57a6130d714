// A program that only receives mail (the receivers, their store and parser)
// must not load the GUI or web-engine libraries: mapped, they alone cost a
// receiving process more memory than the receive itself.
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"

#include <QFile>
#include <QtTest>

class TestReceiverFootprint : public QObject
{
    Q_OBJECT
private slots:
    void noGuiLibraryMapped()
    {
        // Each receiver built and configured: its run() and all it calls are linked.
        ThreadIMAP imap;
        imap.initLoginInfo(QStringLiteral("a@127.0.0.1"), QStringLiteral("x"), QStringLiteral("127.0.0.1"),
                           QStringLiteral("1"));
        ThreadPOP pop;
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt5Core"));
        QVERIFY(mapped.contains("libQt5Sql"));
        for (const char* library : {"libQt5Gui", "libQt5Widgets", "libQt5WebEngine", "libQt5Multimedia",
                                    "libQt5Quick", "libGL"})
            QVERIFY2(!mapped.contains(library), library);
    }
};

QTEST_GUILESS_MAIN(TestReceiverFootprint)
#include "tst_receiverFootprint.moc"
