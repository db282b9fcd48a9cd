/*
 * Turns the text of a cell back into dates, times and whole numbers, reading the formats from
 * FormatSettings on each call. TryTextToDateTime is a parser of its own that yields QDate and
 * QTime, while the serial functions yield days as a double. TextToSerialDateTime builds on the
 * date and time parsers by trying different splits of the text. The parsers move an index through
 * the text and accept it only when nothing is left over. TryTextToDateTime may change its outputs
 * before it fails, so they count only when it returns true.
 */
#include <QVExport/writers/sheet/QVXCellText.h>

#include <QVExport/platform/SysUtils.h>

#include <algorithm>
#include <cstring>

namespace QVX {

namespace {

// Gives the position of the first c, which must be passed in lower case. The 1000 for a missing
// letter sorts it behind those found in a format of ordinary length.
int FindLetters(const QString& f, QChar c) {
    for (int i = 0; i < f.size(); ++i)
        if (f[i].toLower() == c) return i;
    return 1000;
}

// Stops after nine digits, so v cannot overflow an int, and leaves a tenth digit for the caller to
// trip over. The digits count includes leading zeros: "007" gives 7 and 3, which callers need to
// recognise years and to scale fractions.
bool ReadInt(QStringView s, qsizetype& i, int& v, int& digits) {
    v = 0;
    digits = 0;
    while (i < s.size() && s[i].isDigit() && digits < 9) {
        v = v * 10 + (s[i].unicode() - u'0');
        ++i;
        ++digits;
    }
    return digits > 0;
}

// An empty w must not match: an unset PM text would otherwise fit any remainder and turn the hour
// into an afternoon one.
bool StartsWithNoCase(QStringView s, qsizetype i, const QString& w) {
    if (w.isEmpty() || i + w.size() > s.size()) return false;
    return s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// Takes only the digits 0 to 9. With maxDigits at nine or less v stays within an int.
bool ReadDigits(QStringView S, qsizetype& i, int& v, int maxDigits = 9) {
    const qsizetype b = i;
    v = 0;
    while (i < S.size() && S[i] >= u'0' && S[i] <= u'9' && i - b < maxDigits)
        v = v * 10 + (S[i++].unicode() - u'0');
    return i > b;
}

// Returns 1 to 12, or 0 for an unknown word. The whole word has to match a long or short name
// regardless of case, and the size tests allow name lists shorter than twelve.
int MonthByName(QStringView Word, const TFormatSettings& FS) {
    for (int m = 0; m < 12; ++m) {
        if (m < FS.LongMonthNames.size() &&
            Word.compare(FS.LongMonthNames[m], Qt::CaseInsensitive) == 0)
            return m + 1;
        if (m < FS.ShortMonthNames.size() &&
            Word.compare(FS.ShortMonthNames[m], Qt::CaseInsensitive) == 0)
            return m + 1;
    }
    return 0;
}

} // namespace

// Splits the text at the first blank or T. A first token without a time separator must be a
// complete date; otherwise parsing starts at the time with i still 0. So "5:00 PM" is a time, but
// "5 PM" fails because "5" is taken for an incomplete date.
bool TryTextToDateTime(QStringView S, QDate& D, QTime& T, bool& HasDate, bool& HasTime) {
    HasDate = HasTime = false;
    const TFormatSettings& fs = FormatSettings();
    S = S.trimmed();
    if (S.isEmpty()) return false;
    qsizetype i = 0;
    // A leading token without a time separator is a date.
    qsizetype tokEnd = 0;
    while (tokEnd < S.size() && S[tokEnd] != u' ' && S[tokEnd] != u'T') ++tokEnd;
    // A time separator equal to the date separator is not counted here; with a dot for both,
    // "01.02.2024" would be taken for a time.
    bool tokHasTimeSep = false;
    for (qsizetype k = 0; k < tokEnd; ++k)
        if (S[k] == u':' || (!fs.TimeSeparator.isNull() && S[k] == fs.TimeSeparator &&
                             fs.TimeSeparator != fs.DateSeparator))
            tokHasTimeSep = true;
    if (!tokHasTimeSep) {
        int n[3], dg[3], cnt = 0;
        while (i < tokEnd && cnt < 3) {
            if (!ReadInt(S, i, n[cnt], dg[cnt])) return false;
            ++cnt;
            if (i < tokEnd) {
                // Any single character other than a digit or letter separates the numbers. A digit
                // at this point means a number longer than nine digits.
                if (S[i].isDigit() || S[i].isLetter()) return false;
                ++i;
            }
        }
        // Three numbers have to use up the token: "1/2" has too few, and "1/2/3/4" leaves i short
        // of tokEnd.
        if (cnt != 3 || i < tokEnd) return false;
        int y, m, d;
        // Three or more digits in front mean year, month, day whatever the short date format says,
        // as in "2024-03-05".
        if (dg[0] >= 3) {
            y = n[0], m = n[1], d = n[2];
        } else {
            // Order of year, month and day in the short date format (cached).
            struct P {
                int pos;
                char c;
            };
            // The order is worked out again only when the format differs from the one cached for
            // this thread. For "dd.mm.yyyy" the positions 0, 3 and 6 sort to d, m, y.
            static thread_local QString cachedFormat;
            static thread_local P ord[3] = {{0, 'm'}, {1, 'd'}, {2, 'y'}};
            if (cachedFormat != fs.ShortDateFormat) {
                const QString& f = fs.ShortDateFormat;
                ord[0] = {FindLetters(f, u'y'), 'y'};
                ord[1] = {FindLetters(f, u'm'), 'm'};
                ord[2] = {FindLetters(f, u'd'), 'd'};
                std::sort(std::begin(ord), std::end(ord), [](P a, P b) { return a.pos < b.pos; });
                cachedFormat = f;
            }
            y = m = d = 0;
            int ydig = 4;
            for (int k = 0; k < 3; ++k) {
                if (ord[k].c == 'y')
                    y = n[k], ydig = dg[k];
                else if (ord[k].c == 'm')
                    m = n[k];
                else
                    d = n[k];
            }
            // Here the pivot is fixed, unlike in WindowedYear: 49 becomes 2049 and 50 becomes
            // 1950. The number of digits decides, so a year typed with three or more digits is
            // kept as it is.
            if (ydig <= 2) y += y < 50 ? 2000 : 1900;
        }
        D = QDate(y, m, d);
        if (!D.isValid()) return false;
        HasDate = true;
        i = tokEnd;
        while (i < S.size() && (S[i] == u' ' || S[i] == u'T')) ++i;
        // With a date alone T is left untouched and HasTime stays false.
        if (i >= S.size()) return true;
    }
    int h = 0, mi = 0, se = 0, ms = 0, dg = 0;
    if (!ReadInt(S, i, h, dg)) return false;
    auto isTimeSep = [&](QChar c) {
        return c == u':' || (!fs.TimeSeparator.isNull() && c == fs.TimeSeparator);
    };
    // Minutes and seconds are optional, so an hour alone is enough behind a date: "2024-03-05 7"
    // gives 07:00.
    if (i < S.size() && isTimeSep(S[i])) {
        ++i;
        if (!ReadInt(S, i, mi, dg)) return false;
        if (i < S.size() && isTimeSep(S[i])) {
            ++i;
            if (!ReadInt(S, i, se, dg)) return false;
            if (i < S.size() && (S[i] == u'.' || S[i] == fs.DecimalSeparator)) {
                ++i;
                // The digits are a decimal fraction, scaled to milliseconds by their count: ".5"
                // becomes 500, and ".1234" is cut to 123.
                if (!ReadInt(S, i, ms, dg)) return false;
                while (dg < 3) ms *= 10, ++dg;
                while (dg > 3) ms /= 10, --dg;
            }
        }
    }
    while (i < S.size() && S[i] == u' ') ++i;
    if (i < S.size()) {
        bool pm = false;
        // The configured marks are tried before the plain PM and AM, and any other remainder makes
        // the text fail.
        if (StartsWithNoCase(S, i, fs.TimePMString))
            pm = true, i += fs.TimePMString.size();
        else if (StartsWithNoCase(S, i, fs.TimeAMString))
            i += fs.TimeAMString.size();
        else if (StartsWithNoCase(S, i, QStringLiteral("PM")))
            pm = true, i += 2;
        else if (StartsWithNoCase(S, i, QStringLiteral("AM")))
            i += 2;
        else
            return false;
        // With a mark the hour must be 1 to 12. Setting 12 to 0 first makes 12 AM 0 and 12 PM 12,
        // while 1 PM becomes 13.
        if (h < 1 || h > 12) return false;
        if (h == 12) h = 0;
        if (pm) h += 12;
        while (i < S.size() && S[i] == u' ') ++i;
        if (i < S.size()) return false;
    }
    T = QTime(h, mi, se, ms);
    if (!T.isValid()) return false;
    HasTime = true;
    return true;
}

// Reads two or three parts in the order of d, m and y in the short date format and writes Days
// only on success. Without a year the current one is used.
bool TextToSerialDate(QStringView S, double& Days) {
    const TFormatSettings& FS = FormatSettings();
    char order[3];
    int n = 0;
    QChar quote;
    for (QChar c : FS.ShortDateFormat) {
        // Quoted text in the format is literal, so its letters must not count towards the order.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            continue;
        }
        const char l = char(c.toLower().unicode());
        // Only the first of each letter counts: "dd/mm/yyyy" gives d, m, y. A format that lacks
        // one of them falls back to m, d, y below.
        if ((l == 'd' || l == 'm' || l == 'y') && n < 3 &&
            std::memchr(order, l, size_t(n)) == nullptr)
            order[n++] = l;
    }
    if (n != 3) {
        order[0] = 'm', order[1] = 'd', order[2] = 'y';
    }
    int vals[3] = {0, 0, 0};
    bool isName[3] = {false, false, false};
    int count = 0;
    qsizetype i = 0;
    while (i < S.size() && S[i] == u' ') ++i;
    while (i < S.size() && count < 3) {
        int v;
        if (S[i].isDigit()) {
            // isDigit also accepts digits of other scripts; ReadDigits does not, so such text
            // fails here.
            if (!ReadDigits(S, i, v)) return false;
            vals[count++] = v;
        } else if (S[i].isLetter()) {
            const qsizetype b = i;
            while (i < S.size() && S[i].isLetter()) ++i;
            const int m = MonthByName(S.mid(b, i - b), FS);
            if (!m) return false;
            isName[count] = true;
            vals[count++] = m;
        } else {
            return false;
        }
        // A separator is required between parts but not after the third, so "5Jan2024" fails while
        // "5 Jan 2024" passes this step.
        if (i < S.size() && count < 3) {
            const QChar c = S[i];
            if (c == FS.DateSeparator || c == u'/' || c == u'-' || c == u'.' || c == u' ') {
                ++i;
                while (i < S.size() && S[i] == u' ') ++i;
            } else {
                return false;
            }
        }
    }
    while (i < S.size() && (S[i] == u' ' || S[i] == u'.')) ++i;
    // Leftover characters, such as those of a time, reject the text. TextToSerialDateTime relies
    // on this to tell a date from a date with a time.
    if (i != S.size() || count < 2) return false;
    int d = 0, m = 0, y = 0;
    bool yearTyped = true;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[k] == 'd')
                d = vals[k];
            else if (order[k] == 'm')
                m = vals[k];
            else
                y = vals[k];
        }
        for (int k = 0; k < 3; ++k) // a month name fixes the month
            if (isName[k] && order[k] != 'm') return false;
    } else {
        // Two parts fill day and month in format order, skipping the year: "5/3" under d, m, y is
        // 5 March.
        int k = 0;
        for (char o : order) {
            if (o == 'y') continue;
            if (o == 'd')
                d = vals[k];
            else
                m = vals[k];
            ++k;
        }
        y = QDate::currentDate().year();
        yearTyped = false;
    }
    if (yearTyped && y < 100) y = WindowedYear(y);
    const QDate D(y, m, d);
    if (!D.isValid()) return false;
    Days = DateToDouble(D);
    return true;
}

