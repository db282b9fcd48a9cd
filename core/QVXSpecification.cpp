// Specification files: saving and loading the settings of a component.
#include "QVXSpecification.h"

#include "QVXConvert.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace QVX {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

// Value of "\uXXXX" starting at S[i] (the backslash); -1 when there is none.
int UnicodeEscapeAt(const QString& S, qsizetype i) {
    if (i + 6 > S.size()) return -1;
    if (S.at(i + 1) != u'u') return -1;
    int v = 0;
    for (int k = 2; k < 6; ++k) {
        const int d = HexValue(S.at(i + k));
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Name of the file being read, for error messages of the string-level load.
thread_local const QString* tlsSourceName = nullptr;

class TSourceNameScope {
public:
    explicit TSourceNameScope(const QString& Name) : FPrev(tlsSourceName), FName(Name) {
        tlsSourceName = &FName;
    }
    ~TSourceNameScope() { tlsSourceName = FPrev; }
    TSourceNameScope(const TSourceNameScope&) = delete;
    TSourceNameScope& operator=(const TSourceNameScope&) = delete;

private:
    const QString* FPrev;
    QString FName;
};

QString CurrentSourceName() {
    return tlsSourceName ? *tlsSourceName : QString();
}

// Line (from 1) of byte offset Pos in 8-bit data with CR LF, CR or LF breaks.
int LineOfByte(const QByteArray& Data, qsizetype Pos) {
    int line = 1;
    for (qsizetype i = 0; i < Pos && i < Data.size(); ++i) {
        if (Data[i] == '\n')
            ++line;
        else if (Data[i] == '\r' && (i + 1 >= Data.size() || Data[i + 1] != '\n'))
            ++line;
    }
    return line;
}

// Offset of the first invalid UTF-8 sequence from Start; -1 when valid.
qsizetype InvalidUtf8At(const QByteArray& Data, qsizetype Start) {
    const auto* p = reinterpret_cast<const uchar*>(Data.constData());
    const qsizetype n = Data.size();
    qsizetype i = Start;
    while (i < n) {
        const uchar b = p[i];
        int len = 0;
        uint cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return i;
        if (cp >= 0xD800 && cp <= 0xDFFF) return i;
        i += len;
    }
    return -1;
}

QStringList SplitLines(const QString& Text) {
    QStringList lines;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c != u'\r' && c != u'\n') continue;
        lines.append(Text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(Text.mid(start));
    return lines;
}

QString Utf16Text(const QByteArray& Data, qsizetype Start, bool BigEndian) {
    const qsizetype units = (Data.size() - Start) / 2;
    QString s(units, Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(Data.constData()) + Start;
    for (qsizetype i = 0; i < units; ++i) {
        const uchar a = p[2 * i], b = p[2 * i + 1];
        s[i] = QChar(char16_t(BigEndian ? (a << 8) | b : (b << 8) | a));
    }
    return s;
}

// ---- value conversion ------------------------------------------------------

QString BoolStr(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
bool StrBool(const QString& s) {
    return s == u"1";
}

bool ParseInt64(const QString& s, qint64& v) {
    bool ok = false;
    v = s.trimmed().toLongLong(&ok, 10);
    return ok;
}

bool ParseInt(const QString& s, int& v) {
    qint64 x;
    if (!ParseInt64(s, x) || x < std::numeric_limits<int>::min() ||
        x > std::numeric_limits<int>::max())
        return false;
    v = int(x);
    return true;
}

// Ordinal of an enumeration in [0, Max]; false keeps the current value.
template <class E> bool ParseOrdinal(const QString& s, int Max, E& v) {
    int x;
    if (!ParseInt(s, x) || x < 0 || x > Max) return false;
    v = E(x);
    return true;
}

// Colours are stored as signed 32-bit integers (system colours negative);
// unsigned values are accepted too.
QString ColorStr(TColor c) {
    return QString::number(qint32(c));
}
bool ParseColor(const QString& s, TColor& c) {
    qint64 x;
    if (!ParseInt64(s, x) || x < std::numeric_limits<qint32>::min() ||
        x > qint64(std::numeric_limits<quint32>::max()))
        return false;
    c = TColor(quint32(x));
    return true;
}

// Shortest text that reads back as the same float, always with ".".
QString FloatStr(float f) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// "." or (older files) "," as decimal separator; the trimmed value must be a
// finite number.
bool ParseFloat(const QString& s, float& f) {
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    if (t.contains(u',')) {
        if (t.contains(u'.') || t.count(u',') > 1) return false;
        t.replace(u',', u'.');
    }
    for (QChar c : t)
        if (!(c.isDigit() || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
    const QByteArray a = t.toLatin1();
    const char* first = a.constData() + (a.startsWith('+') ? 1 : 0);
    float v = 0;
    const auto r = std::from_chars(first, a.constData() + a.size(), v);
    if (r.ec != std::errc() || r.ptr != a.constData() + a.size() || !std::isfinite(v)) return false;
    f = v;
    return true;
}

QString FontSpec(TAlignment Alignment, TColor Color, const TFont& Font) {
    return QString::number(int(Alignment)) + u',' + ColorStr(Color) + u',' +
           SpecEscape(Font.Name, seFontItem) + u',' + QString::number(Font.Charset) + u',' +
           ColorStr(Font.Color) + u',' + QString::number(Font.Size) + u',' +
           QString::number(Font.Style);
}

// Applies a font specification; an empty item keeps its value, an item that
// does not convert keeps it and every one after it.
void ApplyFontSpec(const QString& Value, bool Escaped, TAlignment& Alignment, TColor& Color,
                   TFont& Font) {
    const QStringList items = SpecSplitFontItems(Value, Escaped);
    for (int i = 0; i < items.size() && i < 7; ++i) {
        const QString& it = items[i];
        if (it.isEmpty()) continue;
        bool ok = true;
        switch (i) {
        case 0:
            ok = ParseOrdinal(it, int(taCenter), Alignment);
            break;
        case 1:
            ok = ParseColor(it, Color);
            break;
        case 2:
            Font.Name = it;
            break;
        case 3:
            ok = ParseInt(it, Font.Charset);
            break;
        case 4:
            ok = ParseColor(it, Font.Color);
            break;
        case 5:
            ok = ParseInt(it, Font.Size);
            break;
        case 6: {
            int st;
            ok = ParseInt(it, st) && st >= 0 && st <= 15;
            if (ok) Font.Style = st;
            break;
        }
        }
        if (!ok) return;
    }
}

const QString kMapSep = QStringLiteral(" = ");

QString HexChar(QChar c) {
    return Translate(QString(c), true);
}

// TableType without its "te" prefix, and back (without regard to case).
QString TableTypeKey(TTableTypeExport t) {
    return TableTypeName(t).mid(2);
}

bool FindTableType(const QString& Name, TTableTypeExport& t) {
    const QMetaEnum me = QMetaEnum::fromType<TTableTypeExport>();
    const QString wanted = QStringLiteral("te") + Name;
    for (int i = 0; i < me.keyCount(); ++i) {
        if (wanted.compare(QLatin1String(me.key(i)), Qt::CaseInsensitive) == 0) {
            t = TTableTypeExport(me.value(i));
            return true;
        }
    }
    return false;
}

QString ApplicationTitle() {
    return QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
}

// Settings read from a specification before any of them is applied.
struct TStaging {
    QString FileName, TableName;
    TQVOptions Options;
    bool ExportIfEmpty = false, AddTitle = false, BlankIfZero = false, SelectedRecord = false;
    int RowsPerFile = 0;
    TCharacterSet CharacterSet = csUnicode;
    TActionAfterExport ActionAfterExport = aeNone;
    bool HasTableType = false;
    TTableTypeExport TableType = teParadox;
    TQVExportStyle ExportStyle;
    TQVXLayout Layout = elColumnar;
    TQVXPageSetup PageSetup;
    TQVXSendTo SendTo;
    QStringList Header, Footer;
    QString Separator, TextQualifier, RecordSeparator;
    bool Fixed = false, AutoFitColumns = false;
    TQVXDataFormats DataFormats;
};

} // namespace

// ---- exception -------------------------------------------------------------

EQVXSpecificationError::EQVXSpecificationError(const QString& FileName, int Line,
                                               const QString& Reason)
    : Exception(FileName.isEmpty()
                    ? QStringLiteral("Invalid specification, line %1: %2").arg(Line).arg(Reason)
                    : QStringLiteral("Invalid specification file \"%1\", line %2: %3")
                          .arg(FileName)
                          .arg(Line)
                          .arg(Reason)),
      FFileName(FileName), FLine(Line), FReason(Reason) {}

// ---- escapes ---------------------------------------------------------------

QString SpecEscape(const QString& S, int Flags) {
    const qsizetype n = S.size();
    const bool fontItem = Flags & seFontItem;
    const bool mapField = Flags & seMapField;
    const bool mapName = mapField || (Flags & seMapName);
    // Characters written as \uXXXX.
    auto asCode = [&](qsizetype j) {
        const QChar c = S.at(j);
        if (!c.isSpace() || !mapName) return false;
        if (j == 0 || j == n - 1) return true;
        // " =" followed by a blank or by the separator after the field name.
        return mapField && c == u' ' && S.at(j + 1) == u'=' && (j + 2 == n || S.at(j + 2) == u' ');
    };
    auto escaped = [&](qsizetype j) {
        const QChar c = S.at(j);
        return c == u'\\' || c == u'\r' || c == u'\n' || (fontItem && c == u',') || asCode(j);
    };
    // A backslash is doubled when what follows it would read as an escape.
    auto needsDouble = [&](qsizetype j) {
        if (j >= n) return fontItem; // a comma separator follows a font item
        const QChar c = S.at(j);
        if (escaped(j) || c == u'r' || c == u'n' || c == u',') return true;
        if (c == u'u' && j + 4 < n) {
            for (int k = 1; k <= 4; ++k)
                if (HexValue(S.at(j + k)) < 0) return false;
            return true;
        }
        return false;
    };
    QString r;
    r.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (c == u'\\') {
            r += needsDouble(i + 1) ? QStringLiteral("\\\\") : QStringLiteral("\\");
        } else if (c == u'\r') {
            r += QStringLiteral("\\r");
        } else if (c == u'\n') {
            r += QStringLiteral("\\n");
        } else if (fontItem && c == u',') {
            r += QStringLiteral("\\,");
        } else if (asCode(i)) {
            const char16_t u = c.unicode();
            r += QStringLiteral("\\u");
            for (int k = 12; k >= 0; k -= 4) r += QChar(kHexDigits[(u >> k) & 0xF]);
        } else {
            r += c;
        }
    }
    return r;
}

QString SpecUnescape(const QString& S) {
    if (!S.contains(u'\\')) return S;
    const qsizetype n = S.size();
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (c != u'\\' || i + 1 >= n) {
            r += c;
            continue;
        }
        const QChar e = S.at(i + 1);
        if (e == u'\\')
            r += u'\\';
        else if (e == u'r')
            r += u'\r';
        else if (e == u'n')
            r += u'\n';
        else if (e == u',')
            r += u',';
        else if (const int v = UnicodeEscapeAt(S, i); v >= 0) {
            r += QChar(char16_t(v));
            i += 4;
        } else {
            r += c; // an ordinary backslash
            continue;
        }
        ++i;
    }
    return r;
}

QStringList SpecSplitFontItems(const QString& S, bool Escaped) {
    if (!Escaped) return S.split(u',');
    QStringList items;
    const qsizetype n = S.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S.at(i);
        if (c == u'\\' && i + 1 < n) {
            ++i;
        } else if (c == u',') {
            items.append(SpecUnescape(S.mid(start, i - start)));
            start = i + 1;
        }
    }
    items.append(SpecUnescape(S.mid(start)));
    return items;
}

// ---- encodings -------------------------------------------------------------

QByteArray EncodeSpecificationLines(const QStringList& Lines, TCharacterSet CharacterSet) {
    QString text;
    qsizetype len = 0;
    for (const QString& l : Lines) len += l.size() + 2;
    text.reserve(len);
    for (const QString& l : Lines) {
        text += l;
        text += QLatin1String("\r\n");
    }
    QByteArray out;
    if (CharacterSet == csUnicode) {
        out.reserve(2 + text.size() * 2);
        out.append("\xFF\xFE", 2);
        for (QChar c : text) {
            const char16_t u = c.unicode();
            out.append(char(u & 0xFF));
            out.append(char(u >> 8));
        }
        return out;
    }
    if (CharacterSet != csUTF8) {
        out.reserve(text.size());
        bool fits = true;
        for (QChar c : text) {
            const int b = AnsiByte(c.unicode());
            if (b < 0) {
                fits = false;
                break;
            }
            out.append(char(b));
        }
        if (fits) return out;
        out.clear();
    }
    out.append("\xEF\xBB\xBF", 3);
    out.append(text.toUtf8());
    return out;
}

QStringList DecodeSpecificationText(const QByteArray& Data, const QString& SourceName) {
    const qsizetype n = Data.size();
    const auto* p = reinterpret_cast<const uchar*>(Data.constData());
    auto utf16 = [&](qsizetype start, bool be) {
        const QStringList lines = SplitLines(Utf16Text(Data, start, be));
        if ((n - start) % 2 != 0)
            throw EQVXSpecificationError(SourceName, int(std::max<qsizetype>(lines.size(), 1)),
                                         QStringLiteral("truncated UTF-16 text"));
        return lines;
    };
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        const qsizetype bad = InvalidUtf8At(Data, 3);
        if (bad >= 0)
            throw EQVXSpecificationError(SourceName, LineOfByte(Data, bad),
                                         QStringLiteral("invalid or truncated UTF-8 text"));
        return SplitLines(QString::fromUtf8(Data.constData() + 3, n - 3));
    }
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf16(2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16(2, true);
    // UTF-16 without a mark (streams of older versions): a line starts with
    // an ASCII character, so one byte of its first unit is zero.
    if (n >= 2 && p[0] != 0 && p[1] == 0) return utf16(0, false);
    if (n >= 2 && p[0] == 0 && p[1] != 0) return utf16(0, true);
    QString text(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) text[i] = AnsiChar(p[i]);
    return SplitLines(text);
}

// ---- reader ----------------------------------------------------------------

TQVXSpecificationReader::TQVXSpecificationReader(const QStringList& Lines,
                                                 const QString& SourceName)
    : FSourceName(SourceName) {
    FValues.reserve(Lines.size());
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString& line = Lines[i];
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';')) continue;
        if (t.startsWith(u'[') && t.endsWith(u']') && t.size() >= 2) continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
        if (key.isEmpty()) {
            if (t.startsWith(u'[') && eq < 0)
                throw EQVXSpecificationError(SourceName, int(i + 1),
                                             QStringLiteral("section without \"]\""));
            QString shown = t.left(40);
            if (t.size() > 40) shown += QStringLiteral("...");
            throw EQVXSpecificationError(
                SourceName, int(i + 1),
                QStringLiteral("expected \"[section]\" or \"key=value\", found \"%1\"").arg(shown));
        }
        const QString k = key.toLower();
        if (!FValues.contains(k)) FValues.insert(k, line.mid(eq + 1));
    }
    FEscaped = RawValue(QString::fromUtf16(kSpecEscapesKey)) == u"1";
}

