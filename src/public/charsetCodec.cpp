#include "public/charsetCodec.h"

#include <QTextCodec>

QTextCodec* codecForCharset(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && n.startsWith(QLatin1Char('"')) && n.endsWith(QLatin1Char('"')))
        n = n.mid(1, n.size() - 2).trimmed();
    const int star = n.indexOf(QLatin1Char('*'));
    if (star >= 0)
        n.truncate(star);
    if (n.isEmpty())
        return nullptr;
    const QString lower = n.toLower();
    static const char* const gbFamily[] = {"gb2312", "gbk", "cp936", "ms936", "windows-936",
                                           "x-gbk", "euc-cn", "csgb2312", "gb_2312-80",
                                           "x-euc-cn", "gb18030"};
    for (const char* alias : gbFamily) {
        if (lower == QLatin1String(alias)) {
            if (QTextCodec* c = QTextCodec::codecForName("GB18030"))
                return c;
            break;
        }
    }
    return QTextCodec::codecForName(n.toLatin1());
}

QTextCodec* gbkCodec()
{
    static QTextCodec* const codec = [] {
        QTextCodec* c = QTextCodec::codecForName("GBK");
        if (!c)
            c = QTextCodec::codecForName("GB18030");
        if (!c)
            c = QTextCodec::codecForName("UTF-8");
        return c;
    }();
    return codec;
}
