// The seams the windows rely on: the factory's missing windows, the one
// reused sound player, and the CJK font behind the forms' font name.

#include "common/logCapture.h"
#include "platform/soundPlayer.h"
#include "public/fontSubstitutes.h"
#include "public/windowFactory.h"

#include <QApplication>
#include <QDataStream>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QtTest>

// Drives each seam the way a window would and then compares what it left behind. Missing windows
// are counted through a log capture, sounds through the QMediaPlayer children of the shared
// player, and fonts through what Qt resolved for the requested family. The factory and the player
// are process-wide instances, so a test that installs its own factory or handler puts the default
// back afterwards. The data function feeds both font names to one test body.
class tst_GuiSeams : public QObject
{
    Q_OBJECT

private slots:
    void missingWindowsAreLoggedOnce();
    void soundPlayerIsReused();
    void formFontRendersChinese_data();
    void formFontRendersChinese();
};

void tst_GuiSeams::missingWindowsAreLoggedOnce()
{
    // Windows of the settings subsystem, which is not in this build yet.
    LogCapture log;
    WindowFactory& f = WindowFactory::instance();
    // Six calls in three rounds must leave two log lines, one per dialog, so a message repeated on
    // every call would fail the counts.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!f.createCheckVersionDialog(nullptr));
        QVERIFY(!f.createSystemSetting(1, 0, 2, nullptr));
    }
    QCOMPARE(log.count(QStringLiteral("not available in this build: version-check dialog")), 1);
    QCOMPARE(log.count(QStringLiteral("not available in this build: settings dialog")), 1);

    // An installed factory takes over, and nullptr gives the program's back.
    struct Dialogs : WindowFactory {
        QDialog* createCheckVersionDialog(QWidget* parent) override { return new QDialog(parent); }
    } dialogs;
    WindowFactory::setInstance(&dialogs);
    QScopedPointer<QDialog> dialog(WindowFactory::instance().createCheckVersionDialog(nullptr));
    QVERIFY(dialog);
    WindowFactory::setInstance(nullptr);
    QVERIFY(!WindowFactory::instance().createCheckVersionDialog(nullptr));
}

void tst_GuiSeams::soundPlayerIsReused()
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("ding.wav"));
    {
        // 0.1 s of silence, 8 kHz mono 8-bit PCM
        QFile f(wav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out.setByteOrder(QDataStream::LittleEndian);
        const quint32 samples = 800;
        out.writeRawData("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk, 8
        // for the data header, then the samples, 36 + 800 = 836.
        out << quint32(36 + samples);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
        out.writeRawData("data", 4);
        out << samples;
        f.write(QByteArray(int(samples), char(0x80)));
    }
    platform::SoundPlayer& player = platform::SoundPlayer::instance();
    // The missing file has to come first, because the count of zero can only be seen before a
    // playable file has created the player.
    player.play(dir.filePath(QStringLiteral("missing.wav")));
    QCOMPARE(player.findChildren<QMediaPlayer*>().size(), 0);   // nothing to play: no player
    for (int i = 0; i < 4; ++i)
        player.play(wav);
    QCOMPARE(player.findChildren<QMediaPlayer*>().size(), 1);
    QCOMPARE(player.findChild<QMediaPlayer*>()->volume(), 100);
    QCOMPARE(player.findChild<QMediaPlayer*>()->media().request().url(), QUrl::fromLocalFile(wav));

    // A handler sees the path instead of the player.
    QStringList seen;
    platform::SoundPlayer::setHandler([&seen](const QString& p) { seen << p; });
    player.play(wav);
    platform::SoundPlayer::setHandler({});
    QCOMPARE(seen, QStringList{wav});
}

void tst_GuiSeams::formFontRendersChinese_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("latin name") << QString::fromLatin1(dialogFontFamily);
    QTest::newRow("chinese name") << QStringLiteral("微软雅黑");
}

void tst_GuiSeams::formFontRendersChinese()
{
    QFETCH(QString, family);
    // The substitution must be in place before the QFont is resolved; the returned family is what
    // QFontInfo has to report, since QFont itself keeps the requested name.
    const QString installed = installDialogFontSubstitutes();
    QVERIFY2(!installed.isEmpty(), "no CJK font installed (scripts/setup.sh installs one)");
    const QFont font(family);
    QCOMPARE(QFontInfo(font).family(), installed);
    const QFontMetrics metrics(font);
    for (QChar c : QStringLiteral("收件箱郵件"))
        QVERIFY(metrics.inFont(c));
}

QTEST_MAIN(tst_GuiSeams)
#include "tst_guiSeams.moc"
