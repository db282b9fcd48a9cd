/*
 * Converts loosely typed QVariant values to the types that dataset fields declare, and on to text,
 * numbers and dates for callers. A TField keeps no value of its own: its getters ask the TDataSet
 * for the current record and run the answer through ConvertFieldValue, unless the dataset reports
 * that it stores field types already. Conversion is lenient and hands back what it cannot convert,
 * so a getter may still meet a foreign type, and ValueFitsFieldType tells such values apart.
 * Record-typed copies of fields use that test to change type for a single record, and the dataset
 * tallies those odd values or raises. FieldTypeFromDeclared supplies field types from the text of
 * SQL column declarations.
 */
#include <QVExport/platform/DB.h>

#include <QStringView>

#include <atomic>
#include <climits>
#include <cmath>
#include <limits>

namespace QVX {

bool IsIntegerType(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

// BCD types count as floating point, so ConvertFieldValue turns their numbers into double and
// digits beyond a double's precision are not kept.
bool IsFloatType(TFieldType t) {
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool IsStringType(TFieldType t) {
    switch (t) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return true;
    default:
        return false;
    }
}

// ftGuid is in neither this group nor the text, integer or float groups, so ConvertFieldValue
// passes a non-null GUID value through as it is.
bool IsBytesType(TFieldType t) {
    switch (t) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return true;
    default:
        return false;
    }
}

TFieldType FieldTypeOfMetaType(int TypeId) {
    switch (TypeId) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ftSmallint;
    case QMetaType::Int:
        return ftInteger;
    // Unsigned 32-bit values reach 4294967295, past the range of a signed int, so they need the
    // 64-bit field type.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Float:
    case QMetaType::Double:
        return ftFloat;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QByteArray:
        return ftBlob;
    default:
        return ftString;
    }
}

bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

namespace {

// Bool is left out on purpose of the callers: each of them that accepts a Boolean tests for it
// separately, with its own result.
bool IsNumberVariant(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsIntegralVariant(const QVariant& v) {
    return IsNumberVariant(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool IsNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull() || VarIsNull(v);
}

// Fixed-width digits of s at pos; -1 when any is not a digit.
int Digits(QStringView s, qsizetype pos, int count) {
    // Callers pass positions without checking the length first. For "12:30:4" the seconds start at
    // 6 and need two characters of a text of 7, so the answer is -1 and nothing is read past the
    // end.
    if (pos + count > s.size()) return -1;
    int r = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = s[pos + i];
        if (c < u'0' || c > u'9') return -1;
        r = r * 10 + (c.unicode() - u'0');
    }
    return r;
}

// "YYYY-MM-DD" at the start of s; returns the characters used, 0 on failure.
qsizetype ParseIsoDate(QStringView s, QDate& d) {
    // The size test must come first, since s[4] and s[7] are read without another check. Text
    // after the tenth character is left for the caller to judge.
    if (s.size() < 10 || s[4] != u'-' || s[7] != u'-') return 0;
    const int y = Digits(s, 0, 4), m = Digits(s, 5, 2), day = Digits(s, 8, 2);
    if (y < 0 || m < 0 || day < 0) return 0;
    d = QDate(y, m, day);
    // QDate refuses days that do not exist, so "2023-02-30" gives 0 although its digits parse. d
    // has been overwritten by then and must not be used after a failure.
    return d.isValid() ? 10 : 0;
}

// "HH:MM[:SS[.f...]]" making up all of s.
bool ParseIsoTime(QStringView s, QTime& t) {
    if (s.size() < 5 || s[2] != u':') return false;
    const int h = Digits(s, 0, 2), mi = Digits(s, 3, 2);
    int sec = 0, ms = 0;
    if (h < 0 || mi < 0) return false;
    qsizetype p = 5;
    if (p < s.size()) {
        if (s[p] != u':') return false;
        sec = Digits(s, p + 1, 2);
        if (sec < 0) return false;
        // Steps over the colon and the two digits of the seconds.
        p += 3;
        if (p < s.size()) {
            if (s[p] != u'.' && s[p] != u',') return false;
            ++p;
            // A decimal point needs at least one digit after it: "12:30:05." is refused.
            if (p >= s.size()) return false;
            // The first decimal is worth 100 ms, the next 10, then 1, and from the fourth on 0.
            // Further digits are therefore checked but cut off, not rounded: ".1239" gives 123 ms,
            // and a fraction cannot carry into the next second.
            int scale = 100;
            for (; p < s.size(); ++p) {
                const QChar c = s[p];
                if (c < u'0' || c > u'9') return false;
                ms += (c.unicode() - u'0') * scale;
                scale /= 10;
            }
        }
    }
    // Range checks are left to QTime, which refuses an hour of 24 or a second of 60.
    t = QTime(h, mi, sec, ms);
    return t.isValid();
}

// Date, optionally followed by ' ' or 'T' and a time, optionally 'Z' (UTC).
bool ParseIsoDateTime(QStringView s, QDateTime& dt, bool* hasTime = nullptr) {
    s = s.trimmed();
    QDate d;
    const qsizetype n = ParseIsoDate(s, d);
    if (n == 0) return false;
    if (n == s.size()) {
        // startOfDay gives the first moment of the day in local time, which is later than 00:00
        // where a clock change skips midnight. Callers that must know whether a time was written
        // should use hasTime instead of looking at dt.time().
        dt = d.startOfDay();
        if (hasTime) *hasTime = false;
        return true;
    }
    if (s[n] != u' ' && s[n] != u'T') return false;
    QStringView rest = s.mid(n + 1);
    bool utc = false;
    // The Z has to go before ParseIsoTime, which insists on using up all of its text. For the same
    // reason a numeric offset such as "+02:00" makes the whole parse fail.
    if (rest.endsWith(u'Z')) {
        utc = true;
        rest.chop(1);
    }
    QTime t;
    if (!ParseIsoTime(rest, t)) return false;
    dt = utc ? QDateTime(d, t, Qt::UTC) : QDateTime(d, t);
    if (hasTime) *hasTime = true;
    return dt.isValid();
}

// Accepts true, t, yes, y and 1, or false, f, no, n and 0, with surrounding blanks and in either
// case. b is not written on failure, and callers leave it uninitialised, so the result must be
// tested first.
bool ParseBool(QStringView s, bool& b) {
    s = s.trimmed();
    if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s == u"1" ||
        s.compare(u"t", Qt::CaseInsensitive) == 0 || s.compare(u"yes", Qt::CaseInsensitive) == 0 ||
        s.compare(u"y", Qt::CaseInsensitive) == 0)
        b = true;
    else if (s.compare(u"false", Qt::CaseInsensitive) == 0 || s == u"0" ||
             s.compare(u"f", Qt::CaseInsensitive) == 0 ||
             s.compare(u"no", Qt::CaseInsensitive) == 0 ||
             s.compare(u"n", Qt::CaseInsensitive) == 0)
        b = false;
    else
        return false;
    return true;
}

// Number text in C notation, else in FormatSettings notation.
bool ParseFloat(const QString& s, double& d) {
    bool ok = false;
    d = s.toDouble(&ok);
    if (ok) return true;
    return TryStrToFloat(s.trimmed(), d);
}

// Integers are held as int where they fit and as qint64 for ftLargeint, which is what the early
// returns of ConvertFieldValue expect. A value of 3000000000 in an ftInteger field stays a qint64
// instead of wrapping. The limit is that of int, not of the field type: 70000 in an ftSmallint
// field passes.
QVariant IntegerValue(TFieldType t, qint64 v) {
    if (t != ftLargeint && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max())
        return QVariant(int(v));
    return QVariant(v);
}

QString CNumberText(const QVariant& v) {
    // The shortest form that reads back as the same double, always with a point as decimal sign,
    // so 0.1 gives "0.1" and not a long tail of digits.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// Day zero of day counts, and also the date that a time without a date is placed on.
// ConvertFieldValue, ValueFitsFieldType and AsDateTime must agree on it, because a date-time on
// this day is taken for a plain time.
QDate BaseDate() {
    return QDate(1899, 12, 30);
}

// A day count since 1899-12-30 as a date-time; invalid outside years 1..9999.
QDateTime DayCountDateTime(const QVariant& v) {
    const double d = v.toDouble();
    // The finite test is needed besides the range: both comparisons are false for NaN, which would
    // otherwise go through. Day -693593 is 0001-01-01.
    if (!std::isfinite(d) || d < -693593.0 || d > 2958466.0) return {};
    return DoubleToDateTime(d);
}

// Being noreturn lets AsDateTime end with a call to this function and no return statement. Both
// arguments go into one arg call, so a "%2" inside the offending text is not replaced.
[[noreturn]] void ConvertFailed(const QString& text, const char* what) {
    throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)));
}

