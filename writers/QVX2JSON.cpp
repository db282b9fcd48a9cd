/*
 * Writes exported rows as a JSON array of objects, or in the RJSON form as one object followed by
 * a flat array of values. Calls nest as file begin, data begin, row start, cells, row end, data
 * end, file end. FStates keeps for each detail depth whether an item or a member has been written,
 * and from this each call decides on the comma or line break before its own output. Detail rows
 * become an array member inside the still open object of their master row. The free functions at
 * the top turn doubles and dates into text that does not depend on the locale.
 */
#include <QVExport/writers/QVX2JSON.h>

#include <QVExport/core/QVXMIME.h>
#include <QVExport/core/QVXUtils.h>

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace QVX {

namespace {

// Blobs of these types count as text: under Base64, WriteData encodes the UTF-8 bytes of their
// text, where other blob fields give their raw bytes.
bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo || t == ftWideMemo || t == ftOraClob;
}

// Text of a cell through the output encoding, without a temporary string.
void PutView(TQVExportToCellFile* w, QStringView s) {
    // The stream test here lets the writing methods call this without a check of their own.
    if (w->OutputStream && !s.isEmpty()) w->Out().PutText(s, w->OutputEncoding());
}

// Indents are views of this run, so callers cap their length at 64. With an indent of 2 * d + 2,
// levels from 31 down no longer move to the right.
const char16_t kSpaces[] = u"                                                                ";

} // namespace

namespace {

// Expects 0 to 99 and pads with a zero, so 7 gives 07. Returns the position after the two digits
// so that calls can be chained.
char16_t* PutTwoDigits(char16_t* p, int v) {
    *p++ = char16_t(u'0' + v / 10 % 10);
    *p++ = char16_t(u'0' + v % 10);
    return p;
}

// yyyy-mm-dd; years outside 0..9999 as QString::arg pads them.
void AppendIsoDate(QString& Out, QDate d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 0 || y > 9999) {
        Out += QStringLiteral("%1-%2-%3")
                   .arg(y, 4, 10, QLatin1Char('0'))
                   .arg(m, 2, 10, QLatin1Char('0'))
                   .arg(day, 2, 10, QLatin1Char('0'));
        return;
    }
    // Exactly the ten characters of yyyy-mm-dd; a year outside 0..9999 would not fit the two pairs
    // of digits and has left above.
    char16_t buf[10];
    char16_t* p = PutTwoDigits(buf, y / 100);
    p = PutTwoDigits(p, y % 100);
    *p++ = u'-';
    p = PutTwoDigits(p, m);
    *p++ = u'-';
    p = PutTwoDigits(p, day);
    Out.append(reinterpret_cast<const QChar*>(buf), p - buf);
}

// hh:mm:ss, and .zzz where the milliseconds are not zero.
void AppendIsoTime(QString& Out, QTime t) {
    // Twelve characters hold the longest form, hh:mm:ss.zzz.
    char16_t buf[12];
    char16_t* p = PutTwoDigits(buf, t.hour());
    *p++ = u':';
    p = PutTwoDigits(p, t.minute());
    *p++ = u':';
    p = PutTwoDigits(p, t.second());
    if (const int ms = t.msec()) {
        *p++ = u'.';
        *p++ = char16_t(u'0' + ms / 100);
        // The hundreds are written first, then the remaining pair: 45 ms gives 0 and 45, thus
        // .045.
        p = PutTwoDigits(p, ms % 100);
    }
    Out.append(reinterpret_cast<const QChar*>(buf), p - buf);
}

} // namespace