// Expects 0 to 99 and starts from the current century. If the present year is 2025, 75 gives 2075,
// exactly fifty years ahead and kept, while 76 gives 2076 and drops to 1976.
int WindowedYear(int Year) {
    const int now = QDate::currentDate().year();
    Year += (now / 100) * 100;
    if (Year > now + 50)
        Year -= 100;
    else if (Year < now - 50)
        Year += 100;
    return Year;
}

// Needs at least hours and minutes; seconds, a fraction and a day-half mark are optional. Frac is
// written only on success and stays below 1, since 24:00 is refused.
bool TextToSerialTime(QStringView S, double& Frac) {
    const TFormatSettings& FS = FormatSettings();
    qsizetype i = 0;
    while (i < S.size() && S[i] == u' ') ++i;
    int h = 0, m = 0, s = 0, ms = 0;
    if (!ReadDigits(S, i, h, 2)) return false;
    // Steps over a separator only when there is one, so a failed test leaves the index in place.
    auto sep = [&](qsizetype& k) {
        if (k < S.size() && (S[k] == FS.TimeSeparator || S[k] == u':')) {
            ++k;
            return true;
        }
        return false;
    };
    if (!sep(i) || !ReadDigits(S, i, m, 2)) return false;
    if (sep(i)) {
        if (!ReadDigits(S, i, s, 2)) return false;
        if (i < S.size() && (S[i] == u'.' || S[i] == FS.DecimalSeparator)) {
            ++i;
            const qsizetype b = i;
            // At most three digits are read, and a fourth fails as an unknown suffix. The loop
            // pads short fractions: "5" becomes 500.
            if (!ReadDigits(S, i, ms, 3)) return false;
            for (qsizetype k = i - b; k < 3; ++k) ms *= 10;
        }
    }
    while (i < S.size() && S[i] == u' ') ++i;
    if (i < S.size()) {
        const QStringView rest = S.mid(i).trimmed();
        const bool am = rest.compare(FS.TimeAMString, Qt::CaseInsensitive) == 0 ||
                        rest.compare(u"AM", Qt::CaseInsensitive) == 0 ||
                        rest.compare(u"A", Qt::CaseInsensitive) == 0;
        const bool pm = !am && (rest.compare(FS.TimePMString, Qt::CaseInsensitive) == 0 ||
                                rest.compare(u"PM", Qt::CaseInsensitive) == 0 ||
                                rest.compare(u"P", Qt::CaseInsensitive) == 0);
        if (!am && !pm) return false;
        if (h < 1 || h > 12) return false;
        // 12 AM is hour 0 and 12 PM stays 12; other PM hours gain 12.
        if (am && h == 12) h = 0;
        if (pm && h != 12) h += 12;
    }
    if (h > 23 || m > 59 || s > 59) return false;
    // Milliseconds over those of a day: 18:00 is 64800000 / 86400000 = 0.75.
    Frac = (h * 3600000.0 + m * 60000.0 + s * 1000.0 + ms) / 86400000.0;
    return true;
}

bool TextToSerialDateTime(QStringView S, double& V) {
    const QStringView T = S.trimmed();
    double d = 0, t = 0;
    // The date alone goes first because blanks may also separate its parts.
    if (TextToSerialDate(T, d)) {
        V = d;
        return true;
    }
    // Date, blanks, then the time.
    for (qsizetype k = 0; k < T.size(); ++k) {
        if (T[k] != u' ') continue;
        // Each blank is tried as the border. In "5 Jan 2024 10:30" under d, m, y, "5" is no date,
        // "5 Jan" is one but "2024 10:30" is no time, and the third blank fits.
        if (TextToSerialDate(T.left(k), d) && TextToSerialTime(T.mid(k + 1), t)) {
            // Before day 0 the time is taken away from the whole days, so its size remains the
            // fraction: day -2 at 06:00 is -2.25.
            V = d + (d < 0 ? -t : t);
            return true;
        }
    }
    if (TextToSerialTime(T, t)) {
        V = t;
        return true;
    }
    return false;
}

// The whole trimmed text must be a number that fits 64 bits; otherwise the result is false and V
// is 0.
bool TextToInteger(QStringView S, qint64& V) {
    bool ok = false;
    V = S.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace QVX