bool TQVXSpecificationReader::Contains(const QString& Key) const {
    return FValues.contains(Key.toLower());
}

QString TQVXSpecificationReader::RawValue(const QString& Key) const {
    return FValues.value(Key.toLower());
}

QString TQVXSpecificationReader::Value(const QString& Key) const {
    const QString v = RawValue(Key);
    return FEscaped ? SpecUnescape(v) : v;
}

// ---- component -------------------------------------------------------------

void TQVExportBaseComponent::SaveSpecificationToStringList(QStringList& List,
                                                           const QString& SpecName) {
    List.clear();
    auto section = [&](const char* name) {
        if (!List.isEmpty()) List.append(QString());
        List.append(QString(u'[') + QLatin1String(name) + u']');
    };
    // Every value goes through SpecEscape; numbers and hex texts never change.
    auto add = [&](const QString& key, const QString& value) {
        List.append(key + u'=' + SpecEscape(value));
    };
    auto addRaw = [&](const QString& key, const QString& value) {
        List.append(key + u'=' + value);
    };
    auto num = [](qint64 v) { return QString::number(v); };

    section("Common");
    add(QStringLiteral("App"), ApplicationTitle());
    addRaw(QStringLiteral("Description"), QStringLiteral("QVExport: specification"));
    add(QStringLiteral("Specification"), SpecName);
    addRaw(QStringLiteral("TableType"), TableTypeKey(TableType()));
    addRaw(QStringLiteral("AddTitle"), BoolStr(AddTitle));
    addRaw(QStringLiteral("BlankIfZero"), BoolStr(BlankIfZero));
    add(QStringLiteral("SourceFileName"), FileName());
    addRaw(QStringLiteral("SelectedRecord"), BoolStr(SelectedRecord));
    add(QStringLiteral("TableName"), TableName);
    addRaw(QStringLiteral("CharacterSet"), num(CharacterSet));
    add(QStringLiteral("SourceFileName"), FileName());
    addRaw(QStringLiteral("Options"), num(Options.toInt() & 0xFFFF));
    addRaw(QStringLiteral("ExportIfEmpty"), BoolStr(ExportIfEmpty));
    addRaw(QStringLiteral("RowsPerFile"), num(RowsPerFile));
    addRaw(QStringLiteral("ActionAfterExport"), num(ActionAfterExport));
    addRaw(QString::fromUtf16(kSpecEscapesKey), QStringLiteral("1"));

    section("ExportStyle");
    addRaw(QStringLiteral("Style"), num(ExportStyle.Style()));
    addRaw(QStringLiteral("OddColor"), ColorStr(ExportStyle.OddColor));
    addRaw(QStringLiteral("EvenColor"), ColorStr(ExportStyle.EvenColor));
    addRaw(QStringLiteral("Layout"), num(Layout));

    section("PageSetup");
    addRaw(QStringLiteral("Measure"), num(PageSetup.Measure));
    addRaw(QStringLiteral("UseDefault"), BoolStr(PageSetup.UseDefault));
    addRaw(QStringLiteral("TopMargin"), FloatStr(PageSetup.TopMargin));
    addRaw(QStringLiteral("BottomMargin"), FloatStr(PageSetup.BottomMargin));
    addRaw(QStringLiteral("LeftMargin"), FloatStr(PageSetup.LeftMargin));
    addRaw(QStringLiteral("RightMargin"), FloatStr(PageSetup.RightMargin));
    addRaw(QStringLiteral("TableWidth"), FloatStr(PageSetup.TableWidth));
    addRaw(QStringLiteral("Orientation"), num(PageSetup.Orientation));

    section("SendTo");
    add(QStringLiteral("Recipient"), SendTo.EMailRecipient);
    add(QStringLiteral("Subject"), SendTo.EMailSubject);
    addRaw(QStringLiteral("OpenDialog"), BoolStr(SendTo.EMailOpenBeforeSend));

    section("Mappings");
    addRaw(QStringLiteral("Count"), num(Columns.Count()));
    const int version = MappingVersion();
    int ordinal = 0;
    for (int i = 0; i < Columns.Count(); ++i) {
        const TQVXColumn* c = Columns[i];
        QString mapped;
        if (IsExported(c)) {
            if (version == 1)
                mapped = QStringLiteral("Text%1-%2").arg(ordinal).arg(c->Width);
            else if (version == 2)
                mapped = QStringLiteral("Field%1").arg(ordinal);
            else
                mapped = c->Title.Caption;
            ++ordinal;
        }
        // A nameless column without mapped name is written as an empty value:
        // " = " alone would drop it.
        const QString value =
            c->FieldName.isEmpty() && mapped.isEmpty()
                ? QString()
                : SpecEscape(c->FieldName, seMapField) + kMapSep + SpecEscape(mapped, seMapName);
        addRaw(QStringLiteral("Map") + num(i), value);
    }

    if (Columns.Count() > 0) {
        section("COLUMNS");
        for (int i = 0; i < Columns.Count(); ++i) {
            const TQVXColumn* c = Columns[i];
            addRaw(QStringLiteral("Col") + num(i), FontSpec(c->Alignment, c->Color, c->Font));
            addRaw(QStringLiteral("ColTitle") + num(i),
                   FontSpec(c->Title.Alignment, c->Title.Color, c->Title.Font));
            addRaw(QStringLiteral("Width") + num(i), num(c->Width));
        }
    }

    section("Header");
    addRaw(QStringLiteral("Count"), num(Header.size()));
    for (qsizetype i = 0; i < Header.size(); ++i) add(QStringLiteral("Header") + num(i), Header[i]);

    section("Footer");
    addRaw(QStringLiteral("Count"), num(Footer.size()));
    for (qsizetype i = 0; i < Footer.size(); ++i) add(QStringLiteral("Footer") + num(i), Footer[i]);

    section("Text");
    addRaw(QStringLiteral("FieldDelimiter"), Translate(Separator, true));
    addRaw(QStringLiteral("TextQualifier"), Translate(TextQualifier, true));
    addRaw(QStringLiteral("RecordSeparator"), Translate(RecordSeparator, true));
    addRaw(QStringLiteral("Fixed"), BoolStr(Fixed));
    addRaw(QStringLiteral("AutoFitColumns"), BoolStr(AutoFitColumns));
    int rowFirst = int(Header.size());
    if (AddTitle) {
        ++rowFirst;
        if (Has(soBlankRowAfterCaptions)) ++rowFirst;
    }
    addRaw(QStringLiteral("RowFirst"), num(rowFirst));
    addRaw(QStringLiteral("RowLast"), QStringLiteral("2147483647"));

    section("DataFormat");
    const TQVXDataFormats& df = DataFormats;
    addRaw(QStringLiteral("DateOrder"), num(df.DateOrder));
    addRaw(QStringLiteral("DateSeparator"), HexChar(df.DateSeparator));
    addRaw(QStringLiteral("TimeSeparator"), HexChar(df.TimeSeparator));
    addRaw(QStringLiteral("ThousandSeparator"), HexChar(df.ThousandSeparator));
    addRaw(QStringLiteral("DecimalSeparator"), HexChar(df.DecimalSeparator));
    add(QStringLiteral("CurrencyString"), df.CurrencyString);
    addRaw(QStringLiteral("FourDigitYear"), BoolStr(df.FourDigitYear));
    addRaw(QStringLiteral("LeadingZerosInDate"), BoolStr(df.LeadingZerosInDate));
    add(QStringLiteral("CustomDateTimeFormat"), df.CustomDateTimeFormat);
    add(QStringLiteral("BooleanTrue"), df.BooleanTrue);
    add(QStringLiteral("BooleanFalse"), df.BooleanFalse);
    addRaw(QStringLiteral("UseRegionalSettings"), BoolStr(df.UseRegionalSettings));
}

