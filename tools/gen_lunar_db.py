#!/usr/bin/env python3
"""Generates resources/lunar/lunar.sql, the text from which the build makes
"lunar.db": the leap-month string of the lunar calendar engine and its name
tables (solar terms, numbers, festivals).

Leap months of 1899 ... 2099 are computed from the new moons and the major
solar terms of PyEphem (its built-in theory; nothing is downloaded), in
Beijing time (UTC+8). Each sui runs from the month that holds the winter
solstice to the next such month; in a sui of thirteen months the first month
without a major term is the leap month and takes the number of the month
before it. A month belongs to the lunar year whose first month began last,
and that year's character names the leap month.

The result is compared, day by day from 1900-01-31 (where that library's
table starts) to 2099-12-31, with Debian's python3-lunardate. Only its
public API is called; nothing of it is copied. Any difference of a leap month
or of a month's first day that is not listed in FIRST_DAY_EXCEPTIONS below
stops the generator.

    apt-get install python3-ephem python3-lunardate     # only to regenerate
    /usr/bin/python3 tools/gen_lunar_db.py [--out FILE]

The SQL text is committed; the build only feeds it to the sqlite3 shell and
never runs this script.
"""
import argparse
import bisect
import datetime
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "resources", "lunar", "lunar.sql")

FIRST_YEAR = -849          # index 0 of the leap string
MAX_YEAR = 2100            # first year without data
ASTRO_FIRST = 1899         # first year computed from the ephemeris

# The first day of a month on which the two sources disagree:
# date -> (ours, lunardate's, the new moon in UTC+8 to the minute).
# None changes the file: it holds no first days (the engine's own series
# places them), and the two sources agree on every leap month. Five of these
# new moons fall in the first minutes after midnight, where lunardate has the
# day before; in 1954 and 1956 an evening new moon is a day late there.
FIRST_DAY_EXCEPTIONS = {
    "1914-11 十月": ("1914-11-18", "1914-11-17", "1914-11-18 00:01"),
    "1916-02 正月": ("1916-02-04", "1916-02-03", "1916-02-04 00:05"),
    "1920-11 十月": ("1920-11-11", "1920-11-10", "1920-11-11 00:04"),
    "1933-07 六月": ("1933-07-23", "1933-07-22", "1933-07-23 00:03"),
    "1954-11 十一月": ("1954-11-25", "1954-11-26", "1954-11-25 20:30"),
    "1956-12 十一月": ("1956-12-02", "1956-12-03", "1956-12-02 16:12"),
    "1978-09 八月": ("1978-09-03", "1978-09-02", "1978-09-03 00:08"),
}

SOLAR_TERMS = ("小寒 大寒 立春 雨水 惊蛰 春分 清明 谷雨 立夏 小满 芒种 夏至 "
               "小暑 大暑 立秋 处暑 白露 秋分 寒露 霜降 立冬 小雪 大雪 冬至").split()
NUMBERS = "一 二 三 四 五 六 七 八 九 十 十一 十二".split()
# Each value begins with the lang_CH wording of one of the calendar page's
# festival names (清明 and 冬至 are solar terms and come from sterm).
FESTIVALS = [
    ("0101", "春节"),
    ("0115", "元宵节、上元节"),
    ("0505", "端午节"),
    ("0707", "七夕"),
    ("0715", "中元节、盂兰盆节"),
    ("0815", "中秋节"),
    ("0909", "重阳节"),
    ("1208", "腊八节"),
    ("1223", "小年"),
    ("1230", "除夕"),
]

MONTH_NAMES = ["正月"] + [n + "月" for n in NUMBERS[1:]]


# --- the engine's arithmetic, as the program does it -----------------------

PI = 3.141592653589793
ONE_THIRD = 0.3333333333333333
MONTH_LENGTHS = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)


