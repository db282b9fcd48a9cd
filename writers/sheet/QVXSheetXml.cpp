/*
 * Converts cell values, texts, dates and colours into the exact characters an XML spreadsheet
 * takes, and settles which type a cell is written as. The functions share no state: the appending
 * ones extend the caller's byte array, so a writer can build up its output in one buffer.
 * AppendNumber and AppendTypedNumber are attempts that return false with the array unchanged,
 * which lets the caller fall back to writing text. IsPlainNumber accepts only values that
 * AppendTypedNumber can also write.
 */
#include <QVExport/writers/sheet/QVXSheetXml.h>

#include <QVExport/core/QVXUtils.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/sheet/QVXCellText.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace QVX {

namespace SheetXml {

void AppendText(QByteArray& Out, QStringView s, bool Attribute) {
    const qsizetype n = s.size();
    const qsizetype start = Out.size();
    // Worst case: 7 bytes per UTF-16 unit ("&#13;" is 5, "&quot;" 6, a
    // surrogate pair 4 bytes for 2 units, U+FFFD 3 bytes for 1).
    Out.resize(start + n * 7);
    // d walks through the space reserved above and stays valid only because nothing resizes Out
    // until the loop is over.
    char* d = Out.data() + start;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.data());
    auto lit = [&](const char* t, size_t k) {
        std::memcpy(d, t, k);
        d += k;
    };
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'&':
                    lit("&amp;", 5);
                    break;
                case u'<':
                    lit("&lt;", 4);
                    break;
                case u'>':
                    lit("&gt;", 4);
                    break;
                case u'"':
                    lit("&quot;", 6);
                    break;
                default:
                    *d++ = char(c);
                }
            } else if (c == u'\r') {
                lit("&#13;", 5);
            } else if (c == u'\n') {
                if (Attribute)
                    lit("&#10;", 5);
                else
                    *d++ = '\n';
            } else if (c == u'\t') {
                if (Attribute)
                    lit("&#9;", 4);
                else
                    *d++ = '\t';
            }
            // Controls other than CR, LF and TAB arrive here with nothing written, which is how
            // they are dropped.
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
                // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600, and the extra step of i skips the second half.
                c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c == 0xFFFE || c == 0xFFFF) {
            continue;
        }
        if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else {
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        }
    }
    Out.resize(d - Out.data());
}

bool AppendNumber(QByteArray& Out, QStringView s, QChar Dec) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    char buf[64];
    int k = 0;
    // Each character read puts at most one into buf, so the limit of 60 keeps the writes below
    // inside its 64 bytes.
    if (n == 0 || n > 60) return false;
    if (s[i] == u'-' || s[i] == u'+') {
        if (s[i] == u'-') buf[k++] = '-';
        ++i;
    }
    int digits = 0;
    while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++digits;
    // One separator at most is taken: "1,5" becomes 1.5, while "1,234.5" stops at the point and
    // fails the end test below.
    if (i < n && (s[i] == Dec || s[i] == u'.' || s[i] == u',')) {
        buf[k++] = '.';
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++digits;
    }
    if (!digits) return false;
    if (i < n && (s[i] == u'E' || s[i] == u'e')) {
        buf[k++] = 'E';
        ++i;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) buf[k++] = char(s[i++].unicode());
        int e = 0;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') buf[k++] = char(s[i++].unicode()), ++e;
        if (!e) return false;
    }
    if (i != n) return false;
    // Reached only when the whole text was consumed, so a rejected text leaves no partial number
    // in Out.
    Out.append(buf, k);
    return true;
}

void AppendDouble(QByteArray& Out, double v) {
    char buf[40];
    if (!std::isfinite(v)) v = 0;
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr - buf);
}

bool AppendTypedNumber(QByteArray& Out, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        AppendInt(Out, v.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Values above the signed 64-bit maximum do not fit AppendInt and are refused before
        // anything is appended.
        if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return false;
        AppendInt(Out, v.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return false;
        // Whole numbers as integers (1000000, not 1e+06), as readers expect.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            AppendInt(Out, qint64(d));
        else
            AppendDouble(Out, d);
        return true;
    }
    default:
        return false;
    }
}

void AppendInt(QByteArray& Out, qint64 v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    Out.append(buf, r.ptr - buf);
}

bool ReadDateTime(QStringView s, QDate& D, QTime& T, bool& HasDate, bool& HasTime) {
    return TryTextToDateTime(s, D, T, HasDate, HasTime);
}

// An invalid date or time counts as zero, so a time alone yields just its fraction: 18:00 is
// 64800000 / 86400000 = 0.75.
double SerialOf(const QDate& D, const QTime& T) {
    double v = D.isValid() ? DateToDouble(D) : 0;
    if (T.isValid()) v += T.msecsSinceStartOfDay() / 86400000.0;
    return v;
}

// Needs a valid date and time, since an invalid QTime reports -1 for its parts, which would land
// in the text.
void AppendXmlDateTime(QByteArray& Out, const QDate& D, const QTime& T) {
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", D.year(),
                                D.month(), D.day(), T.hour(), T.minute(), T.second(), T.msec());
    Out.append(buf, n);
}

TCellType EffectiveType(const TQVExportBaseComponent& W, TField* fld, TCellType t, bool HasText) {
    // The mask is tested first, so under soFieldMask even a cell without text is a string and not
    // a blank.
    if (W.Has(soFieldMask)) return ctString;
    if (!HasText) return ctBlank;
    // The two demotions chain: without a currency string, a currency cell of a float field with
    // precision 0 ends up as ctInteger.
    if (t == ctCurrency && W.DataFormats.CurrencyString.isEmpty()) t = ctDouble;
    if (t == ctDouble && fld && fld->DataType() == ftFloat && fld->Precision() == 0) t = ctInteger;
    return t;
}

bool IsPlainNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    case QMetaType::Double:
        return std::isfinite(v.value<double>());
    default:
        return false;
    }
}

QString XmlColor(TColor Color) {
    // Each part is padded to two digits, so red 0, green 128, blue 255 gives 0080FF.
    const TColor c = ColorToRGB(Color);
    return QStringLiteral("%1%2%3")
        .arg(GetRValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(c), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(c), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace SheetXml

} // namespace QVX