namespace {

// The shortest digits of a (finite, not 0) and the decimal exponent of the
// first where a is N / 10^k exactly as a double for a whole N below 10^15
// and k <= 6: the one decimal of at most 15 digits that reads back as a
// (no two such decimals share a double), so the shortest. False otherwise.
bool ShortDecimalDigits(double a, char* digits, int& D, int& exp) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    for (int k = 0; k <= 6; ++k) {
        // The product may be rounded, so a whole t alone proves nothing; the division on the next
        // lines must give back exactly a. For 0.25 the factors 1 and 10 leave a fraction, and 100
        // gives 25.
        const double t = a * kScale[k];
        if (t >= 1e15) return false;
        if (t != std::trunc(t) || t / kScale[k] != a) continue;
        const int len = int(std::to_chars(digits, digits + 24, quint64(t)).ptr - digits);
        D = len;
        while (D > 1 && digits[D - 1] == '0') --D;
        // The exponent belongs to the first digit: 0.25 was found as 25 with k = 2, so 2 - 1 - 2 =
        // -1, meaning 2.5e-1. Dropping trailing zeros does not change it, since len still counts
        // them: 1500 keeps the digits 15 and has exponent 3.
        exp = len - 1 - k;
        return true;
    }
    return false;
}

} // namespace

void AppendShortestDouble(QString& Out, double V) {
    // Infinities and NaN have no digits to lay out. Their text is no JSON number either, so
    // IsJSONNumber turns it down.
    if (!std::isfinite(V)) {
        Out += QString::number(V, 'g', QLocale::FloatingPointShortest);
        return;
    }
    // Negative zero compares equal to 0 as well and is written without its sign.
    if (V == 0) {
        Out += u'0';
        return;
    }
    const bool negative = V < 0;
    char digits[24];
    int D = 0, exp = 0;
    // A failed call leaves D at 0, which the loop below relies on when it collects the digits one
    // by one.
    if (!ShortDecimalDigits(std::fabs(V), digits, D, exp)) {
        // The shortest digits that read back as V, in scientific form
        // [-]d[.ddd]e(+|-)x.
        char buf[40];
        // One byte of the buffer is held back for the terminator that atoi needs.
        const auto r = std::to_chars(buf, buf + sizeof buf - 1, V, std::chars_format::scientific);
        *r.ptr = 0;
        const char* p = buf;
        if (*p == '-') ++p;
        while (*p != 'e') {
            if (*p != '.') digits[D++] = *p;
            ++p;
        }
        exp = std::atoi(p + 1);
    }
    // Plain or with an exponent of at least two digits, whichever is
    // shorter; plain on a tie.
    const int point = exp + 1;
    // Digits, a point if there is more than one digit, the e with its sign, and two or three
    // exponent digits. 10000 has D = 1 and exp = 4, so both forms take 5 characters and the plain
    // one wins; 100000 takes 6 plain and 5 as 1e+05, so the exponent form is used.
    const int expLen = D + (D > 1 ? 1 : 0) + 2 + (std::abs(exp) >= 100 ? 3 : 2);
    // With point <= 0 the text is "0.", then -point zeros, then the digits: 0.25 has point 0 and D
    // = 2, which makes 4. Otherwise zeros fill up to the point, and a point is counted only if
    // digits follow it.
    const int plainLen = point <= 0 ? 2 - point + D : std::max(point, D) + (D > point ? 1 : 0);
    char16_t o[48];
    int n = 0;
    if (negative) o[n++] = u'-';
    if (plainLen <= expLen) {
        if (point <= 0) {
            o[n++] = u'0';
            o[n++] = u'.';
            for (int i = 0; i < -point; ++i) o[n++] = u'0';
            for (int i = 0; i < D; ++i) o[n++] = char16_t(digits[i]);
        } else {
            for (int i = 0; i < std::max(point, D); ++i) {
                if (i == point) o[n++] = u'.';
                o[n++] = i < D ? char16_t(digits[i]) : u'0';
            }
        }
    } else {
        o[n++] = char16_t(digits[0]);
        if (D > 1) {
            o[n++] = u'.';
            for (int i = 1; i < D; ++i) o[n++] = char16_t(digits[i]);
        }
        o[n++] = u'e';
        o[n++] = exp < 0 ? u'-' : u'+';
        const int a = std::abs(exp);
        if (a >= 100) o[n++] = char16_t(u'0' + a / 100);
        o[n++] = char16_t(u'0' + a / 10 % 10);
        o[n++] = char16_t(u'0' + a % 10);
    }
    Out.append(reinterpret_cast<const QChar*>(o), n);
}