def tdiv(a, b):
    """Integer division toward zero (C's /)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def tmod(a, b):
    """Remainder with the dividend's sign (C's %)."""
    return a - tdiv(a, b) * b


def gregorian_leap(y):
    return tmod(y, 400) == 0 or (tmod(y, 4) == 0 and tmod(y, 100) != 0)


def month_length(y, m, gregorian):
    if m == 2 and (gregorian_leap(y) if gregorian else tmod(y, 4) == 0):
        return 29
    return MONTH_LENGTHS[m - 1]


def date_kind(y, m, d):
    def valid(greg):
        return 1 <= m <= 12 and 1 <= d <= month_length(y, m, greg)
    if y > 1582:
        return 1 if valid(True) else -1
    if y == 1582 and m == 10:
        if d > 14:
            return 1 if d <= 31 else -1
        if d >= 5:
            return -1
        return 0 if d >= 1 else -1
    if y == 1582 and m > 10:
        return 1 if valid(True) else -1
    return 0 if valid(False) else -1


def day_of_year(y, m, d):
    k = date_kind(y, m, d)
    r = d
    for j in range(1, min(m, 13)):
        r += month_length(y, j, k != 0)
    if y == 1582:
        if k == 1:
            r -= 10
        elif k == -1:
            r = -1
    return r


def serial_day(y, m, d):
    r = day_of_year(y, m, d) - 367 + tdiv(y - 1, 4) + 365 * y
    if y > 1582:
        r += 2 + tdiv(y - 1, 400) - tdiv(y - 1, 100)
    return r


def month_day(y, x):
    for j in range(1, 13):
        length = day_of_year(y, j + 1, 1) - day_of_year(y, j, 1)
        if x <= length or j == 12:
            return 100 * j + x
        x -= length
    return 0


def solar_term_day(y, n):
    Y = float(y)
    U = float(y - 100)
    base = Y * (365.2423112 - 6.4e-14 * (U * U) - 3.047e-8 * U) + 15.218427 * n + 1721050.71301
    theta = 0.0003 * Y - 0.372781384 - 0.2617913325 * n
    annual = (1.945 * math.sin(theta) - 0.01206 * math.sin(2.0 * theta)) * (1.048994 - 2.583e-5 * Y)
    lunar = -0.0018 * math.sin(2.313908653 * Y - 0.439822951 - 3.0443 * n)
    return annual + base + lunar - float(serial_day(y, 1, 0)) - 1721425.0


def frac(x):
    return x - math.floor(x)


def mean_angle(x, t, c, a0, a2, a3):
    return 2.0 * PI * frac(c * x) + a0 - a2 * (t * t) - a3 * (t * t * t)


def lunar_day(y, m, d):
    t = (y - 1899.5) / 100.0
    k0 = float(math.floor((y - 1900) * 12.3685))
    c0 = (0.75933 - 0.0002172 * (t * t) - 1.55e-7 * (t * t * t) + 0.53058868 * k0
          - 0.000837 * t + ONE_THIRD + 0.5)
    cs = 0.1734 - 0.000393 * t
    s = mean_angle(k0, t, 0.08084821133, 6.2696450428426145, 5.811946409141118e-7,
                   6.056292504420323e-8)
    mm = mean_angle(k0, t, 0.07171366128, 5.3411490794034036, -0.00018728430071450353,
                    -2.1572269554649913e-7)
    f = mean_angle(k0, t, 0.08519585128, 0.3716922988217204, 2.884680187696228e-5,
                   4.171336912266447e-8)
    day = serial_day(y, m, d)
    result = -1
    for k in range(-1, 14):
        sk = s + 0.507984293 * k
        mk = mm + 6.73377553 * k
        fk = f + 6.818486628 * k
        v = cs * math.sin(sk)
        v += 1.53058868 * k + c0
        v -= 0.4068 * math.sin(mk)
        v += 0.0021 * math.sin(2.0 * sk)
        v += 0.0161 * math.sin(2.0 * mk)
        v += 0.0104 * math.sin(2.0 * fk)
        v -= 0.0074 * math.sin(sk - mk)
        v -= 0.0051 * math.sin(mk + sk)
        v += float(28 * k) + 29.0 * k0 + 693595.0
        diff = day - math.floor(v)
        if 0 <= diff <= 29:
            result = diff + 1
    return result


class Engine:
    """Month and day of a date from a leap string, as the program computes them."""

    def __init__(self, leap):
        self.leap = leap
        self.prefix = [0]
        for ch in leap:
            self.prefix.append(self.prefix[-1] + (ch != "0"))
        self.e0 = serial_day(-849, 1, 21)

    def leap_month_of(self, y):
        i = y - FIRST_YEAR
        if i < 0 or i >= len(self.leap):
            return 0
        c = self.leap[i]
        return {"a": 10, "b": 11, "c": 12}.get(c, ord(c) - ord("0"))

    def month_of(self, y, m, d):
        ld = lunar_day(y, m, d)
        ld0 = ld - math.floor(ld / 100.0) * 100
        count = self.prefix[max(0, min(y - FIRST_YEAR + 1, len(self.leap)))]
        n = math.floor((serial_day(y, m, d) - self.e0 - ld0) / 29.530588 + 0.5)
        m0 = int(n - count)
        for limit, step in ((240, 1), (237, -1), (23, 1), (8, -1), (-255, 1), (-256, 2), (-722, 1)):
            if y <= limit:
                m0 += step
        mm = int(math.floor(frac((m0 - 3) / 12.0) * 12 + 1 + 0.5))
        this_year = self.leap_month_of(y)
        if mm == self.leap_month_of(y - 1) and m == 1 and d < ld0:
            return -mm, ld
        # A date before the Gregorian month mm cannot lie in this year's leap
        # month; it still belongs to the month before the new year.
        if mm == this_year and m >= mm:
            return -mm, ld
        if mm < this_year:
            return mm + 1, ld
        if m < mm and this_year != 0:
            return mm + 1, ld
        return mm, ld


# --- astronomy --------------------------------------------------------------

def beijing(ephem, t):
    """A PyEphem date as a naive datetime in UTC+8."""
    return ephem.Date(t + 8 * ephem.hour).datetime()


def sun_longitude(ephem, t):
    sun = ephem.Sun(t)
    eq = ephem.Equatorial(sun.g_ra, sun.g_dec, epoch=t)
    return float(ephem.Ecliptic(eq).lon)


def solar_longitude_time(ephem, target, guess):
    """When the sun's apparent longitude reaches target (radians)."""
    t = float(guess)
    for _ in range(60):
        d = (sun_longitude(ephem, t) - target + math.pi) % (2 * math.pi) - math.pi
        t -= d / (2 * math.pi) * 365.2422
        if abs(d) < 1e-12:
            break
    return ephem.Date(t)