// Digits of an unsigned number with thousand separators.
QString GroupThousands(const QString& digits, QChar sep) {
    QString r;
    r.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes before a digit when the digits left, itself included, are a multiple of
        // three. With "1234567" that is at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. A
        // null separator turns grouping off.
        if (i > 0 && (n - i) % 3 == 0 && !sep.isNull()) r += sep;
        r += digits[i];
    }
    return r;
}

// Currency text by the settings' symbol, positive and negative patterns,
// decimals and separators.
QString CurrencyText(double v, const TFormatSettings& fs) {
    const int dec = qBound(0, fs.CurrencyDecimals, 18);
    // Digits are made from the absolute value; the sign is added later by the negative pattern, so
    // it cannot get in the way of the grouping.
    const QString fixed = QString::number(std::fabs(v), 'f', dec);
    const qsizetype dot = fixed.indexOf(u'.');
    // With no decimals there is no point in the text, and the whole of it is the integer part.
    QString num = GroupThousands(dot < 0 ? fixed : fixed.left(dot), fs.ThousandSeparator);
    if (dot >= 0) num += fs.DecimalSeparator + fixed.mid(dot + 1);
    const QString& c = fs.CurrencyString;
    bool negative = v < 0;
    if (negative) {
        // A value that rounds to zero is not shown as negative.
        bool allZero = true;
        // Looks at the rounded text, not at v: -0.004 with two decimals is "0.00" and takes the
        // positive pattern, while -0.006 is "0.01" and stays negative.
        for (QChar ch : fixed)
            if (ch != u'0' && ch != u'.') allZero = false;
        negative = !allZero;
    }
    if (!negative) {
        // With "$" and 1.50 the patterns 0 to 3 give "$1.50", "1.50$", "$ 1.50" and "1.50 $". A
        // value outside that range is treated as 0.
        switch (fs.CurrencyFormat) {
        case 1:
            return num + c;
        case 2:
            return c + u' ' + num;
        case 3:
            return num + u' ' + c;
        default:
            return c + num;
        }
    }
    // For example, pattern 0 gives "($1.50)", 5 gives "-1.50$" and 8 gives "-1.50 $". Pattern 1
    // has no case of its own: it shares "-$1.50" with values out of range.
    switch (fs.NegCurrFormat) {
    case 0:
        return u'(' + c + num + u')';
    case 2:
        return c + u'-' + num;
    case 3:
        return c + num + u'-';
    case 4:
        return u'(' + num + c + u')';
    case 5:
        return u'-' + num + c;
    case 6:
        return num + u'-' + c;
    case 7:
        return num + c + u'-';
    case 8:
        return u'-' + num + u' ' + c;
    case 9:
        return u'-' + c + u' ' + num;
    case 10:
        return num + u' ' + c + u'-';
    case 11:
        return c + u' ' + num + u'-';
    case 12:
        return c + u' ' + u'-' + num;
    case 13:
        return num + u'-' + u' ' + c;
    case 14:
        return u'(' + c + u' ' + num + u')';
    case 15:
        return u'(' + num + u' ' + c + u')';
    default:
        return u'-' + c + num;
    }
}

} // namespace

bool IsNumericFieldType(TFieldType Type) {
    return IsIntegerType(Type) || IsFloatType(Type);
}

