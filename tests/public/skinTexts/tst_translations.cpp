// Every text the program shows has finished wording in the three languages:
// the tr() pairs of the code and the texts of the forms, as lupdate extracts
// them from src/ with their class contexts. Checked in the .ts sources (no
// empty or unfinished entry) and in the compiled .qm beside the program.

#include "sourceScan.h"

#include "public/installPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Message {
    QString context;
    QString source;
    QString comment;
    QString translation;
    QString type;       // "", "unfinished", "obsolete", "vanished"
    QString location;   // first source file that shows it
};

QList<Message> readTs(const QString& path)
{
    QList<Message> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("context"))
                context.clear();
            else if (name == QLatin1String("name"))
                context = xml.readElementText();
            else if (name == QLatin1String("message"))
                m = Message{context, {}, {}, {}, {}, {}};
            else if (name == QLatin1String("source"))
                m.source = xml.readElementText();
            else if (name == QLatin1String("comment"))
                m.comment = xml.readElementText();
            else if (name == QLatin1String("location") && m.location.isEmpty())
                m.location = xml.attributes().value(QLatin1String("filename")).toString();
            else if (name == QLatin1String("translation")) {
                m.type = xml.attributes().value(QLatin1String("type")).toString();
                m.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            out << m;
        }
    }
    return out;
}

QString key(const QString& context, const QString& source, const QString& comment)
{
    return context + QChar(1) + source + QChar(1) + comment;
}

// What the code asks for, extracted once.
const QList<Message>& shownTexts()
{
    static QList<Message> texts;
    static bool done = false;
    if (done)
        return texts;
    done = true;
    static QTemporaryDir dir;
    const QString ts = dir.filePath(QStringLiteral("shown.ts"));
    QProcess lupdate;
    lupdate.start(QStringLiteral(TAVIX_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-extensions"), QStringLiteral("cpp,h,ui"),
                   QStringLiteral("-locations"), QStringLiteral("relative"), sourcescan::sourceRoot(),
                   QStringLiteral("-ts"), ts});
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0) {
        qWarning() << "lupdate failed:" << lupdate.readAllStandardError();
        return texts;
    }
    texts = readTs(ts);
    return texts;
}

bool isIdentifier(const QString& source)
{
    // The snake-case half of a pair: no blank, at least one underscore.
    return source.contains(QLatin1Char('_')) && !source.contains(QLatin1Char(' '));
}

const char* const languages[] = {"lang_CH", "lang_TC", "lang_EN"};

} // namespace

class tst_Translations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void shownTextHasWording_data();
    void shownTextHasWording();

private:
    QHash<QString, QHash<QString, Message>> tsByLanguage;   // lang -> key -> entry
    QHash<QString, QTranslator*> qmByLanguage;
};

void tst_Translations::initTestCase()
{
    QVERIFY2(!shownTexts().isEmpty(), "lupdate found no text in src/");
    // The extraction sees the pairs of an existing dialog.
    bool sawPair = false;
    for (const Message& m : shownTexts())
        sawPair |= m.context == QLatin1String("MsgBox") && m.source == QLatin1String("msgBox_delete")
                   && m.comment == QLatin1String("msgBoxDelete");
    QVERIFY(sawPair);

    for (const char* lang : languages) {
        const QString name = QString::fromLatin1(lang);
        QDir folder(QStringLiteral(TAVIX_LANGUAGE_SOURCE_DIR "/") + name);
        const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), lang);
        auto& entries = tsByLanguage[name];
        for (const QString& file : files)
            for (const Message& m : readTs(folder.filePath(file)))
                entries.insert(key(m.context, m.source, m.comment), m);
        auto* qm = new QTranslator(this);
        QVERIFY(qm->load(installPath(QStringLiteral("language/%1").arg(name))));
        qmByLanguage.insert(name, qm);
    }
}

void tst_Translations::shownTextHasWording_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("index");
    const auto& texts = shownTexts();
    for (const char* lang : languages)
        for (int i = 0; i < texts.size(); ++i)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3 (%4)")
                                         .arg(QLatin1String(lang), texts[i].context, texts[i].source,
                                              QFileInfo(texts[i].location).fileName())))
                << QString::fromLatin1(lang) << i;
}

void tst_Translations::shownTextHasWording()
{
    QFETCH(QString, language);
    QFETCH(int, index);
    const Message& shown = shownTexts().at(index);
    const auto& entries = tsByLanguage.value(language);

    // The translator falls back to the entry without disambiguation, so a
    // .ts may hold either form.
    auto it = entries.constFind(key(shown.context, shown.source, shown.comment));
    if (it == entries.constEnd())
        it = entries.constFind(key(shown.context, shown.source, QString()));
    QVERIFY2(it != entries.constEnd(), "no entry in the language's .ts files");
    QVERIFY2(it->type.isEmpty(), qPrintable(QStringLiteral("entry is %1").arg(it->type)));
    QVERIFY2(!it->translation.trimmed().isEmpty(), "empty wording");

    const QString wording = qmByLanguage.value(language)->translate(
        shown.context.toUtf8().constData(), shown.source.toUtf8().constData(),
        shown.comment.isEmpty() ? nullptr : shown.comment.toUtf8().constData());
    QVERIFY2(!wording.trimmed().isEmpty(), "not in the compiled .qm");
    // An identifier never reaches the user; a form's English text may stay.
    if (isIdentifier(shown.source))
        QVERIFY2(wording != shown.source, "identifier shown as wording");
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