def number_months(starts, has_major, solstice_months):
    """(number, leap) of every month between the first and the last solstice month."""
    out = {}
    for a, b in zip(solstice_months, solstice_months[1:]):
        length = b - a
        if length not in (12, 13):
            sys.exit("a sui of %d months from %s" % (length, starts[a]))
        out[a] = (11, False)
        current, leap_found = 11, False
        for i in range(a + 1, b):
            if length == 13 and not leap_found and not has_major[i]:
                leap_found = True
                out[i] = (current, True)
            else:
                current = current % 12 + 1
                out[i] = (current, False)
        if length == 13 and not leap_found:
            sys.exit("a sui of 13 months from %s has no month without a major term" % starts[a])
    return out


def lunar_years(numbered, year_of_start):
    """month index -> (lunar year, number, leap); the year is that of the last first month."""
    out, year = {}, None
    for i in sorted(numbered):
        number, leap = numbered[i]
        if number == 1 and not leap:
            year = year_of_start(i)
        if year is not None:
            out[i] = (year, number, leap)
    return out


def leap_characters(months):
    leaps = {}
    for year, number, leap in months.values():
        if leap:
            if year in leaps:
                sys.exit("two leap months in %d" % year)
            leaps[year] = number
    return leaps


def astronomical_months(ephem):
    """Months from late 1898 to early 2101 in Beijing time."""
    moons, t = [], ephem.Date("1898/10/1")
    while t < ephem.Date("2102/3/1"):
        t = ephem.next_new_moon(t)
        moons.append(t)
        t = ephem.Date(t + 1)
    majors, solstices = [], []
    for y in range(1899, 2103):
        for k in range(12):          # 冬至 of y - 1, then every 30 degrees
            guess = ephem.Date(datetime.datetime(y - 1, 12, 21)) + k * 30.436875
            when = solar_longitude_time(ephem, math.radians((270 + 30 * k) % 360), guess)
            majors.append(beijing(ephem, when).date())
            if k == 0:
                solstices.append(majors[-1])
    majors.sort()
    starts = [beijing(ephem, m).date() for m in moons]
    has_major = []
    for i in range(len(starts) - 1):
        j = bisect.bisect_left(majors, starts[i])
        has_major.append(j < len(majors) and majors[j] < starts[i + 1])
    solstice_months = [bisect.bisect_right(starts, d) - 1 for d in solstices if d >= starts[0]]
    numbered = number_months(starts, has_major, solstice_months)
    months = lunar_years(numbered, lambda i: starts[i].year)
    return starts, moons, months


