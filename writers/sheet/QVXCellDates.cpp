#include <QVExport/writers/sheet/QVXCellDates.h>

#include <QVExport/platform/DB.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>

#include <vector>

namespace QVX {

namespace {

// One element of a date or time format as the formatting routine walks it.
struct TToken {
    char16_t Kind = 0; // Y M D H N S Z, A (AM/PM), L (one character), 0 (other)
    int Count = 0;
    QChar Char;     // L: the character written
    QString Am, Pm; // A: the designators written
};

bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool StartsWithNoCase(QStringView s, qsizetype i, QStringView w) {
    if (w.isEmpty() || i + w.size() > s.size()) return false;
    return s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0;
}

// The elements of F in the way the formatting routine reads a format one
// level down (inside ddddd or tt): runs of a letter, "m" after "h" as
// minutes, "/" and ":" as the separators of the settings. Quoted texts,
// names, nested formats and other letters give a 0 token (not plain).
std::vector<TToken> Tokens(QStringView F, const TFormatSettings& FS) {
    std::vector<TToken> out;
    char16_t last = u' ';
    qsizetype i = 0;
    const qsizetype n = F.size();
    while (i < n) {
        const QChar starter = F[i++];
        char16_t token = starter.unicode();
        if (token >= u'a' && token <= u'z') token = char16_t(token - 32);
        if (IsAsciiLetter(token)) {
            if (token == u'M' && last == u'H') token = u'N';
            last = token;
        }
        TToken t;
        switch (token) {
        case u'Y':
        case u'M':
        case u'D':
        case u'H':
        case u'N':
        case u'S':
        case u'Z': {
            const qsizetype begin = i - 1;
            while (i < n && F[i] == starter) ++i;
            t.Kind = token;
            t.Count = int(i - begin);
            break;
        }
        case u'A': {
            const qsizetype at = i - 1;
            if (StartsWithNoCase(F, at, u"am/pm")) {
                t.Am = F.mid(at, 2).toString();
                t.Pm = F.mid(at + 3, 2).toString();
                i = at + 5;
            } else if (StartsWithNoCase(F, at, u"a/p")) {
                t.Am = F[at];
                t.Pm = F[at + 2];
                i = at + 3;
            } else if (StartsWithNoCase(F, at, u"ampm")) {
                t.Am = FS.TimeAMString;
                t.Pm = FS.TimePMString;
                i = at + 4;
            } else {
                break;
            }
            t.Kind = u'A';
            break;
        }
        case u'/':
        case u':': {
            const QChar sep = token == u'/' ? FS.DateSeparator : FS.TimeSeparator;
            if (sep.isNull()) break; // writes nothing
            t.Kind = u'L';
            t.Char = sep;
            break;
        }
        default:
            // Literal characters; letters and quotes are more than that.
            if (starter.isLetterOrNumber() || starter == u'\'' || starter == u'"') break;
            t.Kind = u'L';
            t.Char = starter;
        }
        out.push_back(t);
    }
    return out;
}

// A separator between two numbers: no digit, letter or blank.
bool PlainSeparator(const TToken& t) {
    return t.Kind == u'L' && !t.Char.isLetterOrNumber() && !t.Char.isSpace();
}

int Digits(int v) {
    int d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
}

// TextToSerialTime's reading of a designator: 1 AM, 2 PM, 0 neither.
int BiffDesignator(const QString& X, const TFormatSettings& FS) {
    const bool am = X.compare(FS.TimeAMString, Qt::CaseInsensitive) == 0 ||
                    X.compare(u"AM", Qt::CaseInsensitive) == 0 ||
                    X.compare(u"A", Qt::CaseInsensitive) == 0;
    if (am) return 1;
    const bool pm = X.compare(FS.TimePMString, Qt::CaseInsensitive) == 0 ||
                    X.compare(u"PM", Qt::CaseInsensitive) == 0 ||
                    X.compare(u"P", Qt::CaseInsensitive) == 0;
    return pm ? 2 : 0;
}

// TryTextToDateTime's reading of a designator that ends the text.
int XmlDesignator(const QString& X, const TFormatSettings& FS) {
    int kind = 0;
    qsizetype len = 0;
    if (StartsWithNoCase(X, 0, FS.TimePMString))
        kind = 2, len = FS.TimePMString.size();
    else if (StartsWithNoCase(X, 0, FS.TimeAMString))
        kind = 1, len = FS.TimeAMString.size();
    else if (StartsWithNoCase(X, 0, u"PM"))
        kind = 2, len = 2;
    else if (StartsWithNoCase(X, 0, u"AM"))
        kind = 1, len = 2;
    return len == X.size() ? kind : 0;
}

bool SameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

void TQVXCellDates::Refresh() {
    const TFormatSettings& fs = FormatSettings();
    if (FPlanned && SameText(FDateFormat, fs.ShortDateFormat) &&
        SameText(FTimeFormat, fs.LongTimeFormat) && FDateSep == fs.DateSeparator &&
        FTimeSep == fs.TimeSeparator && FDecimal == fs.DecimalSeparator &&
        SameText(FAm, fs.TimeAMString) && SameText(FPm, fs.TimePMString))
        return;
    FDateFormat = fs.ShortDateFormat;
    FTimeFormat = fs.LongTimeFormat;
    FDateSep = fs.DateSeparator;
    FTimeSep = fs.TimeSeparator;
    FDecimal = fs.DecimalSeparator;
    FAm = fs.TimeAMString;
    FPm = fs.TimePMString;
    FPlanned = true;
    Plan();
}

void TQVXCellDates::Plan() {
    const TFormatSettings& fs = FormatSettings();
    FDate = TDatePlan();
    FTime = TTimePlan();
    // A separator the date parser of the XML sheets takes for the one of a
    // time makes the date text a time.
    auto timeLike = [&](QChar c) {
        return c == u':' || (!FTimeSep.isNull() && c == FTimeSep && FTimeSep != FDateSep);
    };

    // Date: number, separator, number, separator, number.
    const std::vector<TToken> d = Tokens(FDateFormat, fs);
    if (d.size() == 5 && PlainSeparator(d[1]) && PlainSeparator(d[3])) {
        bool plain = true, biff = true, xml = true;
        int seen = 0;
        for (int k = 0; k < 3 && plain; ++k) {
            const TToken& t = d[size_t(2 * k)];
            const char c = t.Kind == u'Y' ? 'y' : t.Kind == u'M' ? 'm' : t.Kind == u'D' ? 'd' : 0;
            const int bit = c == 'y' ? 1 : c == 'm' ? 2 : 4;
            // Month and day as numbers (more letters are names or formats).
            if (!c || (c != 'y' && t.Count > 2) || (seen & bit)) {
                plain = false;
                break;
            }
            seen |= bit;
            FDate.Order[k] = c;
            FDate.Pad[k] = c == 'y' ? (t.Count <= 2 ? 2 : 4) : t.Count;
            if (c == 'y') FDate.TwoDigitYear = t.Count <= 2;
        }
        for (int k : {1, 3}) {
            const QChar c = d[size_t(k)].Char;
            // Characters past ASCII in the format could read as letters of
            // the date order in the BIFF parser's scan (it takes low bytes).
            const bool literal = c != FDateSep;
            if (literal && c.unicode() > 0x7E) plain = false;
            if (c == u':') plain = false;
            if (!(c == FDateSep || c == u'/' || c == u'-' || c == u'.')) biff = false;
            if (timeLike(c)) xml = false;
        }
        FDate.XmlDirect = !FDate.TwoDigitYear && !(FDate.Order[0] == 'y' && FDate.Order[1] == 'd');
        FDate.Plain = plain;
        FDate.BiffReads = plain && biff;
        FDate.XmlReads = plain && xml;
    }

    // Time: H sep N [sep S [msep Z]] [blanks designator].
    const std::vector<TToken> t = Tokens(FTimeFormat, fs);
    size_t k = 0;
    auto is = [&](char16_t kind) { return k < t.size() && t[k].Kind == kind; };
    auto timeSep = [&]() {
        if (!(k < t.size() && PlainSeparator(t[k]))) return false;
        const QChar c = t[k].Char;
        return c == u':' || (!FTimeSep.isNull() && c == FTimeSep);
    };
    bool plain = !FTimeSep.isSpace() && !FDecimal.isSpace();
    bool anyTimeLike = false;
    if (plain && is(u'H')) {
        ++k;
        if (timeSep()) {
            anyTimeLike |= timeLike(t[k].Char);
            ++k;
        } else {
            plain = false;
        }
        if (plain && is(u'N'))
            ++k;
        else
            plain = false;
        if (plain && timeSep() && k + 1 < t.size() && t[k + 1].Kind == u'S') {
            anyTimeLike |= timeLike(t[k].Char);
            k += 2;
            FTime.Seconds = true;
            // Milliseconds of three digits: fewer read back as a fraction.
            if (k + 1 < t.size() && t[k].Kind == u'L' && t[k + 1].Kind == u'Z') {
                const QChar c = t[k].Char;
                if ((c == u'.' || c == FDecimal) && !c.isLetterOrNumber() && t[k + 1].Count >= 3)
                    k += 2, FTime.MSecs = true;
                else
                    plain = false;
            }
        }
    } else {
        plain = false;
    }
    bool biff = plain, xml = plain;
    if (plain) {
        while (k < t.size() && t[k].Kind == u'L' && t[k].Char == u' ') ++k;
        if (is(u'A')) {
            const TToken& a = t[k++];
            // The designators end the text, and nothing in them continues
            // the numbers before.
            for (const QString& x : {a.Am, a.Pm}) {
                if (x.isEmpty() || x != x.trimmed() || x[0].isDigit() || x[0] == u'.' ||
                    x[0] == FDecimal || x[0] == u':' || x[0] == FTimeSep)
                    plain = false;
            }
            if (plain) {
                biff = BiffDesignator(a.Am, fs) == 1 && BiffDesignator(a.Pm, fs) == 2;
                xml = XmlDesignator(a.Am, fs) == 1 && XmlDesignator(a.Pm, fs) == 2;
            }
        }
        if (k != t.size()) plain = false;
    }
    FTime.Plain = plain;
    FTime.BiffReads = plain && biff;
    FTime.XmlReads = plain && xml;
    FTime.XmlReadsAlone = FTime.XmlReads && anyTimeLike;
}

bool TQVXCellDates::Shown(const TQVXCell& Cell, TShown& S) {
    Refresh();
    const QVariant& v = *Cell.Value;
    QDate date;
    QTime time;
    switch (v.typeId()) {
    case QMetaType::QDate:
        date = v.value<QDate>();
        if (!date.isValid()) return false;
        S.HasDate = true;
        break;
    case QMetaType::QTime:
        time = v.value<QTime>();
        if (!time.isValid()) return false;
        S.HasTime = true;
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        date = dt.date();
        if (!date.isValid()) return false;
        time = dt.time();
        // A field of dates shows the date, one of times the time; the rest
        // the date and, unless it is midnight, the time.
        const TFieldType ft = Cell.Field ? Cell.Field->DataType() : ftUnknown;
        if (ft == ftTime) {
            if (!time.isValid()) return false;
            S.HasTime = true;
            break;
        }
        S.HasDate = true;
        S.HasTime = ft != ftDate && time.isValid() && time.msecsSinceStartOfDay() != 0;
        break;
    }
    default:
        return false;
    }
    if (S.HasDate) {
        if (!FDate.Plain) return false;
        int y, m, d;
        date.getDate(&y, &m, &d);
        // Years before 1 are written with a sign, past 9999 with more digits.
        if (y < 1 || y > 9999) return false;
        S.Date = date;
        S.Year = y, S.Month = m, S.Day = d;
    }
    if (S.HasTime) {
        if (!FTime.Plain) return false;
        // The text shows the time to the precision of the format: seconds
        // and milliseconds it has no place for are dropped, not rounded.
        S.Hour = time.hour();
        S.Min = time.minute();
        S.Sec = FTime.Seconds ? time.second() : 0;
        S.MSec = FTime.MSecs ? time.msec() : 0;
    }
    return true;
}

bool TQVXCellDates::BiffDays(const TShown& S, double& Days) const {
    // Four digits of a year from 100 on read back as the value's date.
    if (!FDate.TwoDigitYear && S.Year >= 100) {
        Days = DateToDouble(S.Date);
        return true;
    }
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        switch (FDate.Order[k]) {
        case 'y':
            y = FDate.TwoDigitYear ? S.Year % 100 : S.Year;
            break;
        case 'm':
            m = S.Month;
            break;
        default:
            d = S.Day;
        }
    }
    // The parser puts a year of two digits (also one written 0001-0099)
    // within fifty years of the present.
    if (y < 100) y = WindowedYear(y);
    // A day the windowed year lacks (29 February) is no date: the text.
    const QDate D(y, m, d);
    if (!D.isValid()) return false;
    Days = DateToDouble(D);
    return true;
}

