// Pinyin sort keys: the table's boundaries, names, and what is not a
// first-level character.
#include "public/PinyinConverter.h"

#include <QSet>
#include <QTextCodec>
#include <QtTest>

namespace {
// The character of a GBK code.
QString gbk(int code)
{
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    return QTextCodec::codecForName("GBK")->toUnicode(bytes, 2);
}
} // namespace

class TestPinyin : public QObject
{
    Q_OBJECT
    PinyinConverter converter;

private slots:
    void initTestCase()
    {
        QVERIFY(QTextCodec::codecForName("GBK"));
    }

    // The character at a boundary reads the row's syllable and the one just
    // before it reads the previous row's.
    void boundaries_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("syllable");
        QTest::addColumn<QString>("previous");
        QTest::newRow("0 a") << 0xB0A1 << "a" << "";
        QTest::newRow("1 ai") << 0xB0A3 << "ai" << "a";
        QTest::newRow("2 an") << 0xB0B0 << "an" << "ai";
        QTest::newRow("3 ang") << 0xB0B9 << "ang" << "an";
        QTest::newRow("4 ao") << 0xB0BC << "ao" << "ang";
        QTest::newRow("5 ba") << 0xB0C5 << "ba" << "ao";
        QTest::newRow("164 li") << 0xC0E5 << "li" << "leng";
        QTest::newRow("176 lv") << 0xC2BF << "lv" << "lu";
        QTest::newRow("219 nv") << 0xC5AE << "nv" << "nu";
        QTest::newRow("325 wang") << 0xCDF4 << "wang" << "wan";
        QTest::newRow("350 yi") << 0xD2BB << "yi" << "ye";
        QTest::newRow("378 zhong") << 0xD6D0 << "zhong" << "zhi";
        QTest::newRow("394 zun") << 0xD7F0 << "zun" << "zui";
        QTest::newRow("395 zuo") << 0xD7F2 << "zuo" << "zun";
        QTest::newRow("last first-level character") << 0xD7F9 << "zuo" << "zuo";
    }
    void boundaries()
    {
        QFETCH(int, code);
        QFETCH(QString, syllable);
        QFETCH(QString, previous);
        QCOMPARE(converter.getPinyin(gbk(code)), syllable);
        QCOMPARE(converter.getPinyin(gbk(code - 1)), previous);
    }

    // Walking the first level in code order meets each of the 396
    // syllables in one unbroken run: the table is complete and ascending.
    void firstLevelRunsOncePerSyllable()
    {
        QStringList runs;
        for (int lead = 0xB0; lead <= 0xD7; ++lead) {
            for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
                const QString p = converter.getPinyin(gbk((lead << 8) | trail));
                QVERIFY2(!p.isEmpty() && p.size() <= 6, qPrintable(QString::number(lead << 8 | trail, 16)));
                if (runs.isEmpty() || runs.last() != p)
                    runs.append(p);
            }
        }
        QCOMPARE(runs.size(), 396);
        QCOMPARE(QSet<QString>(runs.begin(), runs.end()).size(), 396);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pinyin");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("ascii unchanged") << "a1-B" << "a1-B";
        QTest::newRow("name") << QString::fromUtf8("张三") << "zhangsan";
        QTest::newRow("word") << QString::fromUtf8("中国") << "zhongguo";
        QTest::newRow("mixed keeps case") << QString::fromUtf8("Li 明") << "Li ming";
        QTest::newRow("three characters") << QString::fromUtf8("王小明") << "wangxiaoming";
        QTest::newRow("compound surname") << QString::fromUtf8("欧阳娜娜") << "ouyangnana";
        QTest::newRow("polyphone at a boundary") << QString::fromUtf8("大都") << "dadu";
        QTest::newRow("lv green") << QString::fromUtf8("绿") << "lv";
        QTest::newRow("lv surname") << QString::fromUtf8("吕") << "lv";
        QTest::newRow("nv") << QString::fromUtf8("女") << "nv";
        QTest::newRow("lue") << QString::fromUtf8("略") << "lue";
        QTest::newRow("nue") << QString::fromUtf8("虐") << "nue";
        QTest::newRow("second level gives zuo") << QString::fromUtf8("鑫") << "zuo";
        QTest::newRow("GBK extension above the first level") << QString::fromUtf8("镕") << "zuo";
        QTest::newRow("full-width comma dropped") << QString::fromUtf8("张，三") << "zhangsan";
        QTest::newRow("full-width A dropped") << QString::fromUtf8("Ａb") << "b";
        QTest::newRow("GBK extension below the first level") << QString::fromUtf8("丂x") << "x";
        // Lead B1 with a trail below A1: the row below its code...
        QTest::newRow("extension inside the first level") << gbk(0xB180) << "bao";
        // ...where a trail below 0x80, taken signed as the stored keys were
        // computed, lands 256 higher (B140 reads as B240).
        QTest::newRow("extension with an ASCII-range trail") << gbk(0xB140) << "bing";
        QTest::newRow("stops at a zero character") << QString("ab") + QChar(0) + QString::fromUtf8("张") << "ab";
        QTest::newRow("not in GBK passes as a question mark") << QString::fromUtf8("😀x") << "?x";
    }
    void texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, pinyin);
        QCOMPARE(converter.getPinyin(text), pinyin);
    }
};

QTEST_GUILESS_MAIN(TestPinyin)
#include "tst_pinyin.moc"