QString ShortestDoubleText(double V) {
    QString r;
    AppendShortestDouble(r, V);
    return r;
}

// An invalid value gives an empty text. The type decides which parts are written: only the time,
// only the date, or both joined by Separator.
QString ISO8601Text(TFieldType Type, const QDateTime& Value, QChar Separator) {
    if (!Value.isValid()) return {};
    QString r;
    if (Type == ftTime) {
        AppendIsoTime(r, Value.time());
        return r;
    }
    // Ten characters of date, the separator and at most twelve of time.
    r.reserve(23);
    AppendIsoDate(r, Value.date());
    if (Type == ftDate) return r;
    r += Separator;
    AppendIsoTime(r, Value.time());
    return r;
}

QString ISO8601Text(QDate Value) {
    QString r;
    if (Value.isValid()) AppendIsoDate(r, Value);
    return r;
}

// The type id is tested before each cast, so the stored value can be read in place. Any other type
// gives an empty text, which WriteData takes as a sign to keep the text it has.
QString ISO8601Text(const QVariant& Value, QChar Separator) {
    switch (Value.typeId()) {
    case QMetaType::QDate:
        return ISO8601Text(*static_cast<const QDate*>(Value.constData()));
    case QMetaType::QTime: {
        const QTime t = *static_cast<const QTime*>(Value.constData());
        QString r;
        if (t.isValid()) AppendIsoTime(r, t);
        return r;
    }
    case QMetaType::QDateTime:
        return ISO8601Text(ftDateTime, *static_cast<const QDateTime*>(Value.constData()),
                           Separator);
    default:
        return {};
    }
}

// The decimal point keeps formatted numbers acceptable to IsJSONNumber; 1,5 would be written as a
// string.
TQVExportToJSON::TQVExportToJSON(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teJSON);
    DataFormats.DecimalSeparator = u'.';
    // JSON text is UTF-8.
    CharacterSet = csUTF8;
}

// Grows on demand, and a negative depth counts as 0. Growing can move the elements, so don't hold
// a returned reference across a call for a deeper level.
TQVExportToJSON::TLevelState& TQVExportToJSON::State(int depth) {
    if (depth < 0) depth = 0;
    if (size_t(depth) >= FStates.size()) FStates.resize(size_t(depth) + 1);
    return FStates[size_t(depth)];
}

// Accepts the JSON number grammar and nothing around it. An empty text, +1, .5 and 1. fail; 01
// fails because after a leading 0 only a fraction or an exponent may follow, which leaves i short
// of n.
bool TQVExportToJSON::IsJSONNumber(QStringView s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto digit = [&](qsizetype k) { return k < n && s[k] >= u'0' && s[k] <= u'9'; };
    if (i < n && s[i] == u'-') ++i;
    if (!digit(i)) return false;
    if (s[i] == u'0')
        ++i;
    else
        while (digit(i)) ++i;
    if (i < n && s[i] == u'.') {
        ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
        if (!digit(i)) return false;
        while (digit(i)) ++i;
    }
    return i == n;
}

void TQVExportToJSON::AppendEscaped(QString& Out, QStringView Text, QChar Quote, bool EscapeSlash) {
    static const char hex[] = "0123456789abcdef";
    for (QChar ch : Text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            Out += QLatin1StringView("\\\"");
            continue;
        case u'\\':
            Out += QLatin1StringView("\\\\");
            continue;
        case u'\b':
            Out += QLatin1StringView("\\b");
            continue;
        case u'\f':
            Out += QLatin1StringView("\\f");
            continue;
        case u'\n':
            Out += QLatin1StringView("\\n");
            continue;
        case u'\r':
            Out += QLatin1StringView("\\r");
            continue;
        case u'\t':
            Out += QLatin1StringView("\\t");
            continue;
        case u'/':
            if (EscapeSlash) {
                Out += QLatin1StringView("\\/");
                continue;
            }
            break;
        default:
            break;
        }
        // U+2028 and U+2029 are legal in JSON strings but were line ends in older JavaScript, so
        // they are escaped too.
        if (c < 0x20 || c == 0x2028 || c == 0x2029 || (ch == Quote && c != u'"')) {
            Out += QLatin1StringView("\\u");
            Out += QLatin1Char(hex[(c >> 12) & 0xF]);
            Out += QLatin1Char(hex[(c >> 8) & 0xF]);
            Out += QLatin1Char(hex[(c >> 4) & 0xF]);
            Out += QLatin1Char(hex[c & 0xF]);
            continue;
        }
        Out += ch;
    }
}

