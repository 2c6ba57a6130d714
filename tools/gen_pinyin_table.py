#!/usr/bin/env python3
"""Generates src/public/pinyinTable.inc, the 396 code boundaries of the
pinyin converter.

The first level of GB2312 (B0A1..D7F9) is ordered by reading, so each
syllable's boundary is the code of the first first-level character read that
way. Many characters have several readings, and a character's position only
follows one of them, so "first character with this reading" is taken inside
a monotone split of the level into 396 consecutive runs, one per syllable:
the split that lets the most characters keep one of their own readings
(dynamic programming over code order). The readings come from the Unihan
database of Debian's unicode-data package (kMandarin, kHanyuPinyin,
kXHC1983, kTGHZ2013, kHanyuPinlu).

    apt-get install unicode-data      # only to regenerate
    python3 tools/gen_pinyin_table.py [--unihan FILE] [--out FILE]

The generated file is committed; the build never runs this script.
"""
import argparse
import bz2
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.join(HERE, "..", "src", "public", "pinyinTable.inc")
DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"

# The syllable column, in table order (ü written v; the final üe written ue).
SYLLABLES = """
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
ca cai can cang cao ce ceng cha chai chan chang chao che chen cheng chi chong
chou chu chuai chuan chuang chui chun chuo ci cong cou cu cuan cui cun cuo da
dai dan dang dao de deng di dian diao die ding diu dong dou du duan dui dun duo
e en er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng
gong gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng
hong hou hu hua huai huan huang hui hun huo ji jia jian jiang jiao jie jin jing
jiong jiu ju juan jue jun ka kai kan kang kao ke ken keng kong kou ku kua kuai
kuan kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao
lie lin ling liu long lou lu lv luan lue lun luo ma mai man mang mao me mei men
meng mi mian miao mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng
ni nian niang niao nie nin ning niu nong nu nv nuan nue nuo o ou pa pai pan pang
pao pei pen peng pi pian piao pie pin ping po pu qi qia qian qiang qiao qie qin
qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong rou ru ruan rui
run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shen sheng
shi shou shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun
suo ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun
tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang xiao xie xin xing xiong
xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun
za zai zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhen zheng zhi
zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui
zun zuo
""".split()

# Rows whose values are fixed in advance; the output must reproduce them.
KNOWN_ROWS = {
    0: (-20319, "a"), 1: (-20317, "ai"), 2: (-20304, "an"), 3: (-20295, "ang"),
    4: (-20292, "ao"), 5: (-20283, "ba"), 164: (-16155, "li"), 176: (-15681, "lv"),
    219: (-14930, "nv"), 325: (-12812, "wang"), 350: (-11589, "yi"),
    378: (-10544, "zhong"), 394: (-10256, "zun"), 395: (-10254, "zuo"),
}

READING_FIELDS = ("kMandarin", "kHanyuPinyin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu")


def level_one():
    """(code, character) of every first-level GB2312 character, in code order."""
    out = []
    for lead in range(0xB0, 0xD8):
        for trail in range(0xA1, 0xFF):
            if lead == 0xD7 and trail > 0xF9:
                break
            out.append(((lead << 8) | trail, bytes([lead, trail]).decode("gb2312")))
    return out


TONE_MARKS = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}


def plain(reading):
    """A toned reading as (table syllable, tone 1-5): no tone mark, ü as v,
    üe as ue; 5 is the neutral tone."""
    s = unicodedata.normalize("NFD", reading.strip().lower())
    tone = next((TONE_MARKS[ch] for ch in s if ch in TONE_MARKS), 5)
    s = s.replace("u\u0308", "v")
    s = "".join(ch for ch in s if not unicodedata.combining(ch))
    return re.sub(r"^([ln])ve$", r"\1ue", s), tone