bool TQVXCellDates::XmlDate(const TShown& S, QDate& D) const {
    if (FDate.XmlDirect) {
        D = S.Date;
        return true;
    }
    int n[3], dg[3];
    for (int k = 0; k < 3; ++k) {
        switch (FDate.Order[k]) {
        case 'y':
            n[k] = FDate.TwoDigitYear ? S.Year % 100 : S.Year;
            break;
        case 'm':
            n[k] = S.Month;
            break;
        default:
            n[k] = S.Day;
        }
        dg[k] = std::max(FDate.Pad[k], Digits(n[k]));
    }
    int y = 0, m = 0, d = 0;
    if (dg[0] >= 3) {
        // A first number of three digits or more is a year, and the parser
        // reads year, month, day whatever the order of the format.
        y = n[0], m = n[1], d = n[2];
    } else {
        int ydig = 4;
        for (int k = 0; k < 3; ++k) {
            if (FDate.Order[k] == 'y')
                y = n[k], ydig = dg[k];
            else if (FDate.Order[k] == 'm')
                m = n[k];
            else
                d = n[k];
        }
        // Two-digit years: 00-49 this century, 50-99 the last.
        if (ydig <= 2) y += y < 50 ? 2000 : 1900;
    }
    D = QDate(y, m, d);
    return D.isValid();
}