quint64 NewDataSetIdentity() {
    // Counting starts at 1, so 0 is not handed out as an identity. The atomic increment keeps
    // numbers distinct across threads; relaxed order is enough because no other data is published
    // through the counter.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Returns v in the form in which a field of type t holds it: int or qint64, double, bool, QDate,
// QTime, QDateTime, QString or QByteArray. Null becomes VarNull. It does not raise: a value with
// no fitting counterpart, such as "abc" for an integer, comes back unchanged, so callers have to
// look at the type of the result.
QVariant ConvertFieldValue(TFieldType t, const QVariant& v) {
    const int id = v.typeId();
    // Values already of the field's type (the datasets store them so).
    switch (id) {
    case QMetaType::Int:
        // An int for ftLargeint is not returned here, since that type holds qint64; it goes on to
        // IntegerValue to be widened.
        if (IsIntegerType(t) && t != ftLargeint) return v;
        break;
    case QMetaType::LongLong:
        if (t == ftLargeint) return v;
        break;
    case QMetaType::Double:
        if (IsFloatType(t)) return v;
        break;
    case QMetaType::QString:
        if (IsStringType(t)) return v;
        break;
    case QMetaType::QDate:
        if (t == ftDate) return v;
        break;
    case QMetaType::Bool:
        if (t == ftBoolean) return v;
        break;
    default:
        break;
    }
    // Placed after the switch so that the common case costs one comparison of types. A value that
    // already has the field's type is therefore returned without a null test.
    if (IsNullValue(v)) return VarNull();
    if (IsIntegerType(t)) {
        if (IsIntegralVariant(v)) {
            // An unsigned value above the qint64 maximum would turn negative in toLongLong, so it
            // is kept as quint64.
            if (id == QMetaType::ULongLong &&
                v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return v;
            return IntegerValue(t, v.toLongLong());
        }
        if (id == QMetaType::Bool) return IntegerValue(t, v.toBool() ? 1 : 0);
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            // Whole doubles become integers, 3.0 giving 3. The bound 9.2e18 lies just under 2^63
            // (about 9.223e18), because casting a double outside the range of qint64 is undefined
            // behaviour.
            if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                return IntegerValue(t, qint64(d));
            return QVariant(d); // a fraction is kept
        }
        if (id == QMetaType::QString) {
            const QString s = v.toString();
            bool ok = false;
            // Integer parsing comes before ParseFloat to keep all 64 bits: "9007199254740993" read
            // through a double would end in 2.
            const qint64 i = s.toLongLong(&ok);
            if (ok) return IntegerValue(t, i);
            double d;
            // Goes round once more as a double, so "12.0" gives 12 and "2.5" stays 2.5. The
            // recursion ends there, since the double branch returns in either case.
            if (ParseFloat(s, d)) return ConvertFieldValue(t, QVariant(d));
        }
        return v;
    }
    if (IsFloatType(t)) {
        if (IsNumberVariant(v)) return id == QMetaType::Double ? v : QVariant(v.toDouble());
        if (id == QMetaType::Bool) return QVariant(v.toBool() ? 1.0 : 0.0);
        if (id == QMetaType::QString) {
            double d;
            if (ParseFloat(v.toString(), d)) return QVariant(d);
        }
        return v;
    }
    switch (t) {
    case ftBoolean:
        if (id == QMetaType::Bool) return v;
        if (IsNumberVariant(v)) return QVariant(v.toDouble() != 0);
        if (id == QMetaType::QString) {
            bool b;
            if (ParseBool(v.toString(), b)) return QVariant(b);
        }
        return v;
    case ftDate:
        if (id == QMetaType::QDate) return v;
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // A date-time becomes a date only if nothing is lost. One with a time of day is kept
            // whole, and ValueFitsFieldType then reports it as not fitting ftDate.
            if (dt.time() == QTime(0, 0)) return QVariant(dt.date());
            return v;
        }
        if (IsNumberVariant(v)) {
            const QDateTime dt = DayCountDateTime(v);
            // Numbers are treated less strictly than date-times: the fraction of the day is
            // dropped, so 45000.75 gives 2023-03-15. A number out of range is returned as it came.
            return dt.isValid() ? QVariant(dt.date()) : v;
        }
        if (id == QMetaType::QString) {
            const QString text = v.toString();
            QDate d;
            if (ParseIsoDate(text, d) == text.size()) return QVariant(d); // fast path
            QDateTime dt;
            bool hasTime = false;
            // A text without a time is accepted through hasTime alone, because its start of day
            // need not be 00:00 in the local zone. With a time written, only midnight will do:
            // "2024-03-01 00:00" becomes a date, "2024-03-01 08:00" stays text.
            if (ParseIsoDateTime(text, dt, &hasTime) && (!hasTime || dt.time() == QTime(0, 0)))
                return QVariant(dt.date());
        }
        return v;
    case ftTime:
        if (id == QMetaType::QTime) return v;
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // Mirror image of the date rule: a date-time on the base date is a time with nothing
            // else in it, and one on another day is kept whole.
            if (dt.date() == BaseDate()) return QVariant(dt.time());
            return v;
        }
        if (IsNumberVariant(v)) {
            const QDateTime dt = DayCountDateTime(v);
            return dt.isValid() ? QVariant(dt.time()) : v;
        }
        if (id == QMetaType::QString) {
            const QString s = v.toString();
            QTime tm;
            // A bare time is tried first; the second attempt takes a full date-time, but only on
            // the base date.
            if (ParseIsoTime(QStringView(s).trimmed(), tm)) return QVariant(tm);
            QDateTime dt;
            if (ParseIsoDateTime(s, dt) && dt.date() == BaseDate()) return QVariant(dt.time());
        }
        return v;
    case ftDateTime:
    case ftTimeStamp:
        if (id == QMetaType::QDateTime) return v;
        if (id == QMetaType::QDate) return QVariant(v.toDate().startOfDay());
        // A time alone is placed on the base date, from where the ftTime branch can take it back
        // unchanged.
        if (id == QMetaType::QTime) return QVariant(QDateTime(BaseDate(), v.toTime()));
        if (IsNumberVariant(v)) {
            const QDateTime dt = DayCountDateTime(v);
            return dt.isValid() ? QVariant(dt) : v;
        }
        if (id == QMetaType::QString) {
            QDateTime dt;
            if (ParseIsoDateTime(v.toString(), dt)) return QVariant(dt);
        }
        return v;
    default:
        break;
    }
    if (IsStringType(t)) {
        // Bytes in a text field are not decoded here, as their encoding is unknown; AsString shows
        // them one character per byte.
        if (id == QMetaType::QString || id == QMetaType::QByteArray) return v;
        if (IsNumberVariant(v)) return QVariant(CNumberText(v));
        if (id == QMetaType::Bool)
            return QVariant(v.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
        if (id == QMetaType::QDate) return QVariant(v.toDate().toString(Qt::ISODate));
        // A fixed pattern, independent of the display settings. Here and for date-times the text
        // stops at whole seconds, so milliseconds are not carried over.
        if (id == QMetaType::QTime) return QVariant(v.toTime().toString(u"HH:mm:ss"));
        if (id == QMetaType::QDateTime)
            return QVariant(v.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"));
        if (v.canConvert<QString>()) return QVariant(v.toString());
        return v;
    }
    if (IsBytesType(t)) {
        if (id == QMetaType::QByteArray) return v;
        // Text turns into bytes as UTF-8, the same encoding that AsBytes uses.
        if (id == QMetaType::QString) return QVariant(v.toString().toUtf8());
        return v;
    }
    return v;
}

// Measures V.toString(), not the formatted text of AsString. Chars counts UTF-16 units, so a
// character outside the basic plane counts as two there and as four in Utf8Bytes. Null gives 0 for
// both, and for a byte array both are its size in bytes.
void ValueTextLength(const QVariant& V, int& Chars, int& Utf8Bytes) {
    Chars = Utf8Bytes = 0;
    if (V.isNull()) return;
    if (V.typeId() == QMetaType::QByteArray) {
        Chars = Utf8Bytes = int(qMin<qsizetype>(V.toByteArray().size(), INT_MAX));
        return;
    }
    const QString s = V.toString();
    // Summed in 64 bits, since three bytes for each character can exceed an int; the results are
    // capped at INT_MAX at the end.
    qint64 n = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // A surrogate pair takes four bytes, two for each half.
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    Chars = int(qMin<qsizetype>(s.size(), INT_MAX));
    Utf8Bytes = int(qMin<qint64>(n, INT_MAX));
}

// Tells whether v can stand as a value of type t without changing the type. It is meant for values
// that went through ConvertFieldValue, so it does not parse: the text "12" does not fit an integer
// field, even though conversion would have made a number of it. Its rules for dates and times must
// stay in step with that function.
bool ValueFitsFieldType(TFieldType t, const QVariant& v) {
    // The values datasets store for their fields' types, answered first.
    const int id = v.typeId();
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // Integers fit the float types as well; a double fits without further tests only where the
        // field is a float type.
        if (id == QMetaType::Int || id == QMetaType::LongLong) return true;
        if (id == QMetaType::Double && IsFloatType(t)) return true;
        break;
    case ftDate:
        // A null date is a null value.
        if (id == QMetaType::QDate) return true;
        break;
    case ftBoolean:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        break;
    default:
        return true; // texts, bytes and the rest take any value
    }
    // Null fits each type, so an empty cell is not counted as odd.
    if (IsNullValue(v)) return true;
    if (IsIntegerType(t)) {
        if (id == QMetaType::Bool) return true;
        if (IsIntegralVariant(v)) return true;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            // A whole double such as 3.0 fits an integer field, whereas 2.5, NaN and infinities do
            // not. Unlike in ConvertFieldValue there is no limit on the size.
            return std::isfinite(d) && d == std::trunc(d);
        }
        return false;
    }
    if (IsFloatType(t)) return IsNumberVariant(v) || id == QMetaType::Bool;
    switch (t) {
    case ftBoolean:
        return id == QMetaType::Bool || IsNumberVariant(v);
    case ftDate:
        if (id == QMetaType::QDate) return v.toDate().isValid();
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // The same midnight rule by which ConvertFieldValue cuts a date-time down to a date.
            return dt.isValid() && dt.time() == QTime(0, 0);
        }
        return false;
    case ftTime:
        if (id == QMetaType::QTime) return v.toTime().isValid();
        if (id == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            // Only the base date marks a date-time as a plain time.
            return dt.isValid() && dt.date() == BaseDate();
        }
        return false;
    case ftDateTime:
    case ftTimeStamp:
        if (id == QMetaType::QDateTime) return v.toDateTime().isValid();
        if (id == QMetaType::QDate) return v.toDate().isValid();
        if (id == QMetaType::QTime) return v.toTime().isValid();
        return false;
    default:
        return true;
    }
}