// The scan must stop at every character AppendEscaped would change; a case added there has to be
// added here, or such text goes out unescaped. Plain text is written straight from the view
// without a copy.
void TQVExportToJSON::WriteText(QStringView Text, QChar Quote, bool EscapeSlash) {
    bool plain = true;
    for (QChar ch : Text) {
        const char16_t c = ch.unicode();
        if (c < 0x20 || c == u'"' || c == u'\\' || c == 0x2028 || c == 0x2029 || ch == Quote ||
            (EscapeSlash && c == u'/')) {
            plain = false;
            break;
        }
    }
    const QStringView q(&Quote, 1);
    PutView(this, q);
    if (plain) {
        PutView(this, Text);
    } else {
        // FCell is emptied before Text is read, so a Text that needs escapes must not be a view of
        // FCell.
        FCell.resize(0);
        AppendEscaped(FCell, Text, Quote, EscapeSlash);
        PutView(this, FCell);
    }
    PutView(this, q);
}

// An empty result stands for null or for a zero blanked by BlankIfZero; WriteData then decides
// between skipping the cell, null and an empty string.
QString TQVExportToJSON::GetFieldStr(TField* Field) {
    if (!Field || Field->IsNull()) return {};
    const TFieldType t = Field->DataType();
    if (t == ftBoolean)
        return Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    if (t == ftDate && ISODateTimes) {
        // A date as the dataset holds it, without a date-time of the local zone.
        QVariant holder;
        const QVariant& v = Field->ValueRef(holder);
        if (v.typeId() == QMetaType::QDate) {
            const QDate d = *static_cast<const QDate*>(v.constData());
            // 1899-12-30 is day zero of the date-time number, the same value the DateTimeToDouble
            // test below blanks.
            if (!d.isValid() || (BlankIfZero && d == QDate(1899, 12, 30))) return {};
            return ISO8601Text(d);
        }
    }
    if (t == ftDate || t == ftTime || t == ftDateTime) {
        // Also reached by date fields whose value is not held as a QDate.
        const QDateTime dt = Field->AsDateTime();
        if (!dt.isValid() || (BlankIfZero && DateTimeToDouble(dt) == 0)) return {};
        if (ISODateTimes) return ISO8601Text(t, dt);
        // Milliseconds since 1970-01-01 00:00 of the date and time as they stand.
        const qint64 ms =
            QDate(1970, 1, 1).daysTo(dt.date()) * 86400000LL + dt.time().msecsSinceStartOfDay();
        return QStringLiteral("/Date(") + QString::number(ms) + QStringLiteral(")/");
    }
    if (t == ftFloat && !Has(soFieldMask)) {
        // Numbers are values here: every digit that tells the double apart.
        const double v = Field->AsFloat();
        // Infinities and NaN are left to the inherited formatting, as are floats under a field
        // mask.
        if (std::isfinite(v)) {
            if (BlankIfZero && v == 0) return {};
            return ShortestDoubleText(v);
        }
    }
    return TQVExportToCellFile::GetFieldStr(Field);
}

void TQVExportToJSON::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    // Starts each file with a fresh top level; otherwise flags left by an earlier run would put a
    // comma before the first object.
    FStates.assign(1, TLevelState());
    FFirstRow = true;
    FInFirstRow = false;
    FFlatArrayOpen = false;
    // The exported columns in order, so that FColNo can index them directly in CurrentColumn;
    // their number also opens the flat array of RJSON.
    FMasterCols.clear();
    for (const auto& c : Columns)
        if (IsExported(c.get())) FMasterCols.push_back(c.get());
    // A byte-order mark only for UTF-16: JSON text in UTF-8 carries none.
    if (OutputStream && CharacterSet == csUnicode) Out().Put("\xFF\xFE", 2);
    PutView(this, u"[\r\n");
}