// The stream gets the byte-order mark of CharacterSet (UTF-8, UTF-16) so that
// LoadSpecificationFromStream reads back exactly what was written; a file of
// SaveSpecification is these bytes.
void TQVExportBaseComponent::SaveSpecificationToStream(QIODevice* Stream, const QString& SpecName) {
    if (!Stream) return;
    QStringList lines;
    SaveSpecificationToStringList(lines, SpecName);
    const QByteArray data = EncodeSpecificationLines(lines, CharacterSet);
    if (Stream->write(data) != data.size())
        throw EWriteError(
            QStringLiteral("Cannot write the specification: %1").arg(Stream->errorString()));
}

void TQVExportBaseComponent::LoadSpecificationFromStream(QIODevice* Stream) {
    if (!Stream) return;
    if (!Stream->isReadable())
        throw EReadError(QStringLiteral("Cannot read the specification: the stream is not open"));
    QString name = CurrentSourceName();
    if (name.isEmpty())
        if (auto* f = qobject_cast<QFileDevice*>(Stream)) name = f->fileName();
    const QByteArray data = Stream->readAll();
    const QStringList lines = DecodeSpecificationText(data, name);
    TSourceNameScope scope(name);
    LoadSpecificationFromStrings(lines);
}

// Everything is read and checked into a staging copy first; the component
// changes only when the whole list was valid.
void TQVExportBaseComponent::LoadSpecificationFromStrings(const QStringList& List) {
    const TQVXSpecificationReader r(List, CurrentSourceName());
    auto text = [&](const char* key) { return r.Value(QLatin1String(key)); };
    auto flag = [&](const char* key) { return StrBool(r.RawValue(QLatin1String(key))); };

    TStaging s;
    // 1. Common settings.
    s.FileName = text("SourceFileName");
    s.TableName = text("TableName");
    s.Options = Options;
    if (int o; ParseInt(r.RawValue(QStringLiteral("Options")), o) && o >= 0 && o <= 0xFFFF)
        s.Options = TQVOptions(o);
    s.ExportIfEmpty = flag("ExportIfEmpty");
    s.AddTitle = flag("AddTitle");
    s.BlankIfZero = flag("BlankIfZero");
    s.SelectedRecord = flag("SelectedRecord");
    if (!ParseInt(r.RawValue(QStringLiteral("RowsPerFile")), s.RowsPerFile)) s.RowsPerFile = 0;
    s.CharacterSet = CharacterSet;
    ParseOrdinal(r.RawValue(QStringLiteral("CharacterSet")), int(csUnicode), s.CharacterSet);
    s.ActionAfterExport = ActionAfterExport;
    ParseOrdinal(r.RawValue(QStringLiteral("ActionAfterExport")), int(aeEMail),
                 s.ActionAfterExport);
    // 2. Format.
    s.HasTableType = FindTableType(r.RawValue(QStringLiteral("TableType")), s.TableType);
    // 3. Style: a changed style loads its colours, which the keys may override.
    s.ExportStyle.Assign(ExportStyle);
    if (TQVXStyle st; ParseOrdinal(r.RawValue(QStringLiteral("Style")), int(esWheat), st))
        s.ExportStyle.SetStyle(st);
    ParseColor(r.RawValue(QStringLiteral("OddColor")), s.ExportStyle.OddColor);
    ParseColor(r.RawValue(QStringLiteral("EvenColor")), s.ExportStyle.EvenColor);
    s.Layout = Layout;
    ParseOrdinal(r.RawValue(QStringLiteral("Layout")), int(elTabularForm), s.Layout);
    // 4. Page setup.
    s.PageSetup.Assign(PageSetup);
    ParseOrdinal(r.RawValue(QStringLiteral("Measure")), int(emPicas), s.PageSetup.Measure);
    s.PageSetup.UseDefault = flag("UseDefault");
    ParseFloat(r.RawValue(QStringLiteral("TopMargin")), s.PageSetup.TopMargin);
    ParseFloat(r.RawValue(QStringLiteral("BottomMargin")), s.PageSetup.BottomMargin);
    ParseFloat(r.RawValue(QStringLiteral("LeftMargin")), s.PageSetup.LeftMargin);
    ParseFloat(r.RawValue(QStringLiteral("RightMargin")), s.PageSetup.RightMargin);
    ParseFloat(r.RawValue(QStringLiteral("TableWidth")), s.PageSetup.TableWidth);
    ParseOrdinal(r.RawValue(QStringLiteral("Orientation")), int(emLandscape),
                 s.PageSetup.Orientation);
    // 5. Mail.
    s.SendTo.Assign(SendTo);
    s.SendTo.EMailRecipient = text("Recipient");
    s.SendTo.EMailSubject = text("Subject");
    s.SendTo.EMailOpenBeforeSend = flag("OpenDialog");
    // 6. Columns.
    TQVXColumns cols(this);
    for (int n = 0;; ++n) {
        const QString mapKey = QStringLiteral("Map") + QString::number(n);
        if (!r.Contains(mapKey)) {
            if (n > 150) break;
            continue;
        }
        const QString raw = r.RawValue(mapKey);
        if (raw == kMapSep) continue;
        TQVXColumn* c = cols.Add();
        const qsizetype p = raw.indexOf(kMapSep);
        auto part = [&](const QString& v) {
            const QString t = v.trimmed();
            return r.Escaped() ? SpecUnescape(t) : t;
        };
        if (p >= 0) {
            c->FieldName = part(raw.left(p));
            c->Title.Caption = part(raw.mid(p + kMapSep.size()));
        } else {
            c->FieldName = part(raw);
        }
        if (c->Title.Caption.isEmpty()) {
            c->Title.Caption = c->FieldName;
            c->Visible = false;
        }
        const QString num = QString::number(n);
        ApplyFontSpec(r.RawValue(QStringLiteral("Col") + num), r.Escaped(), c->Alignment, c->Color,
                      c->Font);
        ApplyFontSpec(r.RawValue(QStringLiteral("ColTitle") + num), r.Escaped(), c->Title.Alignment,
                      c->Title.Color, c->Title.Font);
        ParseInt(r.RawValue(QStringLiteral("Width") + num), c->Width);
        if (n == std::numeric_limits<int>::max()) break;
    }
    // 7. Header and footer lines.
    auto readLines = [&](const QString& prefix, QStringList& out) {
        for (int n = 0; n < std::numeric_limits<int>::max(); ++n) {
            const QString v = r.Value(prefix + QString::number(n));
            if (v.isEmpty()) break;
            out.append(v);
        }
    };
    readLines(QStringLiteral("Header"), s.Header);
    readLines(QStringLiteral("Footer"), s.Footer);
    // 8. Text settings.
    s.Separator = Translate(r.RawValue(QStringLiteral("FieldDelimiter")), false);
    s.TextQualifier = Translate(r.RawValue(QStringLiteral("TextQualifier")), false);
    s.RecordSeparator = Translate(r.RawValue(QStringLiteral("RecordSeparator")), false);
    s.Fixed = flag("Fixed");
    s.AutoFitColumns = flag("AutoFitColumns");
    // 9. Data formats.
    s.DataFormats.Assign(DataFormats);
    TQVXDataFormats& df = s.DataFormats;
    ParseOrdinal(r.RawValue(QStringLiteral("DateOrder")), int(doMYD), df.DateOrder);
    auto sepChar = [&](const char* key, QChar& c) {
        const QString v = Translate(r.RawValue(QLatin1String(key)), false);
        if (!v.isEmpty()) c = v.at(0);
    };
    sepChar("DateSeparator", df.DateSeparator);
    sepChar("TimeSeparator", df.TimeSeparator);
    sepChar("ThousandSeparator", df.ThousandSeparator);
    sepChar("DecimalSeparator", df.DecimalSeparator);
    df.CurrencyString = text("CurrencyString");
    df.FourDigitYear = flag("FourDigitYear");
    df.LeadingZerosInDate = flag("LeadingZerosInDate");
    df.CustomDateTimeFormat = text("CustomDateTimeFormat");
    df.UseRegionalSettings = flag("UseRegionalSettings");
    df.BooleanTrue = text("BooleanTrue");
    df.BooleanFalse = text("BooleanFalse");

    // Apply.
    SetFileName(s.FileName);
    TableName = s.TableName;
    Options = s.Options;
    ExportIfEmpty = s.ExportIfEmpty;
    AddTitle = s.AddTitle;
    BlankIfZero = s.BlankIfZero;
    SelectedRecord = s.SelectedRecord;
    RowsPerFile = s.RowsPerFile;
    CharacterSet = s.CharacterSet;
    ActionAfterExport = s.ActionAfterExport;
    if (s.HasTableType) SetTableType(s.TableType);
    ExportStyle.Assign(s.ExportStyle);
    Layout = s.Layout;
    PageSetup.Assign(s.PageSetup);
    SendTo.Assign(s.SendTo);
    Bands.Clear();
    Columns.Assign(cols);
    Header = s.Header;
    Footer = s.Footer;
    Separator = s.Separator;
    TextQualifier = s.TextQualifier;
    RecordSeparator = s.RecordSeparator;
    Fixed = s.Fixed;
    AutoFitColumns = s.AutoFitColumns;
    DataFormats.Assign(s.DataFormats);
}