def mean_leap_characters(first, last):
    """Leap months of the years first ... last from mean motions alone.

    Mean new moons and mean major terms (mean synodic month and tropical
    year from their values at 2000), days in UTC+8 on the engine's day
    scale, the same sui rule as the ephemeris years."""
    synodic, tropical = 29.530588861, 365.242189623
    new_moon_2000, solstice_2000 = 2451550.09766, 2451900.05952

    def day(jd):
        return math.floor(jd + 0.5 + 8 / 24) - 1721425

    year_starts = [serial_day(y, 1, 1) for y in range(first - 2, last + 3)]

    def year_of(day_number):
        return first - 2 + bisect.bisect_right(year_starts, day_number) - 1

    k_first = math.floor((solstice_2000 + (first - 2 - 2000) * tropical - new_moon_2000) / synodic)
    k_last = math.ceil((solstice_2000 + (last + 2 - 2000) * tropical - new_moon_2000) / synodic)
    starts = [day(new_moon_2000 + k * synodic) for k in range(k_first, k_last + 1)]
    majors = [day(solstice_2000 + (y - 2000) * tropical + i * tropical / 12)
              for y in range(first - 2, last + 2) for i in range(12)]
    solstices = [day(solstice_2000 + (y - 2000) * tropical) for y in range(first - 1, last + 2)]
    has_major = []
    for i in range(len(starts) - 1):
        j = bisect.bisect_left(majors, starts[i])
        has_major.append(j < len(majors) and majors[j] < starts[i + 1])
    solstice_months = [bisect.bisect_right(starts, d) - 1 for d in solstices]
    numbered = number_months(starts, has_major, solstice_months)
    months = lunar_years(numbered, lambda i: year_of(starts[i]))
    leaps = leap_characters(months)
    return {y: leaps.get(y, 0) for y in range(first, last + 1)}


def character(number):
    return "0123456789abc"[number]


# --- checks -----------------------------------------------------------------

def source_date(starts, months, d):
    i = bisect.bisect_right(starts, d) - 1
    year, number, leap = months[i]
    return year, number, leap, (d - starts[i]).days + 1, i