// The type name used in the message and record of NoteOddValue. Integer types share one name, and
// what has no name of its own, GUIDs included, is called TEXT.
QString FieldTypeSQLName(TFieldType t) {
    if (IsIntegerType(t)) return QStringLiteral("INTEGER");
    if (IsFloatType(t))
        return t == ftCurrency ? u"MONEY"_qs : t == ftFloat ? u"REAL"_qs : u"NUMERIC"_qs;
    switch (t) {
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
        return QStringLiteral("DATETIME");
    case ftTimeStamp:
        return QStringLiteral("TIMESTAMP");
    default:
        return IsBytesType(t) ? u"BLOB"_qs : u"TEXT"_qs;
    }
}

// ---------------------------------------------------------------------------
// TField

// Default widths, in characters: strings their size (at most 255; 20 when the
// size is unknown), GUIDs 38, Smallint and Word 6, Integer and AutoInc 11
// (any 32-bit value with its sign), Largeint 20, floats, currency and BCD 20,
// dates 10, times 10, date-times 20, Booleans 5 ("False"), everything else 10.
int TField::DisplayWidth() const {
    // A negative FDisplayWidth means not set; an explicit width of 0 is respected.
    if (FDisplayWidth >= 0) return FDisplayWidth;
    switch (FDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
        return FSize > 0 ? qMin(FSize, 255) : 20;
    case ftGuid:
        return 38;
    case ftSmallint:
    case ftWord:
        return 6;
    case ftInteger:
    case ftAutoInc:
        return 11;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftDateTime:
    case ftTimeStamp:
        return 20;
    case ftDate:
    case ftTime:
        return 10;
    case ftBoolean:
        return 5;
    default:
        return 10;
    }
}