bool TQVXCellDates::BiffSerialOf(const TQVXCell& Cell, double& V) {
    TShown S;
    if (!Shown(Cell, S)) return false;
    if (S.HasTime && !FTime.BiffReads) return false;
    const double t =
        S.HasTime ? (S.Hour * 3600000.0 + S.Min * 60000.0 + S.Sec * 1000.0 + S.MSec) / 86400000.0
                  : 0;
    if (Cell.Type == ctTime) {
        if (S.HasDate) return false;
        V = t;
        return true;
    }
    // Date and date-time cells: a time alone could read as a date.
    if (!S.HasDate || !FDate.BiffReads) return false;
    double d;
    if (!BiffDays(S, d)) return false;
    V = S.HasTime ? d + (d < 0 ? -t : t) : d;
    return true;
}

bool TQVXCellDates::XmlDateTimeOf(const TQVXCell& Cell, QDate& D, QTime& T, bool& HasDate,
                                  bool& HasTime) {
    TShown S;
    if (!Shown(Cell, S)) return false;
    if (Cell.Type == ctTime) {
        if (S.HasDate || !FTime.XmlReadsAlone) return false;
    } else {
        if (!S.HasDate || !FDate.XmlReads || (S.HasTime && !FTime.XmlReads)) return false;
        if (!XmlDate(S, D)) return false;
    }
    HasDate = S.HasDate;
    HasTime = S.HasTime;
    if (S.HasTime) T = QTime(S.Hour, S.Min, S.Sec, S.MSec);
    return true;
}

} // namespace QVX