// Does nothing when no flat array is open, so both WriteDataEnd and WriteFileEnd may call it.
void TQVExportToJSON::CloseFlatArray() {
    if (!FFlatArrayOpen) return;
    PutView(this, u"\r\n ]");
    FFlatArrayOpen = false;
}

void TQVExportToJSON::WriteFileEnd() {
    CloseFlatArray();
    // An object leaves its line open, so the bracket needs a line break first. Without items the
    // line break after the opening bracket is still the last thing written.
    PutView(this, State(0).HasItem ? u"\r\n]\r\n" : u"]\r\n");
    TQVExportToCellFile::WriteFileEnd();
}

void TQVExportToJSON::WriteDetailLevels(TQVXCustomDataEngine* Engine, TQVXDataLevels* Levels,
                                        int& ARow) {
    // The rows of RJSON are flat value lists: detail rows have no place there.
    if (JSONForm == ejfRJSON) return;
    TQVExportToCellFile::WriteDetailLevels(Engine, Levels, ARow);
}

void TQVExportToJSON::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    const int d = Statistic.CurrentDataLevel;
    // The top level needs no array of its own here, as WriteFileBegin has opened it.
    if (d <= 0 || !Statistic.CurrentDetailLevel) return;
    // The rows of a detail level become an array member of the master object.
    TLevelState& parent = State(d - 1);
    // The master object is still open at this point, so the caption follows its cells as one more
    // member and needs a comma if there were any.
    if (parent.HasMember) PutView(this, u",");
    parent.HasMember = true;
    if (JSONForm == ejfSpaceFormatted) {
        PutView(this, u"\r\n");
        PutView(this, QStringView(kSpaces, std::min(2 * (d - 1) + 2 + 4, 64)));
    } else {
        PutView(this, u" ");
    }
    WriteText(Statistic.CurrentDetailLevel->Caption, u'"', false);
    PutView(this, u": [");
    // Each master row opens a new detail array, so the flags of the previous one must not carry
    // over. This comes last because the call may grow FStates while parent refers into it.
    State(d) = TLevelState();
}

void TQVExportToJSON::WriteDataEnd() {
    // The level is read and the bracket written before the inherited method runs.
    const int d = Statistic.CurrentDataLevel;
    if (d > 0 && Statistic.CurrentDetailLevel) {
        if (JSONForm == ejfSpaceFormatted) {
            PutView(this, u"\r\n");
            PutView(this, QStringView(kSpaces, std::min(2 * d + 2, 64)));
            PutView(this, u"]");
        } else {
            PutView(this, u" ]");
        }
    } else if (d == 0) {
        CloseFlatArray();
    }
    TQVExportToCellFile::WriteDataEnd();
}

void TQVExportToJSON::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    const int d = Statistic.CurrentDataLevel;
    TLevelState& st = State(d);
    st.HasMember = false;
    const bool data = IsDataArea && d == 0;
    // The first data row of RJSON is a normal object that supplies the names. With columns x and
    // y, the rows (1, a), (2, b) and (3, c) give one object for the first, then [2, 2, "b" and on
    // the next line , 3, "c" in the same array.
    if (JSONForm == ejfRJSON && data && !FFirstRow) {
        // Further rows of RJSON: one array of values after the column count.
        if (!FFlatArrayOpen) {
            // The comma needs no test: this branch is reached only after a first data row has been
            // written as an object.
            PutView(this, u",\r\n [");
            FCell.setNum(int(FMasterCols.size()));
            PutView(this, FCell);
            FFlatArrayOpen = true;
        } else {
            PutView(this, u"\r\n  ");
        }
        st.HasMember = true;
        FInFirstRow = false;
        return;
    }
    FInFirstRow = data && FFirstRow;
    if (d == 0) {
        if (st.HasItem) PutView(this, u",\r\n");
    } else {
        // The bracket of a detail array leaves its line open, so even the first row starts with a
        // line break; at the top level WriteFileBegin has already ended the line.
        PutView(this, st.HasItem ? u",\r\n" : u"\r\n");
    }
    st.HasItem = true;
    if (JSONForm == ejfSpaceFormatted) PutView(this, QStringView(kSpaces, std::min(2 * d + 2, 64)));
    PutView(this, JSONForm == ejfSpaceFormatted ? u" {\r\n" : u" {");
}

