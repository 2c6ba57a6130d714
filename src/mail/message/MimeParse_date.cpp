// The Date field in the sender's wall-clock time.
#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"

#include <QDateTime>
#include <QStringList>

using namespace MimeParsePrivate;

namespace {

struct WallClock {
    QDate date;
    QTime time;
    bool isValid() const { return date.isValid() && time.isValid(); }
};

// "d MMM yyyy h:mm[:ss]" with English month names; invalid otherwise.
// A plain date and time, never a local-zone QDateTime: that one reads the
// zone files for every mail and would move a time that falls into a
// daylight-saving gap here, though it is the sender's wall clock.
WallClock readDayMonthYearTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return WallClock();
    bool ok = false;
    const int day = parts.at(0).toInt(&ok);
    if (!ok || parts.at(0).size() > 2)
        return WallClock();
    static const QStringList months = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};
    const int month = months.indexOf(parts.at(1).left(3).toLower()) + 1;
    if (month == 0 || parts.at(1).size() < 3)
        return WallClock();
    int year = parts.at(2).toInt(&ok);
    if (!ok || (parts.at(2).size() != 4 && parts.at(2).size() != 2))
        return WallClock();
    if (parts.at(2).size() == 2)
        year += year < 50 ? 2000 : 1900;  // RFC 5322 obsolete years
    const QStringList hms = parts.at(3).split(QLatin1Char(':'));
    if (hms.size() < 2 || hms.size() > 3)
        return WallClock();
    int fields[3] = {0, 0, 0};
    for (int i = 0; i < hms.size(); ++i) {
        if (hms.at(i).isEmpty() || hms.at(i).size() > 2)
            return WallClock();
        fields[i] = hms.at(i).toInt(&ok);
        if (!ok)
            return WallClock();
    }
    const QDate date(year, month, day);
    const QTime time(fields[0], fields[1], fields[2]);
    if (!date.isValid() || !time.isValid())
        return WallClock();
    return WallClock{date, time};
}

} // namespace

QString MimeParse::parseMailDate(const QString& field)
{
    QString s = field;
    // Comments such as "(CST)" go first.
    for (int open = s.indexOf(QLatin1Char('(')); open >= 0; open = s.indexOf(QLatin1Char('('))) {
        const int close = s.indexOf(QLatin1Char(')'), open);
        s.remove(open, close < 0 ? s.size() - open : close - open + 1);
    }
    // The zone is dropped: the stored time is the sender's wall-clock time.
    const int plus = s.indexOf(QLatin1Char('+'));
    const int minus = s.indexOf(QLatin1Char('-'));
    int cut = -1;
    if (plus >= 0 && (minus < 0 || plus < minus))
        cut = plus;
    else if (minus >= 0)
        cut = minus;
    if (cut >= 0)
        s.truncate(cut);
    s = s.simplified();
    // A zone name after the time ("GMT", "EST", ...).
    const int lastBlank = s.lastIndexOf(QLatin1Char(' '));
    if (lastBlank > 0 && s.size() - lastBlank - 1 <= 5) {
        bool letters = true;
        for (int i = lastBlank + 1; i < s.size(); ++i)
            letters = letters && s.at(i).isLetter();
        if (letters)
            s.truncate(lastBlank);
    }
    // The day name is not needed and a wrong one would spoil the reading.
    const int comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0 && comma <= 10)
        s = s.mid(comma + 1);
    WallClock when = readDayMonthYearTime(s);
    if (!when.isValid()) {
        const QDateTime now = QDateTime::currentDateTime();
        when = WallClock{now.date(), now.time()};
    }
    // English day names whatever the user's language: the text is stored.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    const QDate d = when.date;
    const QTime t = when.time;
    return QString::asprintf("%04d-%02d-%02d(%s) %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             days[d.dayOfWeek() - 1], t.hour(), t.minute(), t.second());
}
