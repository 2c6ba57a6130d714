// Every skin image named in the sources (":/Skin/..." in code, forms and
// style sheets, "qrc:///Skin/..." in the HTML the views write and in the
// installed pages) is in image.dll and decodes, so no button or page
// picture shows up blank.

#include "sourceScan.h"

#include "public/installPaths.h"

#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QtTest>

class tst_SkinImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namedImageIsInSkin_data();
    void namedImageIsInSkin();
    void scanFindsNamesInEveryForm();
};

namespace {

// Whole names only: a name put together at run time (":/Skin/brelmond_" +
// name + ".png") is not a literal and is covered by the tests of its caller.
const QRegularExpression imageName(
    QStringLiteral(R"((?:qrc:/{1,3}|:/)(Skin/[A-Za-z0-9_.\-/]+?\.(?:png|ico|gif|jpg|jpeg|bmp|svg)))"));

QMultiMap<QString, QString> namesByFile()
{
    QMultiMap<QString, QString> names;
    for (const QString& path : sourcescan::sourceFiles() + sourcescan::pageFiles()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        QSet<QString> seen;
        auto it = imageName.globalMatch(text);
        while (it.hasNext()) {
            // Both forms name the same resource file.
            const QString name = QStringLiteral(":/") + it.next().captured(1);
            if (!seen.contains(name)) {
                seen.insert(name);
                names.insert(sourcescan::relativeName(path), name);
            }
        }
    }
    return names;
}

} // namespace

void tst_SkinImages::initTestCase()
{
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
}

void tst_SkinImages::namedImageIsInSkin_data()
{
    QTest::addColumn<QString>("name");
    const auto names = namesByFile();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        QTest::newRow(qPrintable(it.key() + QLatin1Char(' ') + it.value())) << it.value();
}

void tst_SkinImages::namedImageIsInSkin()
{
    QFETCH(QString, name);
    QVERIFY2(QFile::exists(name), "missing from image.dll");
    QImageReader reader(name);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QVERIFY(image.width() > 0 && image.height() > 0);
}

// The scan itself: a form that uses images must show up, or the table above
// would pass by finding nothing.
void tst_SkinImages::scanFindsNamesInEveryForm()
{
    const auto names = namesByFile();
    QVERIFY(names.contains(QStringLiteral("public/MsgBox.cpp"), QStringLiteral(":/Skin/warning.png")));
    // The address form of the pages the views write.
    QVERIFY(names.contains(QStringLiteral("mail/reading/MailChatForm_attachments.cpp"),
                           QStringLiteral(":/Skin/loadingContent.gif")));
    for (const QString& path : sourcescan::sourceFiles()) {
        if (!path.endsWith(QLatin1String(".ui")))
            continue;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (f.readAll().contains(":/Skin/"))
            QVERIFY2(names.contains(sourcescan::relativeName(path)), qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(tst_SkinImages)
#include "tst_skinImages.moc"