void TQVExportToJSON::WriteRowEnd() {
    const int d = Statistic.CurrentDataLevel;
    // Rows inside the flat array have no braces to close.
    const bool flat = FFlatArrayOpen && IsDataArea && d == 0;
    if (!flat) {
        if (JSONForm == ejfSpaceFormatted) {
            // Members carry no line break after them, while an object without members still stands
            // at the start of a new line.
            if (State(d).HasMember) PutView(this, u"\r\n");
            PutView(this, QStringView(kSpaces, std::min(2 * d + 2, 64)));
        }
        PutView(this, u" }");
    }
    // Cleared only when the row ends, so that all cells of the first row still see it as an
    // object.
    if (IsDataArea && d == 0) FFirstRow = false;
    TQVExportToCellFile::WriteRowEnd();
}

TQVXColumn* TQVExportToJSON::CurrentColumn() const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    // The master level uses the list made in WriteFileBegin. For a detail level the columns are
    // counted anew, and k advances only on exported ones, because FColNo does not count the
    // others.
    if (!L)
        return FColNo >= 0 && size_t(FColNo) < FMasterCols.size() ? FMasterCols[size_t(FColNo)]
                                                                  : nullptr;
    int k = 0;
    for (const auto& c : L->Columns)
        if (IsExported(c.get()) && k++ == FColNo) return c.get();
    return nullptr;
}

// Any text means not null. For an empty text the field is asked first, then the cell's own value,
// then the source of the current column. An empty constant is an empty string, not null.
bool TQVExportToJSON::CellIsNull(const TQVXCell& Cell) const {
    if (!Cell.Text.isEmpty()) return false;
    if (Cell.Field) return Cell.Field->IsNull();
    if (Cell.Value) return VarIsEmptyOrNull(*Cell.Value);
    TQVXColumn* c = CurrentColumn();
    if (!c) return false;
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    TQVXCustomDataEngine* e = L ? L->SourceDataEngine : FSourceDataEngine;
    switch (c->ColumnKind) {
    case ckField:
        return e && VarIsEmptyOrNull(e->GetFieldValue(c));
    case ckSysVar:
        return VarIsEmptyOrNull(const_cast<TQVExportToJSON*>(this)->GetSysValue(c->FieldName));
    case ckConstant:
        return false;
    }
    return false;
}