TAlignment TField::Alignment() const {
    // A separate flag is needed because each alignment value, the default one too, may have been
    // set deliberately.
    if (FAlignmentSet) return FAlignment;
    return IsNumericFieldType(FDataType) ? taRightJustify : taLeftJustify;
}

bool TField::IsBlob() const {
    // Relies on the order of TFieldType: whatever is declared from ftBlob to ftTypedBinary counts
    // as a blob, so an enumerator added in between changes the answer here.
    return (FDataType >= ftBlob && FDataType <= ftTypedBinary) || FDataType == ftOraBlob ||
           FDataType == ftOraClob || FDataType == ftWideMemo;
}

bool TField::IsNull() const {
    if (!FDataSet) return true;
    // Field numbers start at 1 and the dataset's indexes at 0, hence the subtraction here and in
    // the other calls. When no reference is offered, the value is fetched by GetFieldData. Either
    // way the unconverted value is tested, which saves a conversion.
    if (const QVariant* p = FDataSet->FieldDataRef(FFieldNo - 1)) return IsNullValue(*p);
    return IsNullValue(FDataSet->GetFieldData(FFieldNo - 1));
}

// Avoids copying the value where possible. The result refers either into the dataset's storage or
// to Holder, so Holder must live as long as the reference is used. The direct reference is taken
// only when the dataset stores field types; otherwise the value has to be converted first, and
// Holder keeps the outcome.
const QVariant& TField::ValueRef(QVariant& Holder) const {
    if (FDataSet && FDataSet->StoresFieldTypes())
        if (const QVariant* p = FDataSet->FieldDataRef(FFieldNo - 1)) return *p;
    Holder = Value();
    return Holder;
}

bool TField::RawValue(TRawFieldValue& V) const {
    return FDataSet && FDataSet->RawFieldData(FFieldNo - 1, V);
}

// A field that belongs to no dataset reads as null. Conversion is skipped when the dataset states
// that its values already have their fields' types.
QVariant TField::Value() const {
    if (!FDataSet) return VarNull();
    if (FDataSet->StoresFieldTypes()) return FDataSet->GetFieldData(FFieldNo - 1);
    return ConvertFieldValue(FDataType, FDataSet->GetFieldData(FFieldNo - 1));
}

void TField::SetValue(const QVariant& v) {
    // Without a dataset there is nowhere to write to, and the call is ignored, even for a
    // read-only field. The value is passed on unconverted.
    if (!FDataSet) return;
    if (FReadOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
    FDataSet->SetFieldData(FFieldNo - 1, v);
}

QString TField::AsString() const {
    QVariant holder;
    const QVariant& v = ValueRef(holder);
    // Null and an empty string look alike in the result; callers that care have to ask IsNull.
    if (IsNullValue(v)) return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToStr(v.toDouble());
    case QMetaType::QDate:
        return DateToStr(v.toDate());
    case QMetaType::QTime:
        return TimeToStr(v.toTime());
    case QMetaType::QDateTime: {
        // DataType: a record-typed field shows a value that is no date (or
        // no time) whole.
        const QDateTime dt = v.toDateTime();
        const TFieldType t = DataType();
        // An ftDate field can hold a date-time, because ConvertFieldValue leaves one with a time
        // of day alone. With DataType still ftDate only the date is shown; when it differs for
        // this record, the full text is.
        if (t == ftDate) return DateToStr(dt.date());
        if (t == ftTime) return TimeToStr(dt.time());
        return DateTimeToStr(dt);
    }
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to exactly one character, so no byte is rejected or merged and
        // the text is as long as the data.
        return QString::fromLatin1(v.toByteArray());
    default:
        if (IsIntegralVariant(v)) return v.toString();
        return VarToStr(v);
    }
}

QString TField::DisplayText() const {
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    const int id = v.typeId();
    // A display format is applied only when the value really is of the field's kind. Text left in
    // a numeric field falls through to AsString instead of raising. Currency patterns are used
    // only while no display format is set.
    if (!FDisplayFormat.isEmpty()) {
        if (IsNumericFieldType(FDataType) && IsNumberVariant(v))
            return FormatFloat(FDisplayFormat, v.toDouble());
        if (IsDateTimeType(FDataType) &&
            (id == QMetaType::QDate || id == QMetaType::QTime || id == QMetaType::QDateTime))
            return FormatDateTime(FDisplayFormat, AsDateTime());
    } else if (FDataType == ftCurrency && IsNumberVariant(v)) {
        return CurrencyText(v.toDouble(), FormatSettings());
    }
    return AsString();
}

double TField::AsFloat() const {
    const QVariant v = Value();
    // Null reads as 0, and in AsLargeInt, AsBoolean and AsDateTime as 0, false and an invalid
    // date-time. Text that cannot be parsed raises EConvertError in all four.
    if (IsNullValue(v)) return 0;
    if (IsNumberVariant(v)) return v.toDouble();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QDate:
        // Dates and times are given as numbers of days, the counterpart of DayCountDateTime.
        return DateToDouble(v.toDate());
    case QMetaType::QTime:
        return TimeToDouble(v.toTime());
    case QMetaType::QDateTime:
        return DateTimeToDouble(v.toDateTime());
    default:
        break;
    }
    const QString s = AsString();
    double d;
    if (!ParseFloat(s, d)) ConvertFailed(s, "floating point value");
    return d;
}