def load_readings(path, wanted):
    """character -> {syllable: set of tones}"""
    opener = bz2.open if path.endswith(".bz2") else open
    readings = {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if not line.startswith("U+"):
                continue
            cp, field, value = line.rstrip("\n").split("\t", 2)
            if field not in READING_FIELDS:
                continue
            ch = chr(int(cp[2:], 16))
            if ch not in wanted:
                continue
            for item in value.split():
                # "10140.030:fú,bó" (dictionary position first), "fú(252)" (frequency)
                item = item.split(":", 1)[-1]
                item = re.sub(r"\(\d+\)$", "", item)
                for r in item.split(","):
                    if r:
                        syl, tone = plain(r)
                        readings.setdefault(ch, {}).setdefault(syl, set()).add(tone)
    return readings


def split_into_runs(tones, n, k):
    """Monotone split of n characters into k non-empty consecutive runs.

    tones(i, j) is the set of tones with which character i reads syllable j
    (empty when it does not). The split maximises first the number of
    characters that read their run's syllable, then the number of those that
    keep the tone order of their run (GB2312 orders a syllable's characters
    by tone): this settles the characters at a boundary that read both
    neighbouring syllables, such as one read da and dai between the two.
    Returns the first index of each run and the number of characters that
    read their run's syllable."""
    NT = 6                      # tone of the run's last reading character; 0: none yet
    MATCH = 1 << 12
    neg = -1

    def apply(i, j, score, t):
        """Character i joins run j in state (score, t): best new (score, t)."""
        ts = tones(i, j)
        if not ts:
            return score, t
        best = None
        for u in sorted(ts):
            cand = score + MATCH + (1 if u >= t else 0)
            if best is None or cand > best[0]:
                best = (cand, u)
        return best

    # cur[j][t]: best score with character i in run j and last tone t
    cur = [[neg] * NT for _ in range(k)]
    back = []                   # per character: (j, t) -> (came from j - 1, previous t)
    s, t = apply(0, 0, 0, 0)
    cur[0][t] = s
    back.append({})
    for i in range(1, n):
        nxt = [[neg] * NT for _ in range(k)]
        bk = {}
        for j in range(0, min(k, i + 1)):
            for pt in range(NT):
                if cur[j][pt] >= 0:            # stay in run j
                    s, t = apply(i, j, cur[j][pt], pt)
                    if s > nxt[j][t]:
                        nxt[j][t], bk[(j, t)] = s, (0, pt)
                if j > 0 and cur[j - 1][pt] >= 0:   # start run j here
                    s, t = apply(i, j, cur[j - 1][pt], 0)
                    if s > nxt[j][t]:
                        nxt[j][t], bk[(j, t)] = s, (1, pt)
        cur = nxt
        back.append(bk)
    t = max(range(NT), key=lambda x: cur[k - 1][x])
    total = cur[k - 1][t]
    starts = [0] * k
    j = k - 1
    for i in range(n - 1, 0, -1):
        moved, t = back[i][(j, t)]
        if moved:
            starts[j] = i
            j -= 1
    assert j == 0, "split did not reach the first syllable"
    return starts, total // MATCH


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--unihan", default=DEFAULT_UNIHAN)
    ap.add_argument("--out", default=DEFAULT_OUT)
    args = ap.parse_args()

    assert len(SYLLABLES) == 396 and len(set(SYLLABLES)) == 396
    chars = level_one()
    assert len(chars) == 3755
    readings = load_readings(args.unihan, {c for _, c in chars})
    missing = [c for _, c in chars if c not in readings]
    if missing:
        sys.exit("no reading for %d characters, e.g. %s" % (len(missing), "".join(missing[:10])))

    index = {s: i for i, s in enumerate(SYLLABLES)}
    by_index = [{index[r]: t for r, t in readings[c].items() if r in index} for _, c in chars]
    empty = set()
    starts, score = split_into_runs(lambda i, j: by_index[i].get(j, empty),
                                    len(chars), len(SYLLABLES))
    ends = starts[1:] + [len(chars)]

    rows = []
    for j, syl in enumerate(SYLLABLES):
        first = next((i for i in range(starts[j], ends[j]) if j in by_index[i]), None)
        if first is None:
            sys.exit("no character of its run reads %s" % syl)
        rows.append((chars[first][0] - 65536, syl, chars[first][0], chars[first][1]))

    for j, (value, syl) in KNOWN_ROWS.items():
        if rows[j][0] != value or rows[j][1] != syl:
            sys.exit("row %d is %d %s, expected %d %s" % (j, rows[j][0], rows[j][1], value, syl))
    assert all(a[0] < b[0] for a, b in zip(rows, rows[1:]))
    assert rows[0][2] == 0xB0A1 and rows[-1][2] <= 0xD7F9

    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("// Generated by tools/gen_pinyin_table.py from the Unihan readings; do not edit.\n")
        f.write("// boundary = GB2312 code - 65536 of the first first-level character of the\n")
        f.write("// syllable; rows ascend.\n")
        for value, syl, code, ch in rows:
            f.write('{%d, "%s"},  // %04X %s\n' % (value, syl, code, ch))
    print("%d rows written to %s (%d of %d characters keep a reading of their run)"
          % (len(rows), os.path.normpath(args.out), score, len(chars)))


if __name__ == "__main__":
    main()