void TQVExportToJSON::WriteData(TQVXCell& Cell) {
    // Asked before PrepareCell, so the answer rests on the cell as it was handed in.
    const bool wasNull = IsDataArea && CellIsNull(Cell);
    PrepareCell(Cell);
    if (!OutputStream) return;
    // Cells with a field get these forms from GetFieldStr; this does the same for sources without
    // fields. Empty texts are left alone so that a blanked value stays blank.
    if (!Cell.Field && !Cell.Text.isEmpty() && Cell.Value) {
        const QVariant& v = *Cell.Value;
        if (Cell.Type == ctDouble && v.typeId() == QMetaType::Double && std::isfinite(v.toDouble()))
            Cell.Text = ShortestDoubleText(v.toDouble());
        else if (ISODateTimes) {
            // Dates of sources without fields.
            const QString iso = ISO8601Text(v);
            if (!iso.isEmpty()) Cell.Text = iso;
        }
    }
    const int d = Statistic.CurrentDataLevel;
    const bool rjson = JSONForm == ejfRJSON && IsDataArea && d == 0;
    const bool flat = rjson && FFlatArrayOpen;

    // Kind of value: null, raw literal, true/false or a string.
    enum { vNull, vRaw, vTrue, vFalse, vString, vBase64 } kind = vString;
    const bool stringType = Cell.Type == ctString || Cell.Type == ctMEMO || Cell.Type == ctDate ||
                            Cell.Type == ctTime || Cell.Type == ctDateTime ||
                            Cell.Type == ctGraphic || Cell.Type == ctBLOB;
    if (Cell.Text.isEmpty()) {
        // Skipped cells keep their place in RJSON, where positions name them.
        if (!Has(soExportBlankValues) && !rjson) return;
        // An empty string is written only for a string-like type that was not null and has a quote
        // character. An empty integer gives null, as does a cell without QuoteTerm.
        kind = (wasNull || !stringType || QuoteTerm.isNull()) ? vNull : vString;
    } else if (BLOBEncoding == beEncode64 && ((Cell.Field && Cell.Field->IsBlob()) ||
                                              Cell.Type == ctMEMO || Cell.Type == ctGraphic)) {
        kind = vBase64;
    } else if (QuoteTerm.isNull()) {
        kind = vRaw;
    } else if (Cell.Type == ctBoolean) {
        // A text that matches neither setting keeps the initial kind and is written as a string.
        if (Cell.Text == DataFormats.BooleanTrue)
            kind = vTrue;
        else if (Cell.Text == DataFormats.BooleanFalse)
            kind = vFalse;
    } else if (Cell.Type == ctInteger || Cell.Type == ctDouble || Cell.Type == ctCurrency) {
        // Text changed by a mask or by grouping, such as 1,234, fails the test and goes out as a
        // string, which keeps the file valid.
        if (IsJSONNumber(Cell.Text)) kind = vRaw;
    }

    TLevelState& st = State(d);
    // Cells of the flat array have no names, and the comma is written before each one because the
    // column count stands first.
    if (flat) {
        PutView(this, u", ");
    } else {
        if (st.HasMember) PutView(this, JSONForm == ejfSpaceFormatted ? u",\r\n" : u",");
        st.HasMember = true;
        if (JSONForm == ejfSpaceFormatted) {
            PutView(this, QStringView(kSpaces, std::min(2 * d + 2, 64)));
            PutView(this, u"   ");
        }
        PutView(this, u" ");
        // Names are quoted even when QuoteTerm is null and values go out raw.
        const QChar nq = QuoteTerm.isNull() ? QChar(u'"') : QuoteTerm;
        if (Cell.Field) {
            WriteText(Cell.Field->DisplayLabel(), nq, false);
        } else if (!IsDataArea) {
            // Lines outside the data area have no column, so the row number names them: row 3
            // gives LINE3.
            FPad = QStringLiteral("LINE") + QString::number(Cell.Row);
            WriteText(FPad, nq, false);
        } else {
            const TQVXColumn* c = CurrentColumn();
            const QString& n = c ? NameUsingCaption(c) : FPad;
            WriteText(n, nq, false);
        }
        PutView(this, u": ");
    }

    switch (kind) {
    case vNull:
        PutView(this, u"null");
        break;
    case vTrue:
        PutView(this, u"true");
        break;
    case vFalse:
        PutView(this, u"false");
        break;
    case vRaw:
        PutView(this, Cell.Text);
        break;
    case vString: {
        const bool isDate =
            Cell.Field && (Cell.Field->DataType() == ftDate || Cell.Field->DataType() == ftTime ||
                           Cell.Field->DataType() == ftDateTime);
        // Only date fields have their slashes escaped, giving \/Date(86401000)\/. The ISO forms
        // contain none and are not changed by it.
        WriteText(Cell.Text, QuoteTerm, isDate);
        break;
    }
    case vBase64: {
        QByteArray bytes;
        if (Cell.Field && Cell.Field->IsBlob() && !IsMemoType(Cell.Field->DataType()))
            bytes = Cell.Field->AsBytes();
        else
            bytes = QVXUtf8Encode(Cell.Text);
        FCell = QString::fromLatin1(Encode64(bytes));
        if (QuoteTerm.isNull())
            PutView(this, FCell);
        else
            WriteText(FCell, QuoteTerm, false);
        break;
    }
    }
}

} // namespace QVX