qint64 TField::AsLargeInt() const {
    const QVariant v = Value();
    if (IsNullValue(v)) return 0;
    if (IsIntegralVariant(v)) return v.toLongLong();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // The range has to be checked before rounding, since qRound64 has no defined result for
        // NaN or for values beyond 64 bits.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) ConvertFailed(AsString(), "integer value");
        // Rounds instead of cutting, so 2.5 gives 3. Text gets no such treatment: "2.5" read from
        // a text field raises.
        return qRound64(d);
    }
    const QString s = AsString();
    bool ok = false;
    const qint64 i = s.trimmed().toLongLong(&ok);
    if (!ok) ConvertFailed(s, "integer value");
    return i;
}

bool TField::AsBoolean() const {
    const QVariant v = Value();
    if (IsNullValue(v)) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (IsNumberVariant(v)) return v.toDouble() != 0;
    const QString s = AsString();
    bool b;
    if (!ParseBool(s, b)) ConvertFailed(s, "boolean value");
    return b;
}

QDateTime TField::AsDateTime() const {
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        return QDateTime(BaseDate(), v.toTime());
    default:
        break;
    }
    if (IsNumberVariant(v)) return DoubleToDateTime(v.toDouble());
    const QString s = AsString();
    QDateTime dt;
    // A full date-time is tried first, then a time alone, which is placed on the base date like a
    // QTime value.
    if (ParseIsoDateTime(s, dt)) return dt;
    QTime t;
    if (ParseIsoTime(QStringView(s).trimmed(), t)) return QDateTime(BaseDate(), t);
    ConvertFailed(s, "date and time");
}

QByteArray TField::AsBytes() const {
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    if (v.typeId() == QMetaType::QByteArray) return v.toByteArray();
    if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
    return AsString().toUtf8();
}

// Makes a copy tied to the same dataset and column as Source, with its own cache and counting
// mark. An all-ones change count stands for an empty cache, so the first question about the type
// is worked out.
std::unique_ptr<TField> TField::RecordTyped(const TField& Source) {
    std::unique_ptr<TField> f(new TField(Source));
    f->FRecordTyped = true;
    f->FOddCountedTo = 0;
    f->FTypedAtChange = ~quint64(0);
    return f;
}