// The dialogs of ShowDialog and of an empty file name belong to the user
// interface; without one the names are used as given (an empty name saves
// or loads nothing). The file is written beside its target and moved into
// place, so a failed save leaves the old file as it was.
void TQVExportBaseComponent::SaveSpecification(const QString& SpecName, const QString& AFileName,
                                               bool ShowDialog) {
    Q_UNUSED(ShowDialog);
    QString fileName = AFileName;
    if (fileName.isEmpty() || SpecName.isEmpty()) return;
    if (OnBeforeSaveSpecification) OnBeforeSaveSpecification(this, fileName);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveSpecificationToStream(&buffer, SpecName);
    CreateDirIfNotExists(fileName);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.write(buffer.data()) != buffer.data().size() || !file.commit())
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    if (OnAfterSaveSpecification) OnAfterSaveSpecification(this, fileName);
}

void TQVExportBaseComponent::LoadSpecification(const QString& AFileName) {
    QString fileName = AFileName;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
    if (OnBeforeLoadSpecification) OnBeforeLoadSpecification(this, fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    {
        TSourceNameScope scope(fileName);
        LoadSpecificationFromStream(&file);
    }
    if (OnAfterLoadSpecification) OnAfterLoadSpecification(this, fileName);
}

} // namespace QVX