def compare_with_lunardate(starts, moons, months, ephem):
    from lunardate import LunarDate

    def theirs(d):
        other = LunarDate.fromSolarDate(d.year, d.month, d.day)
        return other.year, other.month, bool(other.isLeapMonth), other.day

    disputed, leap_years, previous = {}, set(), None
    d, last = datetime.date(1900, 1, 31), datetime.date(2099, 12, 31)
    while d <= last:
        year, number, leap, day, i = source_date(starts, months, d)
        other = theirs(d)
        if (year, number, leap, day) != other:
            if leap != other[2] and number == other[1]:
                leap_years.add(year)
            if previous is None or (d - previous).days > 1:
                # the run opens on our first day (theirs comes later) or on
                # theirs (ours comes later)
                j = i if day == 1 else i + 1
                ours = starts[j]
                their_first = next(x for x in (ours + datetime.timedelta(days=k) for k in (-2, -1, 1, 2))
                                   if theirs(x)[3] == 1)
                name = ("闰" if months[j][2] else "") + MONTH_NAMES[months[j][1] - 1]
                key = "%04d-%02d %s" % (ours.year, ours.month, name)
                disputed[key] = (ours.isoformat(), their_first.isoformat(),
                                 beijing(ephem, moons[j]).strftime("%Y-%m-%d %H:%M"))
            previous = d
        d += datetime.timedelta(days=1)
    if leap_years:
        sys.exit("leap months differ from lunardate in %s" % sorted(leap_years))
    for key, values in sorted(disputed.items()):
        if FIRST_DAY_EXCEPTIONS.get(key) != values:
            sys.exit("first day of %s: ours %s, lunardate's %s, new moon %s (UTC+8); "
                     "not a listed exception" % ((key,) + values))
    missing = set(FIRST_DAY_EXCEPTIONS) - set(disputed)
    if missing:
        sys.exit("listed exceptions that no longer occur: %s" % sorted(missing))
    return len(disputed)


def settle_count(engine_leap_for, real):
    """The residue mod 12 of the count of leap years before 1899 that lets the
    engine number the months of 1900 ... 2099 right."""
    fits = []
    for r in range(12):
        leap = "0" * (ASTRO_FIRST - FIRST_YEAR - r) + "1" * r + real
        engine = Engine(leap)
        if all(engine.month_of(y, m, d)[0] in (1, 13) for y, m, d in engine_leap_for):
            fits.append(r)
    return fits


def days_placed_otherwise(engine, source, first):
    """Days from first to 2099-12-31 whose lunar month or day the engine gives
    otherwise than source(date) -> (number, leap, day); and the runs they form."""
    count, runs, previous = 0, [], None
    d, last = first, datetime.date(2099, 12, 31)
    while d <= last:
        number, leap, day = source(d)
        month, lday = engine.month_of(d.year, d.month, d.day)
        mine = (abs(month) if month != 13 else 1, month < 0, lday)
        if mine != (number, leap, day):
            count += 1
            if previous is None or (d - previous).days > 1:
                runs.append(d)
            previous = d
        d += datetime.timedelta(days=1)
    return count, runs


# --- output -----------------------------------------------------------------