TFieldType TField::RecordDataType() const {
    if (!FDataSet) return FDataType;
    // Writers ask a few times for each value: the answer holds until the
    // dataset moves or changes.
    const quint64 change = FDataSet->ChangeCount();
    const int rec = FDataSet->RecNo();
    // Both keys are needed: moving to another record changes the value, and so may a change made
    // while staying on the record.
    if (change == FTypedAtChange && rec == FTypedAtRecNo) return FTypedAs;
    QVariant holder;
    const QVariant& v = ValueRef(holder);
    TFieldType t = FDataType;
    if (!ValueFitsFieldType(FDataType, v)) {
        // In an INTEGER column, 2.5 gives ftFloat, "abc" gives ftString and bytes give ftVarBytes
        // for this record only; a later record with 7 is back to the declared type.
        t = v.typeId() == QMetaType::QByteArray              ? ftVarBytes
            : IsIntegerType(FDataType) && IsNumberVariant(v) ? ftFloat
                                                             : ftString;
        // FOddCountedTo is the highest record number counted so far, so asking again or moving
        // back does not count a record twice. It is raised before the call because NoteOddValue
        // may throw, and the same record is then not reported again.
        if (rec > FOddCountedTo) {
            FOddCountedTo = rec;
            FDataSet->NoteOddValue(rec, *this, v); // raises with StrictFieldTypes
        }
    }
    // Stored last, so an exception above leaves the earlier cache entry in place and not a
    // half-filled one.
    FTypedAtChange = change;
    FTypedAtRecNo = rec;
    FTypedAs = t;
    return t;
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::~TDataSet() = default;

// Starts a new tally. The cached types have to go along with the counting marks: RecordDataType
// returns a cached answer before it reaches the counting, so the current record would otherwise be
// missed.
void TDataSet::ResetOddValues() {
    FOddValues = TOddValues();
    for (const auto& f : FRecordTyped)
        if (f) f->FOddCountedTo = 0, f->FTypedAtChange = ~quint64(0);
}

// Gives the record-typed twin of F, owned by the dataset and kept at the same index as F. A null
// pointer, a field of another dataset and a field that is a twin already are returned as they are.
TField* TDataSet::RecordTypedField(TField* F) {
    if (!F || F->DataSet() != this || F->FRecordTyped) return F;
    const size_t i = size_t(F->FieldNo() - 1);
    // The field number alone is not proof: F must be the very object stored at that index, or the
    // twin would be filed under another column.
    if (i >= FFields.size() || FFields[i].get() != F) return F;
    // Columns may have been added since the last call. Resizing moves only the pointers, so twins
    // already handed out stay where they are.
    if (FRecordTyped.size() < FFields.size()) FRecordTyped.resize(FFields.size());
    std::unique_ptr<TField>& r = FRecordTyped[i];
    if (!r) {
        r = TField::RecordTyped(*F);
    } else {
        // The assignment copies F's current settings into the existing twin, so pointers given out
        // before remain valid. It also overwrites the twin's own state. The counting mark is saved
        // and restored, or odd records would be counted again; the flag is set again and the cache
        // emptied.
        const int counted = r->FOddCountedTo;
        *r = *F;
        r->FRecordTyped = true;
        r->FOddCountedTo = counted;
        r->FTypedAtChange = ~quint64(0);
    }
    return r.get();
}

void TDataSet::NoteOddValue(int RecNo, const TField& Field, const QVariant& Value) {
    QString text = Value.typeId() == QMetaType::QByteArray
                       ? QStringLiteral("%1 bytes").arg(Value.toByteArray().size())
                   : Value.typeId() == QMetaType::QDateTime
                       ? Value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                       : Value.toString();
    // Keeps messages short when a large text or memo turns up: at most 40 characters and three
    // dots.
    if (text.size() > 40) text = text.left(40) + QStringLiteral("...");
    const QString type = FieldTypeSQLName(Field.DeclaredType());
    // In strict mode the first odd value ends the work with an exception and the tally is left
    // untouched.
    if (StrictFieldTypes)
        throw EDatabaseError(QStringLiteral("Record %1, field \"%2\": '%3' is not a %4 value")
                                 .arg(RecNo)
                                 .arg(Field.FieldName(), text, type));
    // Details are kept for the first odd value only; later ones just raise the count.
    if (FOddValues.Count++ == 0) {
        FOddValues.RecNo = RecNo;
        FOddValues.FieldName = Field.FieldName();
        FOddValues.Text = text;
        FOddValues.DeclaredType = type;
    }
}

// Compares names without regard to case, in column order, and returns nullptr when nothing
// matches. FieldByName is the variant that raises.
TField* TDataSet::FindField(const QString& Name) const {
    for (const auto& f : FFields)
        if (f->FieldName().compare(Name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& Name) const {
    TField* f = FindField(Name);
    if (!f) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(Name));
    return f;
}

// Takes ownership of the field and puts it last. Names are made unique, because FindField returns
// only the first match: a second "ID" is renamed "ID_2" and a third "ID_3". Case is ignored, so
// "id" clashes with "ID" too.
TField* TDataSet::AddField(std::unique_ptr<TField> f) {
    if (FindField(f->FFieldName)) {
        const QString base = f->FFieldName;
        for (int n = 2;; ++n) {
            const QString name = base + u'_' + QString::number(n);
            if (!FindField(name)) {
                f->FFieldName = name;
                break;
            }
        }
    }
    // Must be done before the move, after which f is empty. The number is the index plus one, and
    // the getters and RecordTypedField turn it back into an index, so stored fields must keep
    // their positions.
    f->FDataSet = this;
    f->FFieldNo = int(FFields.size()) + 1;
    FFields.push_back(std::move(f));
    return FFields.back().get();
}

// ---------------------------------------------------------------------------
// Declared column types

namespace {

// Words of the type name without the parenthesised arguments, upper case and
// single-spaced; the arguments as integers (-1 when not a number).
void SplitDeclared(const QString& decl, QString& name, QList<int>& args) {
    // "NUMERIC(10, 2) UNSIGNED" is taken apart into the words "NUMERIC" and "UNSIGNED" and the
    // inner text "10, 2"; the name becomes "NUMERIC" and the arguments 10 and 2.
    QString words;
    QString inner;
    int depth = 0;
    bool hadArgs = false;
    for (QChar c : decl) {
        if (c == u'(') {
            if (depth++ == 0 && !hadArgs) {
                hadArgs = true;
                continue;
            }
        } else if (c == u')') {
            if (depth > 0 && --depth == 0) {
                // A blank takes the place of the closed parenthesis, so that
                // "CHARACTER(20)VARYING" yields two words and not one.
                words += u' ';
                continue;
            }
        }
        if (depth > 0) {
            if (hadArgs && depth == 1) inner += c;
        } else {
            words += c;
        }
    }
    QStringList parts = words.toUpper().split(u' ', Qt::SkipEmptyParts);
    // Signs and fill do not affect the field type. Without them "UNSIGNED BIG INT" is found as
    // "BIG INT".
    parts.removeAll(QStringLiteral("UNSIGNED"));
    parts.removeAll(QStringLiteral("SIGNED"));
    parts.removeAll(QStringLiteral("ZEROFILL"));
    name = parts.join(u' ');
    if (hadArgs)
        for (const QString& a : inner.split(u',')) {
            bool ok = false;
            const int n = a.trimmed().toInt(&ok);
            // Words count as -1 while keeping their position: VARCHAR(MAX) has one argument of -1,
            // which later means no length.
            args.append(ok && n >= 0 ? n : -1);
        }
}

} // namespace

// Declared types of SQLite and ANSI SQL:
//   BIGINT, INT8, BIG INT, BIGSERIAL            ftLargeint
//   SMALLINT, INT2, TINYINT                     ftSmallint
//   INT, INTEGER, INT4, MEDIUMINT, SERIAL       ftInteger
//   BOOL, BOOLEAN                               ftBoolean
//   REAL, FLOAT, DOUBLE [PRECISION], FLOAT4/8   ftFloat
//   NUMERIC, DECIMAL, DEC, NUMBER               (p,s) or (p): ftBCD, Size s (0), Precision p;
//                                               ftFMTBcd when p > 18; ftFloat without arguments
//   MONEY, SMALLMONEY, CURRENCY                 ftCurrency
//   DATE / TIME / DATETIME, TIMESTAMP, ...      ftDate / ftTime / ftDateTime
//   CHAR(n), CHARACTER(n)                       ftFixedChar, Size n (0 without a length)
//   NCHAR, NATIONAL/NATIVE CHARACTER            ftFixedWideChar
//   VARCHAR, VARYING CHARACTER, ... (n)         ftString (ftWideString for N-types)
//   TEXT, NTEXT                                 ftString / ftWideString, Size n
//                                               (0 without a length: unknown width)
//   TINYTEXT                                    ftString, Size 255
//   CLOB, MEMO, LONGTEXT, MEDIUMTEXT,           with a length as VARCHAR, else ftMemo
//   LONG VARCHAR, NCLOB                         (ftWideMemo for NCLOB)
//   BLOB, BYTEA, BINARY, VARBINARY, ...         ftBlob
//   IMAGE, GRAPHIC, PICTURE                     ftGraphic
//   empty                                       ftString of unknown size
// Other names follow SQLite's affinity: containing INT ftLargeint (SQLite
// integers have 64 bits); CLOB as CLOB; CHAR or TEXT as TEXT; BLOB ftBlob;
// REAL, FLOA or DOUB ftFloat. Names of NUMERIC affinity beyond these (such as STRING or
// JSON) hold any text in practice and give ftString of unknown size.
TFieldType FieldTypeFromDeclared(const QString& Declared, int* Size, int* Precision) {
    QString name;
    QList<int> args;
    SplitDeclared(Declared, name, args);
    const int a0 = args.isEmpty() ? -1 : args[0];
    const int a1 = args.size() > 1 ? args[1] : -1;
    // Results for types that say nothing else: size 0 stands for unknown, and the precision is 15
    // unless a NUMERIC type gives its own.
    int size = 0, precision = 15;
    TFieldType t = ftString;

    // Compares the whole normalised name, so a listed name has to be in upper case with single
    // blanks, as SplitDeclared builds it.
    auto is = [&](std::initializer_list<const char16_t*> names) {
        for (const char16_t* n : names)
            if (name == QStringView(n)) return true;
        return false;
    };
    // Large objects: a memo unless a length makes them a string.
    auto memo = [&](bool wide) {
        if (a0 > 0) {
            // A stated length makes it an ordinary string: CLOB(500) gives ftString of size 500,
            // and plain CLOB gives ftMemo.
            size = a0;
            return wide ? ftWideString : ftString;
        }
        return wide ? ftWideMemo : ftMemo;
    };
    // Texts: a string, of unknown width without a length.
    auto text = [&](bool wide) {
        size = qMax(a0, 0);
        return wide ? ftWideString : ftString;
    };

    // The order of the chain matters. Exact names come before the substring tests further down, or
    // SMALLINT and INTEGER would end as ftLargeint merely for containing INT.
    if (name.isEmpty()) {
        t = ftString;
    } else if (is({u"BIGINT", u"INT8", u"BIG INT", u"BIGSERIAL", u"SERIAL8"})) {
        t = ftLargeint;
    } else if (is({u"SMALLINT", u"INT2", u"TINYINT", u"SMALLSERIAL"})) {
        t = ftSmallint;
    } else if (is({u"INT", u"INTEGER", u"INT4", u"MEDIUMINT", u"SERIAL", u"SERIAL4"})) {
        t = ftInteger;
    } else if (is({u"BOOL", u"BOOLEAN"})) {
        t = ftBoolean;
    } else if (is({u"REAL", u"FLOAT", u"DOUBLE", u"DOUBLE PRECISION", u"FLOAT4", u"FLOAT8"})) {
        t = ftFloat;
    } else if (is({u"NUMERIC", u"DECIMAL", u"DEC", u"NUMBER"})) {
        if (a0 > 0) {
            // Size holds the scale here, not a length. NUMERIC(12,4) gives ftBCD with precision 12
            // and size 4, NUMERIC(20,2) gives ftFMTBcd, and NUMERIC(10) has scale 0.
            precision = a0;
            size = a1 > 0 ? a1 : 0;
            t = a0 > 18 ? ftFMTBcd : ftBCD;
        } else {
            t = ftFloat;
        }
    } else if (is({u"MONEY", u"SMALLMONEY", u"CURRENCY"})) {
        t = ftCurrency;
    } else if (name == u"DATE") {
        t = ftDate;
    } else if (is({u"TIME", u"TIME WITHOUT TIME ZONE", u"TIME WITH TIME ZONE", u"TIMETZ"})) {
        t = ftTime;
    } else if (is({u"DATETIME", u"TIMESTAMP", u"SMALLDATETIME", u"DATETIME2", u"DATETIMEOFFSET",
                   u"TIMESTAMP WITHOUT TIME ZONE", u"TIMESTAMP WITH TIME ZONE", u"TIMESTAMPTZ"})) {
        t = ftDateTime;
    } else if (is({u"CHAR", u"CHARACTER"})) {
        t = ftFixedChar;
        size = qMax(a0, 0);
    } else if (is({u"NCHAR", u"NATIONAL CHAR", u"NATIONAL CHARACTER", u"NATIVE CHARACTER"})) {
        t = ftFixedWideChar;
        size = qMax(a0, 0);
    } else if (is({u"VARCHAR", u"VARCHAR2", u"VARYING CHARACTER", u"CHARACTER VARYING",
                   u"CHAR VARYING", u"STRING"})) {
        t = ftString;
        size = qMax(a0, 0);
    } else if (is({u"NVARCHAR", u"NVARCHAR2", u"NATIONAL VARYING CHARACTER",
                   u"NATIONAL CHARACTER VARYING", u"NATIONAL CHAR VARYING", u"NCHAR VARYING"})) {
        t = ftWideString;
        size = qMax(a0, 0);
    } else if (name == u"TEXT") {
        t = text(false);
    } else if (name == u"NTEXT") {
        t = text(true);
    } else if (name == u"TINYTEXT") {
        t = ftString;
        size = a0 > 0 ? a0 : 255;
    } else if (is({u"CLOB", u"MEMO", u"LONGTEXT", u"MEDIUMTEXT", u"LONG VARCHAR",
                   u"LONGVARCHAR"})) {
        t = memo(false);
    } else if (name == u"NCLOB") {
        t = memo(true);
    } else if (is({u"BLOB", u"BYTEA", u"BINARY", u"VARBINARY", u"LONGBLOB", u"MEDIUMBLOB",
                   u"TINYBLOB", u"LONG VARBINARY", u"BINARY VARYING", u"RAW", u"LONG RAW"})) {
        t = ftBlob;
    } else if (is({u"IMAGE", u"GRAPHIC", u"PICTURE"})) {
        t = ftGraphic;
    } else if (name.contains(u"INT")) {
        // First of the substring tests, as in SQLite's affinity rules, so a name that contains
        // both INT and CHAR counts as an integer.
        t = ftLargeint;
    } else if (name.contains(u"CLOB")) {
        t = memo(false);
    } else if (name.contains(u"CHAR") || name.contains(u"TEXT")) {
        t = text(false);
    } else if (name.contains(u"BLOB")) {
        t = ftBlob;
    } else if (name.contains(u"REAL") || name.contains(u"FLOA") || name.contains(u"DOUB")) {
        t = ftFloat;
    } else {
        t = ftString;
    }
    // Both outputs are optional; a caller interested in the type alone may pass null pointers.
    if (Size) *Size = size;
    if (Precision) *Precision = precision;
    return t;
}

} // namespace QVX
