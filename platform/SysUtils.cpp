/*
 * Turns numbers, dates, times and variants into text, and text into numbers, by separators, names
 * and patterns held in a TFormatSettings. A number becomes at most 15 decimal digits in a
 * TDecimal, is rounded there, and is then written in general form or through a parsed format
 * section. A date is split into parts that a recursive pattern writer walks. Default settings are
 * built per thread from the system locale, whose Qt patterns are first rewritten into the syntax
 * of that writer. Variant text and comparison rest on these routines. The fast number writers at
 * the end skip the decimal digits and report failure where they cannot give plain fixed text.
 */
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <pwd.h>
#include <unistd.h>

namespace QVX {

namespace {

// Month lists start at January = 0, so they are read with Month - 1. LocaleFormatSettings
// overwrites entries by index and needs all twelve to be there.
const QStringList& EnglishShortMonths() {
    static const QStringList L{u"Jan"_qs, u"Feb"_qs, u"Mar"_qs, u"Apr"_qs, u"May"_qs, u"Jun"_qs,
                               u"Jul"_qs, u"Aug"_qs, u"Sep"_qs, u"Oct"_qs, u"Nov"_qs, u"Dec"_qs};
    return L;
}

const QStringList& EnglishLongMonths() {
    static const QStringList L{u"January"_qs,   u"February"_qs, u"March"_qs,    u"April"_qs,
                               u"May"_qs,       u"June"_qs,     u"July"_qs,     u"August"_qs,
                               u"September"_qs, u"October"_qs,  u"November"_qs, u"December"_qs};
    return L;
}

// Sunday comes first, which is the numbering of TDTParts::DayOfWeek, not Qt's Monday = 1.
const QStringList& EnglishShortDays() {
    static const QStringList L{u"Sun"_qs, u"Mon"_qs, u"Tue"_qs, u"Wed"_qs,
                               u"Thu"_qs, u"Fri"_qs, u"Sat"_qs};
    return L;
}

const QStringList& EnglishLongDays() {
    static const QStringList L{u"Sunday"_qs,   u"Monday"_qs, u"Tuesday"_qs, u"Wednesday"_qs,
                               u"Thursday"_qs, u"Friday"_qs, u"Saturday"_qs};
    return L;
}

constexpr qint64 MSecsPerDay = 86400000;
// Julian day number of day 0, as QDate counts it; 1900-01-01 is 2415021 and so becomes day 2.
constexpr qint64 BaseJulianDay = 2415019; // 1899-12-30

inline bool IsAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
// Folds ASCII letters alone; other characters pass unchanged, so a non-Latin letter in a format
// can't turn into a specifier.
inline char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// A null separator means that there is none, as for a locale that doesn't group digits, and
// nothing is written.
void AppendSep(QString& Out, QChar Sep) {
    if (Sep.unicode() != 0) Out += Sep;
}

// Decimal digits of a number: value = 0.D1D2...Dn * 10^Exponent; Len 0 is zero.
struct TDecimal {
    // Characters '0' to '9' without a terminator; entries from Len on are undefined. 1234.5 is
    // held as 12345 with Exponent 4, and 0.05 as 5 with Exponent -1.
    char Digits[24];
    int Len = 0;
    int Exponent = 0;
    bool Negative = false;
};

// Trailing zeros go, so that Len is the number of digits worth writing and zero has the single
// form Len 0. The sign stays, which is why writers test Len before they put a minus.
void TrimDecimal(TDecimal& D) {
    while (D.Len > 0 && D.Digits[D.Len - 1] == '0') --D.Len;
    if (D.Len == 0) D.Exponent = 0;
}

// The value with 15 significant digits, the working precision of every
// number routine here; later rounding works on these decimal digits.
void ToDecimal(double Value, TDecimal& D) {
    // signbit also sees the sign of -0, which leaves Negative set with Len 0. The value must be
    // finite, since the fixed offsets below don't fit "inf" or "nan"; callers handle those first.
    D.Negative = std::signbit(Value);
    D.Len = 0;
    D.Exponent = 0;
    if (Value == 0) return;
    char Buf[40];
    // Fourteen decimals after the leading digit make 15 significant ones. 1234.5 prints as
    // 1.23450000000000e+03: one digit at offset 0, fourteen from offset 2, the exponent from
    // offset 17. As the value is read as 0.D1D2..., the exponent 3 is stored as 4.
    std::snprintf(Buf, sizeof Buf, "%.14e", std::fabs(Value));
    // d.ddddddddddddddde[+-]xx
    D.Digits[0] = Buf[0];
    std::memcpy(D.Digits + 1, Buf + 2, 14);
    D.Len = 15;
    D.Exponent = std::atoi(Buf + 17) + 1;
    TrimDecimal(D);
}

// Keeps at most Precision significant digits and at most Decimals digits
// after the decimal point, rounding half away from zero.
void RoundDecimal(TDecimal& D, int Precision, int Decimals) {
    if (D.Len == 0) return;
    // Digits kept are those before the decimal point plus the decimals. 1.005 is 1005 with
    // Exponent 1, so two decimals keep 3 digits; the next one is 5 and rounds up to 101, which
    // reads 1.01.
    const long long KeepL = std::min<long long>(Precision, (long long)D.Exponent + Decimals);
    // The first digit lies more than one place beyond the last decimal, so the value is below half
    // a unit: 0.004 to one decimal gives -2 + 1 = -1 and becomes zero.
    if (KeepL < 0) {
        D.Len = 0;
        D.Exponent = 0;
        return;
    }
    const int Keep = int(KeepL);
    if (Keep >= D.Len) return;
    // Keep can be 0 here, and then the first digit alone decides: 0.06 to one decimal keeps none,
    // rounds up and becomes 0.1 in the carry below.
    const bool Up = D.Digits[Keep] >= '5';
    D.Len = Keep;
    if (Up) {
        // The carry runs over nines, which would become zeros and are dropped by shortening Len.
        int i = Keep - 1;
        while (i >= 0 && D.Digits[i] == '9') --i;
        // Nothing but nines was kept: 9.99 to one decimal turns into the single digit 1 and
        // Exponent grows from 1 to 2, which is 10.
        if (i < 0) {
            D.Digits[0] = '1';
            D.Len = 1;
            ++D.Exponent;
        } else {
            ++D.Digits[i];
            D.Len = i + 1;
        }
    }
    TrimDecimal(D);
}

// N with at least MinDigits characters, zeros after the sign (as "%0*lld").
void AppendNumber(QString& Out, long long N, int MinDigits) {
    char Buf[24];
    int Len = 0;
    // Negated as unsigned, because the smallest long long has no positive counterpart.
    unsigned long long U = N < 0 ? 0ull - static_cast<unsigned long long>(N) : N;
    do {
        Buf[Len++] = char('0' + U % 10);
        U /= 10;
    } while (U);
    // The sign counts towards MinDigits, so -5 with 3 gives -05. Zeros turns negative when the
    // number is already long enough; the size and the loop both treat that as none.
    const int Zeros = std::min(MinDigits, 31) - (N < 0 ? 1 : 0) - Len;
    const qsizetype At = Out.size();
    Out.resize(At + (N < 0 ? 1 : 0) + std::max(Zeros, 0) + Len);
    QChar* D = Out.data() + At;
    if (N < 0) *D++ = u'-';
    for (int k = 0; k < Zeros; ++k) *D++ = u'0';
    while (Len > 0) *D++ = QLatin1Char(Buf[--Len]);
}

// The sign of a NaN is ignored.
QString NonFiniteText(double Value) {
    if (std::isnan(Value)) return u"NAN"_qs;
    return Value < 0 ? u"-INF"_qs : u"INF"_qs;
}

// General format of rounded digits: fixed for decimal exponents -5..14, else
// scientific as 1.5E20 or 1E-7.
QString GeneralText(const TDecimal& D, const TFormatSettings& FS) {
    // Zero has no sign in this form, so -0 and a negative value rounded to zero also read 0.
    if (D.Len == 0) return u"0"_qs;
    QString S;
    S.reserve(D.Len + 8);
    if (D.Negative) S += u'-';
    // Exponent is one more than the exponent written. 1e15 has Exponent 16 and reads 1E15, while
    // 0.00001 has Exponent -4 and is still written in full.
    if (D.Exponent > 15 || D.Exponent < -4) {
        S += QLatin1Char(D.Digits[0]);
        if (D.Len > 1) {
            AppendSep(S, FS.DecimalSeparator);
            for (int i = 1; i < D.Len; ++i) S += QLatin1Char(D.Digits[i]);
        }
        S += u'E';
        AppendNumber(S, D.Exponent - 1, 1);
        return S;
    }
    if (D.Exponent <= 0) {
        S += u'0';
        AppendSep(S, FS.DecimalSeparator);
        // A negative Exponent counts the zeros between the point and the first digit: 0.005 has -2
        // and gets two.
        for (int i = D.Exponent; i < 0; ++i) S += u'0';
        for (int i = 0; i < D.Len; ++i) S += QLatin1Char(D.Digits[i]);
        return S;
    }
    // Trimmed zeros of a whole number come back here: 1500 is stored as 15 with Exponent 4.
    for (int i = 0; i < D.Exponent; ++i) S += QLatin1Char(i < D.Len ? D.Digits[i] : '0');
    if (D.Len > D.Exponent) {
        AppendSep(S, FS.DecimalSeparator);
        for (int i = D.Exponent; i < D.Len; ++i) S += QLatin1Char(D.Digits[i]);
    }
    return S;
}

// ---------------------------------------------------------------------------
// Date/time format strings

struct TDTParts {
    // The defaults are day 0, Saturday 1899-12-30, at midnight. TimeToStr fills in the time alone
    // and leaves the date at these values.
    int Year = 1899, Month = 12, Day = 30, DayOfWeek = 6; // DayOfWeek 0 = Sunday
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
};

// The length is checked first, so a specifier cut off at the end of the format doesn't match.
bool StartsWithI(QStringView S, qsizetype Pos, QStringView What) {
    if (S.size() - Pos < What.size()) return false;
    return S.mid(Pos, What.size()).compare(What, Qt::CaseInsensitive) == 0;
}

// An index outside the list writes nothing, so a shortened name list in the settings does no harm.
void AppendName(QString& Out, const QStringList& Names, int Index) {
    if (Index >= 0 && Index < Names.size()) Out += Names.at(Index);
}

// Appends F to Out, token by token. Formats taken from the settings are written by calling itself
// with Level + 1; the limit on Level ends the recursion when such a format names itself, as a
// ShortDateFormat that contains ddddd would.
void AppendDTFormat(QString& Out, QStringView F, const TDTParts& P, const TFormatSettings& FS,
                    int Level) {
    if (Level >= 2) return; // formats nest one level deep (c, ddddd, dddddd, t, tt)
    char16_t LastToken = u' ';
    bool Use12Hour = false;
    const qsizetype N = F.size();
    qsizetype i = 0;
    while (i < N) {
        const QChar Starter = F[i++];
        char16_t Token = AsciiUpper(Starter.unicode());
        if (IsAsciiLetter(Token)) {
            // An m straight after an hour means minutes. Separators and quoted text don't change
            // LastToken, so hh:mm works; after the minutes LastToken is N, and a further m is the
            // month again.
            if (Token == u'M' && LastToken == u'H') Token = u'N';
            LastToken = Token;
        }
        // Consumes the rest of the run and returns its length, so a case must call it once and
        // keep the result. The comparison is case-sensitive, which makes yyYY two tokens. The cap
        // keeps the length within int.
        auto Count = [&] {
            const qsizetype Begin = i - 1;
            while (i < N && F[i] == Starter) ++i;
            return int(std::min<qsizetype>(i - Begin, 100));
        };
        switch (Token) {
        case u'Y':
            // The second modulo keeps the two digits positive for years before the common era.
            // Three or more letters give the full year.
            if (Count() <= 2)
                AppendNumber(Out, ((P.Year % 100) + 100) % 100, 2);
            else
                AppendNumber(Out, P.Year, 4);
            break;
        case u'M': {
            const int C = Count();
            if (C <= 2)
                AppendNumber(Out, P.Month, C);
            else
                AppendName(Out, C == 3 ? FS.ShortMonthNames : FS.LongMonthNames, P.Month - 1);
            break;
        }
        // One or two letters give the number, three and four a day name, five the short date
        // format, and more the long one.
        case u'D': {
            const int C = Count();
            if (C <= 2)
                AppendNumber(Out, P.Day, C);
            else if (C == 3)
                AppendName(Out, FS.ShortDayNames, P.DayOfWeek);
            else if (C == 4)
                AppendName(Out, FS.LongDayNames, P.DayOfWeek);
            else
                AppendDTFormat(Out, C == 5 ? FS.ShortDateFormat : FS.LongDateFormat, P, FS,
                               Level + 1);
            break;
        }
        case u'E': // era year: nothing for the Gregorian calendar
            Count();
            break;
        case u'H': {
            const int C = Count();
            // 12-hour clock when an am/pm specifier follows before the next h.
            bool InQuotes = false;
            // The search ends at the first unquoted a or h, whether or not it begins an am/pm
            // specifier. Use12Hour is never reset, so once a specifier has been found, later hours
            // in the format follow the 12-hour clock too.
            for (qsizetype j = i; j < N; ++j) {
                const char16_t c = F[j].unicode();
                if (c == u'\'' || c == u'"') {
                    InQuotes = !InQuotes;
                } else if (!InQuotes && (c == u'a' || c == u'A')) {
                    if (StartsWithI(F, j, u"am/pm") || StartsWithI(F, j, u"a/p") ||
                        StartsWithI(F, j, u"ampm"))
                        Use12Hour = true;
                    break;
                } else if (!InQuotes && (c == u'h' || c == u'H')) {
                    break;
                }
            }
            int H = P.Hour;
            // Midnight reads 12 and 13 reads 1; noon stays 12.
            if (Use12Hour) {
                if (H == 0)
                    H = 12;
                else if (H > 12)
                    H -= 12;
            }
            AppendNumber(Out, H, std::min(C, 2));
            break;
        }
        case u'N':
            AppendNumber(Out, P.Min, std::min(Count(), 2));
            break;
        case u'S':
            AppendNumber(Out, P.Sec, std::min(Count(), 2));
            break;
        // The letters set a minimum width: 5 ms reads 5 with z and 005 with zzz. The value isn't
        // scaled to fewer digits.
        case u'Z':
            AppendNumber(Out, P.MSec, std::min(Count(), 3));
            break;
        case u'T':
            AppendDTFormat(Out, Count() == 1 ? FS.ShortTimeFormat : FS.LongTimeFormat, P, FS,
                           Level + 1);
            break;
        // Doesn't use Count, since the specifiers are matched as whole words from At. For am/pm
        // and a/p the letters are copied from the format and keep its case: AM/PM at 13:00 copies
        // the two letters at At + 3. The form ampm takes the texts of the settings, and any other
        // a is written as it stands.
        case u'A': {
            const qsizetype At = i - 1;
            if (StartsWithI(F, At, u"am/pm")) {
                Out += F.mid(P.Hour >= 12 ? At + 3 : At, 2);
                i = At + 5;
                Use12Hour = true;
            } else if (StartsWithI(F, At, u"a/p")) {
                Out += F[P.Hour >= 12 ? At + 2 : At];
                i = At + 3;
                Use12Hour = true;
            } else if (StartsWithI(F, At, u"ampm")) {
                Out += P.Hour < 12 ? FS.TimeAMString : FS.TimePMString;
                i = At + 4;
                Use12Hour = true;
            } else {
                Out += Starter;
            }
            break;
        }
        case u'C':
            Count();
            AppendDTFormat(Out, FS.ShortDateFormat, P, FS, Level + 1);
            // At exactly midnight the time is left out and the date stands alone.
            if (P.Hour != 0 || P.Min != 0 || P.Sec != 0 || P.MSec != 0) {
                Out += u' ';
                AppendDTFormat(Out, FS.LongTimeFormat, P, FS, Level + 1);
            }
            break;
        case u'/':
            AppendSep(Out, FS.DateSeparator);
            break;
        case u':':
            AppendSep(Out, FS.TimeSeparator);
            break;
        case u'\'':
        case u'"': {
            // The other kind of quote counts as text inside, and a missing closing quote takes
            // everything up to the end of the format.
            const qsizetype Begin = i;
            while (i < N && F[i] != Starter) ++i;
            Out += F.mid(Begin, i - Begin);
            if (i < N) ++i;
            break;
        }
        default:
            Out += Starter;
        }
    }
}

// ---------------------------------------------------------------------------
// Number format strings

struct TNumSection {
    // Begin and End delimit a half-open range of the format; FindSections sets them and
    // ScanSection fills in the rest. "#,##0.00" gives DigitCount 6, DecimalIndex 4, IntZeros 1,
    // FracZeros 2 and Thousands.
    qsizetype Begin = 0, End = 0;
    int DigitCount = 0;   // placeholders 0 and #
    int DecimalIndex = 0; // placeholders before the decimal point
    int IntZeros = 0;     // integer digits always written
    int FracZeros = 0;    // fraction digits always written
    bool Thousands = false;
    bool Scientific = false;
};

// i must stand on the opening quote. Returns the position after the closing one, or End when the
// quote isn't closed.
qsizetype SkipQuoted(QStringView F, qsizetype i, qsizetype End) {
    const QChar Q = F[i++];
    while (i < End && F[i] != Q) ++i;
    return i < End ? i + 1 : i;
}

// Splits the format into at most three sections separated by ";".
int FindSections(QStringView F, TNumSection* S) {
    // S needs room for three entries. A format without a semicolon, even an empty one, gives one
    // section; text after a third semicolon belongs to none. "0;;" gives three, of which the last
    // two are empty, and FormatFloat passes over those.
    int Count = 0;
    qsizetype Begin = 0, i = 0;
    const qsizetype N = F.size();
    while (i < N && Count < 3) {
        const QChar c = F[i];
        if (c == u'"' || c == u'\'') {
            i = SkipQuoted(F, i, N);
        } else if (c == u';') {
            S[Count].Begin = Begin;
            S[Count++].End = i;
            Begin = ++i;
        } else {
            ++i;
        }
    }
    if (Count < 3) {
        S[Count].Begin = Begin;
        S[Count++].End = N;
    }
    return Count;
}

void ScanSection(QStringView F, TNumSection& S) {
    // FirstZero is the index of the first 0 placeholder, LastZero the count of placeholders up to
    // and including the last one. The digits between them are forced even where the format has #,
    // so "#0#" always writes two digits.
    int FirstZero = -1, LastZero = 0;
    int DecimalIndex = -1;
    S.DigitCount = 0;
    S.Thousands = S.Scientific = false;
    qsizetype i = S.Begin;
    while (i < S.End) {
        const char16_t c = F[i].unicode();
        switch (c) {
        case u',':
            // A comma counts anywhere before the decimal point, not just between placeholders; its
            // place in the format doesn't matter.
            if (DecimalIndex < 0) S.Thousands = true;
            ++i;
            break;
        case u'.':
            // The first point decides; later ones are skipped here and when writing.
            if (DecimalIndex < 0) DecimalIndex = S.DigitCount;
            ++i;
            break;
        case u'"':
        case u'\'':
            i = SkipQuoted(F, i, S.End);
            break;
        case u'e':
        case u'E':
            ++i;
            // An e without a sign is plain text. Zeros of the exponent are skipped here so that
            // they don't count as placeholders of the number.
            if (i < S.End && (F[i] == u'+' || F[i] == u'-')) {
                S.Scientific = true;
                ++i;
                while (i < S.End && F[i] == u'0') ++i;
            }
            break;
        case u'#':
            ++S.DigitCount;
            ++i;
            break;
        case u'0':
            if (FirstZero < 0) FirstZero = S.DigitCount;
            LastZero = ++S.DigitCount;
            ++i;
            break;
        default:
            ++i;
        }
    }
    // Without a decimal point, all the placeholders belong to the integer part.
    S.DecimalIndex = DecimalIndex < 0 ? S.DigitCount : DecimalIndex;
    S.IntZeros = FirstZero < 0 ? 0 : std::max(0, S.DecimalIndex - FirstZero);
    S.FracZeros = std::max(0, LastZero - S.DecimalIndex);
}

// Writes the digits D through section S, which ScanSection must have filled and for whose decimals
// D must be rounded already. 1234.5 with "#,##0.00" has Natural 4, FracAvail 1 and FracLen 2, and
// comes out as 1,234.50.
void ApplyNumFormat(QString& Out, QStringView F, const TNumSection& S, const TDecimal& D,
                    bool Minus, const TFormatSettings& FS) {
    // The sign goes before the whole section, literal text at its start included.
    if (Minus) Out += u'-';
    // Integer digits: Natural significant positions, padded on the left to IntZeros.
    int Natural, FracAvail, FracStart, Exp10 = 0;
    if (S.Scientific) {
        // The digits before the point are fixed by the format, and the exponent makes up for them.
        // 1234.5 with "0.00E+00" was rounded to 123 with Exponent 4; one integer digit leaves
        // Exp10 = 3, so it reads 1.23E+03.
        Natural = D.Len > 0 ? S.DecimalIndex : 0;
        FracStart = S.DecimalIndex;
        FracAvail = std::max(0, D.Len - S.DecimalIndex);
        Exp10 = D.Len > 0 ? D.Exponent - S.DecimalIndex : 0;
    } else {
        Natural = D.Len > 0 ? std::max(D.Exponent, 0) : 0;
        FracStart = D.Exponent;
        FracAvail = D.Len > 0 ? std::max(0, D.Len - D.Exponent) : 0;
    }
    const int IntLen = std::max(Natural, S.IntZeros);
    const int FracLen = std::max(FracAvail, S.FracZeros);
    auto IntDigit = [&](int k) {
        // j is negative for padding zeros on the left and passes Len for zeros that were trimmed
        // on the right.
        const int j = k - (IntLen - Natural);
        return QLatin1Char(j >= 0 && j < D.Len ? D.Digits[j] : '0');
    };
    auto FracDigit = [&](int m) {
        // p is negative for the zeros after the point of a small number: 0.005 has FracStart -2,
        // so its digit appears at m = 2.
        const int p = FracStart + m;
        return QLatin1Char(p >= 0 && p < D.Len ? D.Digits[p] : '0');
    };
    auto PutInt = [&](int k) {
        Out += IntDigit(k);
        const int Rest = IntLen - 1 - k;
        // Groups are counted from the right over IntLen, so padding zeros are grouped like other
        // digits.
        if (S.Thousands && Rest > 0 && Rest % 3 == 0) AppendSep(Out, FS.ThousandSeparator);
    };

    int Ph = 0; // placeholders seen
    qsizetype i = S.Begin;
    while (i < S.End) {
        const QChar c = F[i];
        switch (c.unicode()) {
        case u'0':
        case u'#': {
            // 1234 with the format "0" has three digits more than placeholders. They go out here,
            // before the last one takes the placeholder. This also serves ".00", which has no
            // integer placeholder at all.
            if (Ph == 0) {
                // Integer digits beyond the placeholders go at the first one.
                for (int k = 0; k < IntLen - S.DecimalIndex; ++k) PutInt(k);
            }
            if (Ph < S.DecimalIndex) {
                // k is negative where the number has fewer digits than the format has
                // placeholders: 5 with "#,##0" writes nothing until the fourth placeholder.
                const int k = Ph + (IntLen - S.DecimalIndex);
                if (k >= 0) PutInt(k);
            } else {
                const int m = Ph - S.DecimalIndex;
                if (m < FracLen) {
                    // The separator comes with the first fraction digit, not with the point in the
                    // format, so 5 with "0.##" reads 5 and leaves no bare separator.
                    if (m == 0) AppendSep(Out, FS.DecimalSeparator);
                    Out += FracDigit(m);
                }
            }
            ++Ph;
            ++i;
            break;
        }
        case u'.':
        case u',':
            ++i;
            break;
        case u'"':
        case u'\'': {
            qsizetype j = i + 1;
            while (j < S.End && F[j] != c) ++j;
            Out += F.mid(i + 1, j - i - 1);
            i = j < S.End ? j + 1 : j;
            break;
        }
        case u'e':
        case u'E':
            ++i;
            if (i < S.End && (F[i] == u'+' || F[i] == u'-')) {
                const bool Plus = F[i] == u'+';
                ++i;
                int Zeros = 0;
                while (i < S.End && F[i] == u'0') {
                    ++i;
                    if (Zeros < 4) ++Zeros;
                }
                Out += c;
                // With e- a sign appears for negative exponents alone; e+ shows both. The zeros
                // set the minimum width of the exponent, up to four.
                if (Exp10 < 0)
                    Out += u'-';
                else if (Plus)
                    Out += u'+';
                AppendNumber(Out, std::abs(Exp10), std::max(Zeros, 1));
            } else {
                Out += c;
            }
            break;
        default:
            Out += c;
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------
// Regional settings

bool IsQuote(QChar c) {
    return c == u'\'' || c == u'"';
}

// The separator of a Qt date or time format: its first character that is no
// letter, quote, blank or formatting mark; a blank when there is nothing else.
QChar FindSeparator(const QString& Format, QChar Default) {
    QChar Blank;
    for (QChar c : Format) {
        if (c.isLetter() || IsQuote(c) || c.category() == QChar::Other_Format) continue;
        if (c.isSpace()) {
            // The first blank is remembered but not taken yet, since a later mark wins over it:
            // "yyyy MM dd" gives the blank, "d MMM, yyyy" the comma.
            if (Blank.isNull()) Blank = c;
            continue;
        }
        return c;
    }
    return Blank.isNull() ? Default : Blank;
}

// Appends Text so that AppendDTFormat writes it unchanged. Text with a letter, a separator
// placeholder or a quote is put in whichever quotes it doesn't contain itself. If it holds both
// kinds, its characters go one by one; a single character can't contain both, so that recursion
// ends at once.
void AppendLiteral(QString& Out, QStringView Text) {
    bool Special = false;
    for (QChar c : Text)
        if (IsAsciiLetter(c.unicode()) || c == u'/' || c == u':' || IsQuote(c)) Special = true;
    if (!Special) {
        Out += Text;
    } else if (!Text.contains(u'"')) {
        Out += u'"' + Text.toString() + u'"';
    } else if (!Text.contains(u'\'')) {
        Out += u'\'' + Text.toString() + u'\'';
    } else {
        for (QChar c : Text) AppendLiteral(Out, QStringView(&c, 1));
    }
}

// Qt date/time format to the framework's syntax. Sep (the regional separator)
// becomes the placeholder SepPlaceholder; time zones are dropped.
QString ConvertQtFormat(const QString& Q, QChar Sep, QChar SepPlaceholder) {
    QString Out;
    const qsizetype N = Q.size();
    qsizetype i = 0;
    bool DroppedZone = false;
    while (i < N) {
        const QChar c = Q[i];
        // j starts at the end of the run of equal characters. Cases that read their input
        // differently set it again, and the loop goes on from wherever j ends.
        qsizetype j = i + 1;
        while (j < N && Q[j] == c) ++j;
        const int Run = int(j - i);
        switch (c.unicode()) {
        case u'd':
            // Capped at four, because five or more letters would mean a whole date format on the
            // other side.
            Out += QString(std::min(Run, 4), u'd');
            break;
        case u'M':
            Out += QString(std::min(Run, 4), u'm');
            break;
        case u'y':
            Out += Run == 2 ? u"yy"_qs : u"yyyy"_qs;
            break;
        case u'h':
        case u'H':
            // Both hour letters become h, as the 12-hour clock is chosen by the ampm specifier.
            // Minutes become n, which can't be mistaken for months.
            Out += QString(std::min(Run, 2), u'h');
            break;
        case u'm':
            Out += QString(std::min(Run, 2), u'n');
            break;
        case u's':
            Out += QString(std::min(Run, 2), u's');
            break;
        case u'z':
            Out += Run >= 3 ? u"zzz"_qs : u"z"_qs;
            break;
        case u'A':
        case u'a':
            // An am/pm mark is one letter with an optional p, so the run length found above
            // doesn't apply.
            j = i + 1;
            if (j < N && (Q[j] == u'P' || Q[j] == u'p')) ++j;
            Out += u"ampm"_qs;
            break;
        // Blanks on both sides go with the zone; otherwise removing it would leave a gap in the
        // middle or at the end.
        case u't':
            while (!Out.isEmpty() && Out.back().isSpace()) Out.chop(1);
            while (j < N && Q[j].isSpace()) ++j;
            DroppedZone = true;
            break;
        case u'\'': {
            if (Run >= 2 && Run % 2 == 0) { // '' is a quote character
                for (int k = 0; k < Run / 2; ++k) AppendLiteral(Out, u"'");
                break;
            }
            QString Text;
            // Reads up to the closing quote, with a doubled quote inside standing for one. Text
            // that isn't closed runs to the end.
            j = i + 1;
            while (j < N) {
                if (Q[j] == u'\'') {
                    if (j + 1 < N && Q[j + 1] == u'\'') {
                        Text += u'\'';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                Text += Q[j++];
            }
            AppendLiteral(Out, Text);
            break;
        }
        default:
            // Taken one character at a time, so that each can be compared with the separator.
            // Writing the placeholder keeps the format in step with a separator that is changed
            // later in the settings.
            j = i + 1;
            if (!Sep.isNull() && c == Sep)
                Out += SepPlaceholder;
            else
                AppendLiteral(Out, QStringView(&c, 1));
        }
        i = j;
    }
    if (DroppedZone) {
        // A zone in parentheses leaves them empty: "HH:mm:ss (t)" has become "hh:nn:ss ()" and
        // ends as "hh:nn:ss".
        Out.replace(u"()"_qs, QString());
        Out = Out.trimmed();
    }
    return Out;
}

// Canonical shape of a currency text: $ for the symbol, 1 for the number,
// - for a minus sign, a blank for any space; formatting marks dropped.
QString CurrencyShape(const QString& Text, const QString& Symbol) {
    // The symbol is replaced first, so that spaces, minus signs or digits in it don't count as
    // part of the shape. A run of digits shrinks to one 1, which suits amounts without decimals,
    // as the callers ask for.
    QString S = Text;
    if (!Symbol.isEmpty()) S.replace(Symbol, u"$"_qs);
    QString Out;
    for (QChar c : S) {
        if (c.category() == QChar::Other_Format) continue;
        if (c.isDigit()) {
            if (!Out.endsWith(u'1')) Out += u'1';
        } else if (c == u'-' || c == QChar(0x2212)) {
            Out += u'-';
        } else if (c.isSpace()) {
            Out += u' ';
        } else {
            Out += c;
        }
    }
    return Out;
}

} // namespace

// ---------------------------------------------------------------------------

TFormatSettings::TFormatSettings()
    : ShortMonthNames(EnglishShortMonths()), LongMonthNames(EnglishLongMonths()),
      ShortDayNames(EnglishShortDays()), LongDayNames(EnglishLongDays()) {}

// A thread's first call builds its settings from the system locale; changes made on another thread
// aren't taken over. The reference belongs to the calling thread and ends with it.
TFormatSettings& FormatSettings() {
    // One per thread: a run replaces them for its own thread only, so runs on
    // two threads each format with their own settings.
    thread_local TFormatSettings FS = RegionalSettings();
    return FS;
}

TFormatSettings LocaleFormatSettings(const QLocale& L) {
    TFormatSettings FS;
    // The C locale keeps the defaults the constructor set, English names included.
    if (L.language() == QLocale::C) return FS;

    const QString Dec = L.decimalPoint();
    FS.DecimalSeparator = Dec.isEmpty() ? QChar(u'.') : Dec.at(0);
    const QString Group = L.groupSeparator();
    FS.ThousandSeparator = Group.isEmpty() ? QChar(0) : Group.at(0);
    FS.CurrencyString = L.currencySymbol();

    const QString QShortDate = L.dateFormat(QLocale::ShortFormat);
    const QString QShortTime = L.timeFormat(QLocale::ShortFormat);
    // Both separators must be known before the formats are converted. The long formats use the
    // separator found in the short ones, so a different mark in them stays as literal text.
    FS.DateSeparator = FindSeparator(QShortDate, u'/');
    FS.TimeSeparator = FindSeparator(QShortTime, u':');
    FS.ShortDateFormat = ConvertQtFormat(QShortDate, FS.DateSeparator, u'/');
    FS.LongDateFormat = ConvertQtFormat(L.dateFormat(QLocale::LongFormat), FS.DateSeparator, u'/');
    FS.ShortTimeFormat = ConvertQtFormat(QShortTime, FS.TimeSeparator, u':');
    FS.LongTimeFormat = ConvertQtFormat(L.timeFormat(QLocale::LongFormat), FS.TimeSeparator, u':');
    FS.TimeAMString = L.amText();
    FS.TimePMString = L.pmText();

    for (int m = 1; m <= 12; ++m) {
        // The lists are implicitly shared with the static English ones; writing an entry detaches
        // this copy and leaves those as they are.
        FS.ShortMonthNames[m - 1] = L.monthName(m, QLocale::ShortFormat);
        FS.LongMonthNames[m - 1] = L.monthName(m, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        const int QtDay = d == 0 ? 7 : d; // Qt counts from Monday = 1
        FS.ShortDayNames[d] = L.dayName(QtDay, QLocale::ShortFormat);
        FS.LongDayNames[d] = L.dayName(QtDay, QLocale::LongFormat);
    }

    if (!FS.CurrencyString.isEmpty()) {
        // The position in these lists is the value stored in CurrencyFormat and NegCurrFormat, so
        // their order must stay. An amount such as "-1 €" has the shape "-1 $" and gives 8.
        static const QStringList PosShapes{u"$1"_qs, u"1$"_qs, u"$ 1"_qs, u"1 $"_qs};
        static const QStringList NegShapes{u"($1)"_qs, u"-$1"_qs,  u"$-1"_qs,   u"$1-"_qs,
                                           u"(1$)"_qs, u"-1$"_qs,  u"1-$"_qs,   u"1$-"_qs,
                                           u"-1 $"_qs, u"-$ 1"_qs, u"1 $-"_qs,  u"$ 1-"_qs,
                                           u"$ -1"_qs, u"1- $"_qs, u"($ 1)"_qs, u"(1 $)"_qs};
        const QString Sym = FS.CurrencyString;
        const qsizetype Pos =
            PosShapes.indexOf(CurrencyShape(L.toCurrencyString(1.0, Sym, 0), Sym));
        if (Pos >= 0) FS.CurrencyFormat = int(Pos);
        // Negative form for each positive one when the locale's own isn't in the list: the same
        // layout with a leading minus, such as 9 (-$ 1) for 2 ($ 1). CurrencyFormat has to be 0 to
        // 3 to index it.
        static const int NegForPos[4] = {1, 5, 9, 8};
        const qsizetype Neg =
            NegShapes.indexOf(CurrencyShape(L.toCurrencyString(-1.0, Sym, 0), Sym));
        FS.NegCurrFormat = Neg >= 0 ? int(Neg) : NegForPos[FS.CurrencyFormat];
        // Decimals: digits after the decimal point of the locale's own amount.
        const QString One = L.toCurrencyString(1.0, Sym);
        const qsizetype P = One.lastIndexOf(FS.DecimalSeparator);
        // Stays 0 when the amount has no decimal separator, as with currencies that have no minor
        // unit.
        int Decimals = 0;
        if (P >= 0)
            for (qsizetype k = P + 1; k < One.size() && One[k].isDigit(); ++k) ++Decimals;
        FS.CurrencyDecimals = Decimals;
    }
    return FS;
}

TFormatSettings RegionalSettings() {
    return LocaleFormatSettings(QLocale::system());
}

// Replaces the settings of the calling thread and discards changes made to them before.
void LoadRegionalFormatSettings() {
    FormatSettings() = RegionalSettings();
}

// ---------------------------------------------------------------------------
// Date/time values. Days count from 1899-12-30; a negative value keeps the
// day in its integer part and the time of day as the magnitude of its
// fraction (-1.25 is 1899-12-29 06:00).

double DateToDouble(const QDate& d) {
    // An invalid date gives 0, the same value as 1899-12-30, so callers who must tell them apart
    // have to check first.
    return d.isValid() ? double(d.toJulianDay() - BaseJulianDay) : 0.0;
}

double TimeToDouble(const QTime& t) {
    return t.isValid() ? double(t.msecsSinceStartOfDay()) / double(MSecsPerDay) : 0.0;
}

double DateTimeToDouble(const QDateTime& dt) {
    const QDate D = dt.date();
    if (!D.isValid()) return 0.0;
    const double Day = DateToDouble(D);
    const double Time = TimeToDouble(dt.time());
    // The time is added away from zero, which keeps the day readable by truncation in
    // DoubleToDateTime.
    return Day < 0 ? Day - Time : Day + Time;
}

QDateTime DoubleToDateTime(double d) {
    // The limit also keeps the casts to integer days in range. Anything beyond it gives an invalid
    // QDateTime, which FormatDateTime writes as empty text.
    if (!std::isfinite(d) || std::fabs(d) > 1e8) return QDateTime();
    // Values between -1 and 0 truncate to day 0, so -0.25 and 0.25 are both 06:00 on 1899-12-30.
    const double Day = std::trunc(d);
    qint64 MSecs = std::llround(std::fabs(d - Day) * double(MSecsPerDay));
    QDate Date = QDate::fromJulianDay(BaseJulianDay + qint64(Day));
    // Rounding can reach a full day: 0.9999999999 is 86399999.99 ms, rounds to 86400000 and
    // becomes midnight of the next day. That holds for negative values too, since the time of day
    // runs forward in both.
    if (MSecs >= MSecsPerDay) {
        MSecs -= MSecsPerDay;
        Date = Date.addDays(1);
    }
    return QDateTime(Date, QTime::fromMSecsSinceStartOfDay(int(MSecs)));
}

namespace {

TDTParts DateParts(const QDate& D) {
    TDTParts P;
    D.getDate(&P.Year, &P.Month, &P.Day); // one calendar conversion for the three
    // Qt's Sunday is 7 and becomes 0; the other days keep their numbers. D must be valid.
    P.DayOfWeek = D.dayOfWeek() % 7;
    return P;
}

void SetTimeParts(TDTParts& P, const QTime& T) {
    // An invalid time leaves the parts as they are, which is midnight for fresh ones.
    if (!T.isValid()) return;
    P.Hour = T.hour();
    P.Min = T.minute();
    P.Sec = T.second();
    P.MSec = T.msec();
}

QString FormatParts(QStringView Format, const TDTParts& P, const TFormatSettings& FS) {
    QString Out;
    Out.reserve(Format.size() + 16);
    // An empty format stands for c: the short date, then the long time unless it is midnight.
    AppendDTFormat(Out, Format.isEmpty() ? QStringView(u"c") : Format, P, FS, 0);
    return Out;
}

} // namespace

QString FormatDateTime(const QString& Format, const QDateTime& DT, const TFormatSettings& FS) {
    const QDate D = DT.date();
    if (!D.isValid()) return QString();
    TDTParts P = DateParts(D);
    SetTimeParts(P, DT.time());
    return FormatParts(Format, P, FS);
}

// Numbers are taken with 15 significant digits and then rounded half away
// from zero on those decimal digits, so 1.005 with "0.00" gives 1.01 and
// 2.675 gives 2.68, as the value reads, not as its binary form would round.
QString FormatFloat(const QString& Format, double Value, const TFormatSettings& FS) {
    if (Format.isEmpty() || !std::isfinite(Value)) return FloatToStr(Value, FS);
    const QStringView F(Format);
    TNumSection S[3];
    const int Count = FindSections(F, S);
    auto Usable = [&](int k) { return k < Count && S[k].End > S[k].Begin; };

    TDecimal Exact;
    ToDecimal(Value, Exact);
    // Sections are for positive, negative and zero values in that order. A missing or empty one
    // falls back to the first.
    int Sec = Exact.Len == 0 ? 2 : (Value < 0 ? 1 : 0);
    if (Sec > 0 && !Usable(Sec)) Sec = 0;

    TDecimal D;
    // Starts from Exact again, because the zero section may ask for other decimals and rounding a
    // rounded number can give a different result. The scientific form limits significant digits
    // alone; its number of decimals is set too large to matter.
    auto Prepare = [&](int k) {
        ScanSection(F, S[k]);
        D = Exact;
        if (S[k].Scientific)
            RoundDecimal(D, std::clamp(S[k].DigitCount, 1, 15), 1 << 20);
        else
            RoundDecimal(D, 15, S[k].DigitCount - S[k].DecimalIndex);
    };
    Prepare(Sec);
    // With "0.00;-0.00;none", 0.001 has no digits left after rounding and is written by the third
    // section, as an exact zero would be.
    if (D.Len == 0 && Sec != 2 && Usable(2)) { // rounds to zero: the zero section
        Sec = 2;
        Prepare(Sec);
    }
    QString Out;
    Out.reserve(Format.size() + 24);
    // A negative section brings its own sign, so the minus is added just for the first one: -2.5
    // reads (2.50) with "0.00;(0.00)". A value that rounds to zero gets no minus.
    ApplyNumFormat(Out, F, S[Sec], D, Sec == 0 && D.Negative && D.Len > 0, FS);
    return Out;
}

// Fifteen digits hide the usual binary noise: the sum of 0.1 and 0.2 reads 0.3.
QString FloatToStr(double Value, const TFormatSettings& FS) {
    if (!std::isfinite(Value)) return NonFiniteText(Value);
    TDecimal D;
    ToDecimal(Value, D);
    return GeneralText(D, FS);
}

QString CurrToStr(double Value, const TFormatSettings& FS) {
    if (!std::isfinite(Value)) return NonFiniteText(Value);
    TDecimal D;
    ToDecimal(Value, D);
    // Four decimals at most, with trailing zeros dropped: 1.23456 reads 1.2346 and 2.5 stays 2.5.
    RoundDecimal(D, 15, 4);
    return GeneralText(D, FS);
}

QString DateToStr(const QDate& D, const TFormatSettings& FS) {
    if (!D.isValid()) return QString();
    return FormatParts(u"ddddd", DateParts(D), FS);
}

// Appends to Out where DateToStr would build a string of its own; an invalid date adds nothing.
void AppendDateText(QString& Out, const QDate& D, const TFormatSettings& FS) {
    if (D.isValid()) AppendDTFormat(Out, u"ddddd", DateParts(D), FS, 0);
}

QString TimeToStr(const QTime& T, const TFormatSettings& FS) {
    if (!T.isValid()) return QString();
    TDTParts P;
    SetTimeParts(P, T);
    return FormatParts(u"tt", P, FS);
}

QString DateTimeToStr(const QDateTime& DT, const TFormatSettings& FS) {
    return FormatDateTime(QString(), DT, FS);
}

// Reads a number with the settings' decimal separator, blanks and tabs around it allowed. The
// whole text has to be a number, and Value is left alone when the answer is False.
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& FS) {
    qsizetype b = 0, e = S.size();
    auto Blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (b < e && Blank(S[b])) ++b;
    while (e > b && Blank(S[e - 1])) --e;
    // Holds the number in the form from_chars reads: ASCII digits, a point, and no leading plus,
    // which it doesn't accept.
    QVarLengthArray<char, 64> Buf;
    qsizetype i = b;
    bool Negative = false;
    if (i < e && (S[i] == u'+' || S[i] == u'-')) Negative = S[i++] == u'-';
    if (Negative) Buf.append('-');
    int Digits = 0, Magnitude = 0; // Magnitude: decimal position of the first non-zero digit
    bool NonZero = false, Point = false;
    for (; i < e; ++i) {
        const QChar c = S[i];
        if (c >= u'0' && c <= u'9') {
            ++Digits;
            // NonZero is set before the two counts, so the value is 0.d... times ten to Magnitude:
            // 123 gives 3, and 0.05 gives -1, as just the zero after the point is counted.
            if (c != u'0' && !NonZero) NonZero = true;
            if (!NonZero && Point) --Magnitude;
            if (NonZero && !Point) ++Magnitude;
            Buf.append(char(c.unicode()));
        } else if (!Point && FS.DecimalSeparator.unicode() != 0 && c == FS.DecimalSeparator) {
            Point = true;
            Buf.append('.');
        } else {
            // Anything else ends the digits. Unless an exponent follows, the check after it
            // refuses the text, and that includes thousand separators.
            break;
        }
    }
    if (Digits == 0) return false;
    long long Exp = 0;
    if (i < e && (S[i] == u'e' || S[i] == u'E')) {
        Buf.append('e');
        ++i;
        bool ExpNeg = false;
        if (i < e && (S[i] == u'+' || S[i] == u'-')) {
            ExpNeg = S[i] == u'-';
            Buf.append(char(S[i++].unicode()));
        }
        int ExpDigits = 0;
        for (; i < e && S[i] >= u'0' && S[i] <= u'9'; ++i, ++ExpDigits) {
            Buf.append(char(S[i].unicode()));
            // Stops growing once past 100000, far outside a double's range, so a long exponent
            // can't overflow.
            if (Exp < 100000) Exp = Exp * 10 + (S[i].unicode() - u'0');
        }
        if (ExpDigits == 0) return false;
        if (ExpNeg) Exp = -Exp;
    }
    if (i != e) return false;
    double V = 0;
    const auto R = std::from_chars(Buf.data(), Buf.data() + Buf.size(), V);
    if (R.ptr != Buf.data() + Buf.size()) return false;
    if (R.ec == std::errc::result_out_of_range) {
        // from_chars reports the same error for both ends of the range, and the position of the
        // first digit tells them apart: 1e-400 gives 1 - 400 and becomes zero, 1e400 gives 401 and
        // is refused.
        if (!NonZero || Magnitude + Exp < 0)
            V = Negative ? -0.0 : 0.0; // too small: zero
        else
            return false; // too large
    } else if (R.ec != std::errc()) {
        return false;
    }
    Value = V;
    return true;
}

// ---------------------------------------------------------------------------
// Variants

namespace {

// Bool is in neither integer list, so VarToStr writes it as a word and VarEquals doesn't treat
// True as equal to 1.
bool IsSignedInt(int Id) {
    switch (Id) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::Char:
        return true;
    default:
        return false;
    }
}

bool IsUnsignedInt(int Id) {
    switch (Id) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsInt(int Id) {
    return IsSignedInt(Id) || IsUnsignedInt(Id);
}
bool IsFloat(int Id) {
    return Id == QMetaType::Double || Id == QMetaType::Float;
}
bool IsNumber(int Id) {
    return IsInt(Id) || IsFloat(Id);
}
bool IsText(int Id) {
    return Id == QMetaType::QString || Id == QMetaType::QByteArray;
}

bool IntEquals(const QVariant& a, const QVariant& b) {
    const int Ia = a.metaType().id(), Ib = b.metaType().id();
    if (IsUnsignedInt(Ia) && IsUnsignedInt(Ib)) return a.toULongLong() == b.toULongLong();
    if (IsSignedInt(Ia) && IsSignedInt(Ib)) return a.toLongLong() == b.toLongLong();
    // One side is signed, the other unsigned. A negative value has to be ruled out before the
    // cast, which would turn -1 into the largest unsigned number.
    const QVariant& U = IsUnsignedInt(Ia) ? a : b;
    const QVariant& Sg = IsUnsignedInt(Ia) ? b : a;
    const qlonglong Sv = Sg.toLongLong();
    return Sv >= 0 && qulonglong(Sv) == U.toULongLong();
}

} // namespace

QVariant VarNull() {
    static const QVariant Null = QVariant::fromValue(nullptr);
    return Null;
}

bool VarIsNull(const QVariant& v) {
    // Tests the type VarNull gives, not QVariant::isNull, so an empty variant or a typed one
    // without a value isn't Null here.
    return v.metaType().id() == QMetaType::Nullptr;
}

QString VarToStr(const QVariant& v) {
    if (VarIsEmptyOrNull(v)) return QString();
    const int Id = v.metaType().id();
    if (Id == QMetaType::Bool) return v.toBool() ? u"True"_qs : u"False"_qs;
    if (IsSignedInt(Id)) return QString::number(v.toLongLong());
    if (IsUnsignedInt(Id)) return QString::number(v.toULongLong());
    if (IsFloat(Id)) return FloatToStr(v.toDouble());
    switch (Id) {
    case QMetaType::QDate:
        return DateToStr(v.toDate());
    case QMetaType::QTime:
        return TimeToStr(v.toTime());
    case QMetaType::QDateTime:
        return DateTimeToStr(v.toDateTime());
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to one character, so no byte is lost or refused, whatever
        // encoding the bytes are in.
        return QString::fromLatin1(v.toByteArray());
    case QMetaType::QString:
        return v.toString();
    default:
        return v.toString();
    }
}

bool VarEquals(const QVariant& a, const QVariant& b) {
    const bool Ea = VarIsEmpty(a), Eb = VarIsEmpty(b);
    const bool Na = VarIsNull(a), Nb = VarIsNull(b);
    // Empty and Null each equal just their own kind, not each other and not an empty text.
    if (Ea || Eb || Na || Nb) return (Ea && Eb) || (Na && Nb);
    const int Ia = a.metaType().id(), Ib = b.metaType().id();
    // Integers are compared before the general number case, since doubles can't tell neighbours
    // above 2^53 apart.
    if (IsInt(Ia) && IsInt(Ib)) return IntEquals(a, b);
    if (IsNumber(Ia) && IsNumber(Ib)) return a.toDouble() == b.toDouble();
    // A number and a text holding a number compare as numbers.
    if ((IsNumber(Ia) && IsText(Ib)) || (IsText(Ia) && IsNumber(Ib))) {
        const QVariant& Num = IsNumber(Ia) ? a : b;
        double V;
        // Text that isn't a number goes on to the comparisons below, where the number is compared
        // as text.
        if (TryStrToFloat(VarToStr(IsNumber(Ia) ? b : a), V)) return Num.toDouble() == V;
    }
    if (a.metaType() == b.metaType() && a.metaType().isEqualityComparable()) return a == b;
    return VarToStr(a) == VarToStr(b);
}

// ---------------------------------------------------------------------------

QString GetTempDir() {
    QString Dir = QDir::tempPath();
    // The result always ends with a slash, so a file name can be appended directly.
    if (!Dir.endsWith(u'/')) Dir += u'/';
    return Dir;
}

QString GetLoggedUserName() {
    for (const char* Name : {"USER", "LOGNAME"}) {
        const QString V = qEnvironmentVariable(Name);
        if (!V.isEmpty()) return V;
    }
    long Size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit; 1024 bytes are used then.
    QVarLengthArray<char, 1024> Buf(Size > 0 ? qsizetype(Size) : 1024);
    passwd Pw;
    passwd* Result = nullptr;
    // A user without an entry is no error but leaves Result null. The name points into Buf and is
    // converted before that goes away.
    if (getpwuid_r(geteuid(), &Pw, Buf.data(), size_t(Buf.size()), &Result) == 0 && Result &&
        Result->pw_name)
        return QString::fromLocal8Bit(Result->pw_name);
    return QString();
}

// Replaces the text of Out in place, so a caller can reuse one string for many values. The
// smallest qint64 takes 20 characters, which fit the buffer.
void FormatIntegerInto(qint64 Value, QString& Out) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, Value);
    const qsizetype n = r.ptr - buf;
    Out.resize(n);
    QChar* d = Out.data();
    for (qsizetype i = 0; i < n; ++i) d[i] = QLatin1Char(buf[i]);
}

namespace {

// 15 significant digits of a (1e-4 <= a < 1e15, not whole), rounded half to
// even as the general format writes them, into buf; returns the length, or 0
// where the exact conversion has to do it.
int FifteenDigits(double a, char* buf) {
#ifndef __SIZEOF_INT128__
    return 0;
#else
    static constexpr quint64 kPow10[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};
    // The whole part must lie from kLow up to, not including, kHigh to have exactly 15 digits.
    constexpr quint64 kLow = 100000000000000ull, kHigh = 1000000000000000ull;
    quint64 bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int be = int((bits >> 52) & 0x7FF);
    // Zero, subnormal numbers, infinities and NaN have no implicit leading bit, which the next
    // step adds.
    if (be == 0 || be == 0x7FF) return 0;
    const quint64 mant = (bits & ((quint64(1) << 52) - 1)) | (quint64(1) << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits. A shift below 1 would leave no
    // fraction to split off.
    const int shift = 1075 - be; // a = mant / 2^shift
    if (shift < 1 || shift > 100) return 0;
    // The decimal exponent, exact or one too small.
    int e = int(std::floor((be - 1023) * 0.30102999566398120));
    quint64 m = 0;
    for (int tries = 0;; ++tries) {
        // Scales a to 15 whole digits. 0.1 is estimated with e = -2, so k = 16 gives 10^15, one
        // digit too many; e becomes -1 and k = 15 gives 10^14. The product stays below 2^117,
        // since mant is below 2^53 and the largest power below 2^64.
        const int k = 14 - e;
        if (k < 0 || k > 19 || tries > 2) return 0;
        // a * 10^k exactly, as a whole part and the rest.
        const unsigned __int128 p = static_cast<unsigned __int128>(mant) * kPow10[k];
        const unsigned __int128 whole = p >> shift;
        if (whole < kLow) {
            --e;
            continue;
        }
        if (whole >= kHigh) {
            ++e;
            continue;
        }
        const unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
        const unsigned __int128 rest = p & (one - 1), half = one >> 1;
        m = quint64(whole);
        if (rest > half || (rest == half && (m & 1))) ++m;
        // Rounding up fifteen nines gives a sixteenth digit; the number becomes 1 followed by
        // zeros, one decimal exponent higher.
        if (m == kHigh) {
            m = kLow;
            ++e;
        }
        break;
    }
    if (e < -4 || e > 14) return 0; // the general format needs an exponent
    char digits[15];
    for (int i = 14; i >= 0; --i) {
        digits[i] = char('0' + m % 10);
        m /= 10;
    }
    int n = 0;
    // e is the decimal exponent of the first digit, so e + 1 digits stand before the point. The
    // point is written even when no digit follows it: it stops the removal of zeros below from
    // eating into the whole part, and is then dropped itself.
    if (e >= 0) {
        for (int i = 0; i <= e; ++i) buf[n++] = digits[i];
        buf[n++] = '.';
        for (int i = e + 1; i < 15; ++i) buf[n++] = digits[i];
    } else {
        buf[n++] = '0';
        buf[n++] = '.';
        for (int i = 0; i < -e - 1; ++i) buf[n++] = '0';
        for (int i = 0; i < 15; ++i) buf[n++] = digits[i];
    }
    while (buf[n - 1] == '0') --n;
    if (buf[n - 1] == '.') --n;
    return n;
#endif
}

} // namespace

// Writes fixed text with a point and no terminator into buf, which needs room for 40 characters,
// and returns its length. 0 means that the value isn't finite or isn't handled in this form, and
// the caller has to use another routine; buf may have been written to by then.
int FormatFloatChars(double Value, char* buf) {
    if (!std::isfinite(Value)) return 0;
    const double a = std::fabs(Value);
    if (a != 0 && (a < 1e-4 || a >= 1e15)) return 0;
    if (Value == std::trunc(Value)) { // whole numbers (also -0) as integers
        // The cast is exact, because the range check above keeps whole values below 10^15.
        const auto r = std::to_chars(buf, buf + 24, qint64(Value));
        return int(r.ptr - buf);
    }
    // Few decimals: Value * 10^k rounds to a whole N below 10^15 (it is
    // then within 2^-53 of N / 10^k, closer than half a unit of the 15th
    // digit, so N / 10^k is the 15-digit text).
    static constexpr double kScale[] = {10, 100, 1000, 10000, 100000, 1000000};
    for (int k = 1; k <= 6; ++k) {
        const double t = a * kScale[k - 1];
        if (t >= 1e15) break;
        // 12.5 is whole at k = 1 with N = 125: the last digit is the fraction and 12 goes before
        // the point. 0.05 is whole at k = 2 with N = 5, one digit for two places, so frac supplies
        // the zero in front.
        if (t != std::trunc(t)) continue;
        char digits[24];
        const int d = int(std::to_chars(digits, digits + sizeof digits, quint64(t)).ptr - digits);
        // Digit j of the k-digit fraction (zeros before the digits of N).
        const auto frac = [&](int j) { return j + d - k >= 0 ? digits[j + d - k] : '0'; };
        // N can end in zeros when a smaller k missed the whole number by a rounding of the
        // product.
        int f = k; // fraction digits, without trailing zeros
        while (f > 0 && frac(f - 1) == '0') --f;
        int n = 0;
        if (Value < 0) buf[n++] = '-';
        if (d > k) {
            std::memcpy(buf + n, digits, size_t(d - k));
            n += d - k;
        } else {
            buf[n++] = '0';
        }
        if (f > 0) {
            buf[n++] = '.';
            for (int j = 0; j < f; ++j) buf[n++] = frac(j);
        }
        return n;
    }
    int n = 0;
    if (Value < 0) buf[n++] = '-';
    // Works on the magnitude and writes behind the sign. When it gives up, to_chars below starts
    // again at buf with the signed value.
    const int k = FifteenDigits(a, buf + n);
    if (k > 0) return n + k;
    const auto r = std::to_chars(buf, buf + 40, Value, std::chars_format::general, 15);
    if (r.ec != std::errc()) return 0;
    n = int(r.ptr - buf);
    // Text with an exponent is refused, since callers expect plain digits.
    for (int i = 0; i < n; ++i)
        if (buf[i] == 'e') return 0;
    return n;
}

bool FormatFloatInto(double Value, QChar DecimalSeparator, QString& Out) {
    char buf[40];
    const qsizetype n = FormatFloatChars(Value, buf);
    // Out keeps its old text when the answer is False.
    if (n == 0) return false;
    Out.resize(n);
    QChar* d = Out.data();
    // A null separator becomes a point here, unlike in AppendSep, where it writes nothing and
    // would run the digits together.
    const QChar sep = DecimalSeparator.isNull() ? QChar(u'.') : DecimalSeparator;
    for (qsizetype i = 0; i < n; ++i) d[i] = buf[i] == '.' ? sep : QChar(QLatin1Char(buf[i]));
    return true;
}

} // namespace QVX