def sql_text(leap):
    out = ["-- lunar.db: the leap-month string and the name tables of the lunar",
           "-- calendar. Generated by tools/gen_lunar_db.py; do not edit by hand.",
           "BEGIN TRANSACTION;",
           "CREATE TABLE lunar (MaxYear INTEGER NOT NULL, LeapMonths TEXT NOT NULL);",
           "-- one character per year from %d to %d: 0 none, 1-9 a-c the leap month"
           % (FIRST_YEAR, MAX_YEAR - 1),
           "INSERT INTO lunar VALUES (%d," % MAX_YEAR]
    year, pieces = FIRST_YEAR, []
    while year < MAX_YEAR:
        end = min(MAX_YEAR, (year // 100 + 1) * 100)
        pieces.append((year, leap[year - FIRST_YEAR:end - FIRST_YEAR]))
        year = end
    for i, (start, text) in enumerate(pieces):
        tail = " ||" if i + 1 < len(pieces) else ");"
        out.append("  '%s'%s -- %d" % (text, tail, start))
    out.append("CREATE TABLE sterm (ID INTEGER NOT NULL, VALUE TEXT NOT NULL);")
    for i, name in enumerate(SOLAR_TERMS):
        out.append("INSERT INTO sterm VALUES (%d, '%s');" % (i, name))
    out.append("CREATE TABLE cnumber (ID INTEGER NOT NULL, VALUE TEXT NOT NULL);")
    for i, name in enumerate(NUMBERS, start=1):
        out.append("INSERT INTO cnumber VALUES (%d, '%s');" % (i, name))
    out.append("CREATE TABLE choliday (DATA TEXT NOT NULL, VALUE TEXT NOT NULL);")
    for key, value in FESTIVALS:
        out.append("INSERT INTO choliday VALUES ('%s', '%s');" % (key, value))
    out.append("COMMIT;")
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()
    import ephem
    if ephem.__version__ != "4.1.4":
        print("note: PyEphem %s, the file was made with 4.1.4" % ephem.__version__)

    assert len(SOLAR_TERMS) == 24 and SOLAR_TERMS[0] == "小寒" and SOLAR_TERMS[23] == "冬至"
    starts, moons, months = astronomical_months(ephem)
    leaps = leap_characters(months)
    real = "".join(character(leaps.get(y, 0)) for y in range(ASTRO_FIRST, MAX_YEAR))
    exceptions = compare_with_lunardate(starts, moons, months, ephem)

    # The years before 1899 reach the engine only through how many of them
    # have a leap month, and that only modulo 12: the count shifts every
    # month number of later years. They come from mean motions; then as many
    # of their earliest leap markers are cleared as it takes to bring the
    # count to the residue that numbers 1900 ... 2099 right.
    new_years = [(s.year, s.month, s.day) for i, s in enumerate(starts)
                 if i in months and months[i][1:] == (1, False) and 1900 <= s.year <= 2099][::20]
    fits = settle_count(new_years, real)
    assert fits == [2], "residues that fit: %s" % fits
    mean = mean_leap_characters(FIRST_YEAR, ASTRO_FIRST - 1)
    early = [character(mean[y]) for y in range(FIRST_YEAR, ASTRO_FIRST)]
    natural = sum(c != "0" for c in early)
    clear = (natural - fits[0]) % 12
    for i in range(len(early)):
        if clear == 0:
            break
        if early[i] != "0":
            early[i], clear = "0", clear - 1
    assert sum(c != "0" for c in early) % 12 == fits[0]

    leap = "".join(early) + real
    assert len(leap) == MAX_YEAR - FIRST_YEAR == 2949

    engine = Engine(leap)
    off, runs = days_placed_otherwise(
        engine, lambda d: source_date(starts, months, d)[1:4], datetime.date(1900, 1, 1))
    from lunardate import LunarDate

    def by_lunardate(d):
        other = LunarDate.fromSolarDate(d.year, d.month, d.day)
        return other.month, bool(other.isLeapMonth), other.day
    off_ld, runs_ld = days_placed_otherwise(engine, by_lunardate, datetime.date(1900, 1, 31))

    text = sql_text(leap)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("%s written: %d leap years before 1899 (%d from mean motions), %d in 1899-2099"
          % (os.path.normpath(args.out), sum(c != "0" for c in early), natural,
             sum(c != "0" for c in real)))
    print("lunardate differs on %d first days, all listed" % exceptions)
    print("the engine places %d days of 1900-2099 otherwise than the ephemeris, in %d runs"
          % (off, len(runs)))
    for d in runs:
        print("  from", d.isoformat())
    print("(and %d days in %d runs otherwise than lunardate, from 1900-01-31)" % (off_ld, len(runs_ld)))


if __name__ == "__main__":
    main()
