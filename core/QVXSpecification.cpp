// Specification files: saving and loading the settings of a component.
#include <QVExport/core/QVXSpecification.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/core/QVXDialogs.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <limits>

namespace QVX {

QString WithoutSecrets(const QString& Connection) {
    QString s = Connection;
    // scheme://user:password@host/...
    static const QRegularExpression url(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^/:@]*):[^/@]*@"));
    s.replace(url, QStringLiteral("\\1@"));
    // ODBC attributes PWD=...; or Password=...; (a value may be braced, with
    // "}}" for a brace inside).
    static const QRegularExpression attr(
        QStringLiteral("(^|;)\\s*(PWD|Password)\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)(;|$)"),
        QRegularExpression::CaseInsensitiveOption);
    s.replace(attr, QStringLiteral("\\1"));
    return s;
}

namespace {

// A database target's file name is its connection text: kept without the
// password.
QString SavedFileName(const TQVExportBaseComponent& C) {
    const TTableTypeExport t = C.TableType();
    return t == teADO || t == teAccess ? WithoutSecrets(C.FileName()) : C.FileName();
}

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

// Shortest text that reads back as the same float or double, always with ".".
template <class T> QString ShortestText(T v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString FloatStr(float f) {
    return ShortestText(f);
}

// "." or (older files) "," as decimal separator; the trimmed value must be a
// finite number.
template <class T> bool ParseReal(const QString& s, T& out) {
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
    T v = 0;
    const auto r = std::from_chars(first, a.constData() + a.size(), v);
    if (r.ec != std::errc() || r.ptr != a.constData() + a.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseFloat(const QString& s, float& f) {
    return ParseReal(s, f);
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

// ---- published settings without a key of the fixed layout -----------------
//
// Every published property that the keys above do not hold is written under
// a key of its own: a property of the component under its name, one of a
// settings object as "Object.Property". Those of the base classes and their
// settings objects go to [Settings], those of the format's class and its
// settings objects to the section named after the format. String lists take
// "Key.Count" and the lines "Key0", "Key1", ... A missing key keeps the
// current value, so files without these keys load as before.

// Properties of the component that the fixed keys hold.
const QSet<QString>& FixedComponentProperties() {
    static const QSet<QString> names = {
        u"AddTitle"_qs,
        u"BlankIfZero"_qs,
        u"FileName"_qs,
        u"SelectedRecord"_qs,
        u"TableName"_qs,
        u"CharacterSet"_qs,
        u"Options"_qs,
        u"ExportIfEmpty"_qs,
        u"RowsPerFile"_qs,
        u"ActionAfterExport"_qs,
        u"TableType"_qs,
        u"Layout"_qs,
        u"Separator"_qs,
        u"TextQualifier"_qs,
        u"RecordSeparator"_qs,
        u"Fixed"_qs,
        u"AutoFitColumns"_qs,
        u"Header"_qs,
        u"Footer"_qs,
        // The binding to the data source is no export setting: a
        // specification is applied to whatever source the caller attached.
        u"ColumnSource"_qs,
    };
    return names;
}

// Properties of settings objects that the fixed keys hold.
const QSet<QString>& FixedGadgetProperties() {
    static const QSet<QString> names = {
        u"ExportStyle.Style"_qs,
        u"ExportStyle.OddColor"_qs,
        u"ExportStyle.EvenColor"_qs,
        u"PageSetup.Measure"_qs,
        u"PageSetup.UseDefault"_qs,
        u"PageSetup.TopMargin"_qs,
        u"PageSetup.BottomMargin"_qs,
        u"PageSetup.LeftMargin"_qs,
        u"PageSetup.RightMargin"_qs,
        u"PageSetup.TableWidth"_qs,
        u"PageSetup.Orientation"_qs,
        u"SendTo.EMailRecipient"_qs,
        u"SendTo.EMailSubject"_qs,
        u"SendTo.EMailOpenBeforeSend"_qs,
        u"DataFormats.DateOrder"_qs,
        u"DataFormats.DateSeparator"_qs,
        u"DataFormats.TimeSeparator"_qs,
        u"DataFormats.ThousandSeparator"_qs,
        u"DataFormats.DecimalSeparator"_qs,
        u"DataFormats.CurrencyString"_qs,
        u"DataFormats.FourDigitYear"_qs,
        u"DataFormats.LeadingZerosInDate"_qs,
        u"DataFormats.CustomDateTimeFormat"_qs,
        u"DataFormats.BooleanTrue"_qs,
        u"DataFormats.BooleanFalse"_qs,
        u"DataFormats.UseRegionalSettings"_qs,
    };
    return names;
}

// Keys of the fixed layout, in lower case; numbered keys by their prefix.
bool IsFixedKey(const QString& Key) {
    static const QSet<QString> keys = {
        u"app"_qs,
        u"description"_qs,
        u"specification"_qs,
        u"tabletype"_qs,
        u"addtitle"_qs,
        u"blankifzero"_qs,
        u"sourcefilename"_qs,
        u"selectedrecord"_qs,
        u"tablename"_qs,
        u"characterset"_qs,
        u"options"_qs,
        u"exportifempty"_qs,
        u"rowsperfile"_qs,
        u"actionafterexport"_qs,
        u"valueescapes"_qs,
        u"style"_qs,
        u"oddcolor"_qs,
        u"evencolor"_qs,
        u"layout"_qs,
        u"measure"_qs,
        u"usedefault"_qs,
        u"topmargin"_qs,
        u"bottommargin"_qs,
        u"leftmargin"_qs,
        u"rightmargin"_qs,
        u"tablewidth"_qs,
        u"orientation"_qs,
        u"recipient"_qs,
        u"subject"_qs,
        u"opendialog"_qs,
        u"count"_qs,
        u"fielddelimiter"_qs,
        u"textqualifier"_qs,
        u"recordseparator"_qs,
        u"fixed"_qs,
        u"autofitcolumns"_qs,
        u"rowfirst"_qs,
        u"rowlast"_qs,
        u"dateorder"_qs,
        u"dateseparator"_qs,
        u"timeseparator"_qs,
        u"thousandseparator"_qs,
        u"decimalseparator"_qs,
        u"currencystring"_qs,
        u"fourdigityear"_qs,
        u"leadingzerosindate"_qs,
        u"customdatetimeformat"_qs,
        u"booleantrue"_qs,
        u"booleanfalse"_qs,
        u"useregionalsettings"_qs,
        u"header.count"_qs,
        u"footer.count"_qs,
    };
    const QString k = Key.toLower();
    if (keys.contains(k)) return true;
    static const char* const numbered[] = {"map", "coltitle", "col", "width", "header", "footer"};
    for (const char* prefix : numbered) {
        const QLatin1String pre(prefix);
        if (k.size() > pre.size() && k.startsWith(pre)) {
            bool digits = true;
            for (qsizetype i = pre.size(); i < k.size() && digits; ++i) digits = k.at(i).isDigit();
            if (digits) return true;
        }
    }
    return false;
}

// Keys whose form another format's layout fixes: written first, in this
// order; enumerations among them are stored as their number.
const QStringList& FormatKeyOrder() {
    static const QStringList order = {
        u"SQLTerm"_qs,       u"SQLQuote"_qs,       u"SQLNULL"_qs,        u"CommitTerm"_qs,
        u"BatchRecCount"_qs, u"AddCreateTable"_qs, u"MultiRowInsert"_qs, u"FieldNameCharCase"_qs};
    return order;
}

struct TPropertyKey {
    QString Key, Section;
    QString Gadget; // empty for a property of the component itself
    QMetaProperty Prop;
    bool Number = false; // an enumeration stored as its number
};

bool IsStoredProperty(const QMetaProperty& p) {
    return p.isValid() && p.isReadable() && p.isWritable() && p.isStored();
}

// Name (without namespace) of the class that declares property Index.
QString DeclaringClass(const QMetaObject* Meta, int Index) {
    while (Meta->superClass() && Meta->propertyOffset() > Index) Meta = Meta->superClass();
    const QString name = QString::fromLatin1(Meta->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

std::vector<TPropertyKey> PropertyKeys(TQVExportBaseComponent& C) {
    std::vector<TPropertyKey> keys;
    const QString general = QStringLiteral("Settings");
    // The format's section; "Text" is a section of the fixed layout.
    QString format = TableTypeKey(C.TableType());
    if (format == u"Text") format = QStringLiteral("TextFile");
    const QStringList& fixedOrder = FormatKeyOrder();
    const QMetaObject* mo = C.metaObject();
    const int first = QObject::staticMetaObject.propertyCount();
    const int baseEnd = TQVExportBaseComponent::staticMetaObject.propertyCount();
    std::vector<TPropertyKey> own, ordered(size_t(fixedOrder.size()));
    for (int i = first; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString name = QString::fromLatin1(p.name());
        if (!IsStoredProperty(p) || FixedComponentProperties().contains(name)) continue;
        TPropertyKey k;
        k.Prop = p;
        k.Section = i < baseEnd ? general : format;
        k.Key = IsFixedKey(name) ? DeclaringClass(mo, i) + u'.' + name : name;
        const qsizetype at = fixedOrder.indexOf(name);
        k.Number = at >= 0;
        if (i < baseEnd)
            keys.push_back(std::move(k));
        else if (at >= 0)
            ordered[size_t(at)] = std::move(k);
        else
            own.push_back(std::move(k));
    }
    std::vector<TPropertyKey> baseGadgets, formatGadgets;
    for (const QString& g : PublishedGadgetNamesOf(C)) {
        const auto ref = C.PublishedGadget(g);
        const bool base = C.TQVXCustomBaseComponent::PublishedGadget(g).Object != nullptr;
        for (int i = 0; i < ref.Meta->propertyCount(); ++i) {
            const QMetaProperty p = ref.Meta->property(i);
            const QString path = g + u'.' + QString::fromLatin1(p.name());
            if (!IsStoredProperty(p) || FixedGadgetProperties().contains(path)) continue;
            TPropertyKey k;
            k.Prop = p;
            k.Gadget = g;
            k.Section = base ? general : format;
            k.Key = path;
            (base ? baseGadgets : formatGadgets).push_back(std::move(k));
        }
    }
    for (auto& k : baseGadgets) keys.push_back(std::move(k));
    for (auto& k : ordered)
        if (k.Prop.isValid()) keys.push_back(std::move(k));
    for (auto& k : own) keys.push_back(std::move(k));
    for (auto& k : formatGadgets) keys.push_back(std::move(k));
    return keys;
}

QVariant ReadProperty(TQVExportBaseComponent& C, const TPropertyKey& k) {
    if (k.Gadget.isEmpty()) return k.Prop.read(&C);
    const auto ref = C.PublishedGadget(k.Gadget);
    return ref.Object ? k.Prop.readOnGadget(ref.Object) : QVariant();
}

void WriteProperty(TQVExportBaseComponent& C, const TPropertyKey& k, const QVariant& v) {
    if (k.Gadget.isEmpty()) {
        k.Prop.write(&C, v);
        return;
    }
    const auto ref = C.PublishedGadget(k.Gadget);
    if (ref.Object) k.Prop.writeOnGadget(ref.Object, v);
}

// Integer held by an enumeration or set value.
qint64 EnumStorage(const QVariant& v) {
    const void* d = v.constData();
    switch (v.metaType().sizeOf()) {
    case 1:
        return *static_cast<const qint8*>(d);
    case 2:
        return *static_cast<const qint16*>(d);
    case 8:
        return *static_cast<const qint64*>(d);
    default:
        return *static_cast<const qint32*>(d);
    }
}

QVariant EnumVariant(QMetaType Type, qint64 Value) {
    const qint8 v1 = qint8(Value);
    const qint16 v2 = qint16(Value);
    const qint32 v4 = qint32(Value);
    const qint64 v8 = Value;
    switch (Type.sizeOf()) {
    case 1:
        return QVariant(Type, &v1);
    case 2:
        return QVariant(Type, &v2);
    case 8:
        return QVariant(Type, &v8);
    default:
        return QVariant(Type, &v4);
    }
}

// Range of an integer type; false for a type that is no integer.
bool IntegerRange(int TypeId, qint64& Min, quint64& Max) {
    switch (TypeId) {
    case QMetaType::Int:
    case QMetaType::Long:
        Min = std::numeric_limits<qint32>::min();
        Max = std::numeric_limits<qint32>::max();
        if (TypeId == QMetaType::Long && sizeof(long) == 8) {
            Min = std::numeric_limits<qint64>::min();
            Max = std::numeric_limits<qint64>::max();
        }
        return true;
    case QMetaType::UInt:
        Min = 0;
        Max = std::numeric_limits<quint32>::max();
        return true;
    case QMetaType::ULong:
        Min = 0;
        Max = sizeof(unsigned long) == 8 ? std::numeric_limits<quint64>::max()
                                         : std::numeric_limits<quint32>::max();
        return true;
    case QMetaType::LongLong:
        Min = std::numeric_limits<qint64>::min();
        Max = std::numeric_limits<qint64>::max();
        return true;
    case QMetaType::ULongLong:
        Min = 0;
        Max = std::numeric_limits<quint64>::max();
        return true;
    case QMetaType::Short:
        Min = std::numeric_limits<qint16>::min();
        Max = std::numeric_limits<qint16>::max();
        return true;
    case QMetaType::UShort:
        Min = 0;
        Max = std::numeric_limits<quint16>::max();
        return true;
    case QMetaType::Char:
    case QMetaType::SChar:
        Min = std::numeric_limits<qint8>::min();
        Max = std::numeric_limits<qint8>::max();
        return true;
    case QMetaType::UChar:
        Min = 0;
        Max = std::numeric_limits<quint8>::max();
        return true;
    default:
        return false;
    }
}

// Text of an enumeration value: its name (names joined by "|" for a set);
// the number when asked for or when the value has no name.
QString EnumText(const QMetaProperty& p, qint64 v, bool Number) {
    const QMetaEnum e = p.enumerator();
    if (Number || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return QString::number(v);
    if (e.isFlag()) {
        if (v == 0) return QString();
        const QByteArray keys = e.valueToKeys(int(v));
        bool ok = false;
        if (e.keysToValue(keys, &ok) == int(v) && ok) return QString::fromLatin1(keys);
    } else if (const char* key = e.valueToKey(int(v))) {
        return QString::fromLatin1(key);
    }
    return QString::number(v);
}

int EnumKeyValue(const QMetaEnum& e, const QString& Name, bool& Ok) {
    for (int i = 0; i < e.keyCount(); ++i)
        if (Name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0) {
            Ok = true;
            return e.value(i);
        }
    Ok = false;
    return 0;
}

// An enumeration value by name or (older files, fixed layouts) number;
// a set as names joined by "|" or ",", or its number. Names and numbers
// that are no value of the type do not convert.
bool ParseEnum(const QMetaProperty& p, const QString& Text, qint64& v) {
    const QMetaEnum e = p.enumerator();
    const QString t = Text.trimmed();
    qint64 n;
    if (e.isFlag()) {
        qint64 mask = 0;
        for (int i = 0; i < e.keyCount(); ++i) mask |= quint32(e.value(i));
        if (ParseInt64(t, n)) {
            if (n < 0 || (n & ~mask) != 0) return false;
            v = n;
            return true;
        }
        qint64 r = 0;
        for (QString part : t.split(QRegularExpression(QStringLiteral("[|,]")))) {
            part = part.trimmed();
            if (part.isEmpty()) continue;
            bool ok;
            r |= quint32(EnumKeyValue(e, part, ok));
            if (!ok) return false;
        }
        v = r;
        return true;
    }
    if (ParseInt64(t, n)) {
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ||
            !e.valueToKey(int(n)))
            return false;
        v = n;
        return true;
    }
    bool ok;
    const int x = EnumKeyValue(e, t, ok);
    if (ok) v = x;
    return ok;
}

// Text of a single value; false for a type without a text form.
bool PropertyText(const QMetaProperty& p, const QVariant& v, bool Number, QString& Out) {
    if (!v.isValid()) return false;
    if (p.isEnumType()) {
        Out = EnumText(p, EnumStorage(v), Number);
        return true;
    }
    const int id = p.metaType().id();
    qint64 lo;
    quint64 hi;
    if (IntegerRange(id, lo, hi)) {
        Out = lo < 0 ? QString::number(v.toLongLong()) : QString::number(v.toULongLong());
        return true;
    }
    switch (id) {
    case QMetaType::Bool:
        Out = BoolStr(v.toBool());
        return true;
    case QMetaType::Float:
        Out = FloatStr(v.toFloat());
        return true;
    case QMetaType::Double:
        Out = ShortestText(v.toDouble());
        return true;
    case QMetaType::QChar:
        Out = HexChar(v.toChar());
        return true;
    case QMetaType::QString:
        Out = SpecEscape(v.toString());
        return true;
    default:
        break;
    }
    const QMetaType str = QMetaType::fromType<QString>();
    if (!QMetaType::canConvert(p.metaType(), str) || !QMetaType::canConvert(str, p.metaType()))
        return false;
    Out = SpecEscape(v.toString());
    return true;
}

// A single value from its key; false keeps the current value.
bool PropertyValue(const QMetaProperty& p, const TQVXSpecificationReader& r, const QString& Key,
                   QVariant& Out) {
    if (!r.Contains(Key)) return false;
    const QString raw = r.RawValue(Key);
    if (p.isEnumType()) {
        qint64 v;
        if (!ParseEnum(p, raw, v)) return false;
        Out = EnumVariant(p.metaType(), v);
        return true;
    }
    const int id = p.metaType().id();
    qint64 lo;
    quint64 hi;
    if (IntegerRange(id, lo, hi)) {
        bool ok = false;
        const QString t = raw.trimmed();
        QVariant v;
        if (lo < 0) {
            const qint64 x = t.toLongLong(&ok);
            if (!ok || x < lo || (x > 0 && quint64(x) > hi)) return false;
            v = QVariant(qlonglong(x));
        } else {
            if (t.startsWith(u'-') || t.startsWith(u'+')) return false;
            const quint64 x = t.toULongLong(&ok);
            if (!ok || x > hi) return false;
            v = QVariant(qulonglong(x));
        }
        if (!v.convert(p.metaType())) return false;
        Out = v;
        return true;
    }
    switch (id) {
    case QMetaType::Bool:
        Out = StrBool(raw);
        return true;
    case QMetaType::Float: {
        float f;
        if (!ParseFloat(raw, f)) return false;
        Out = f;
        return true;
    }
    case QMetaType::Double: {
        double d;
        if (!ParseReal(raw, d)) return false;
        Out = d;
        return true;
    }
    case QMetaType::QChar: {
        const QString c = Translate(raw, false);
        if (c.isEmpty()) return false;
        Out = c.at(0);
        return true;
    }
    case QMetaType::QString:
        Out = r.Value(Key);
        return true;
    default:
        break;
    }
    QVariant v(r.Value(Key));
    if (!QMetaType::canConvert(v.metaType(), p.metaType()) || !v.convert(p.metaType()))
        return false;
    Out = v;
    return true;
}

bool IsListProperty(const QMetaProperty& p) {
    return p.metaType().id() == QMetaType::QStringList;
}

// Lines of a list: "Key.Count" of them under "Key0", "Key1", ... A line
// that is missing ends the list early.
bool ReadCountedLines(const TQVXSpecificationReader& r, const QString& Key, QStringList& Out) {
    int count;
    if (!ParseInt(r.RawValue(Key + QStringLiteral(".Count")), count) || count < 0) return false;
    Out.clear();
    for (int n = 0; n < count; ++n) {
        const QString k = Key + QString::number(n);
        if (!r.Contains(k)) break;
        Out.append(r.Value(k));
    }
    return true;
}

} // namespace

QStringList PublishedGadgetNamesOf(TQVXCustomBaseComponent& C) {
    const QStringList names = C.PublishedGadgetNames();
    QStringList found;
    for (const QString& g : names)
        if (const auto ref = C.PublishedGadget(g); ref.Object && ref.Meta) found << g;
    return found;
}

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
    // Characters written as \uXXXX: half of a surrogate pair without its
    // other half (no encoding holds it), and blanks that reading would trim.
    auto asCode = [&](qsizetype j) {
        const QChar c = S.at(j);
        if (c.isHighSurrogate()) return j + 1 >= n || !S.at(j + 1).isLowSurrogate();
        if (c.isLowSurrogate()) return j == 0 || !S.at(j - 1).isHighSurrogate();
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
    // Escaped values hold no lone surrogate; one left in a value written as
    // it is becomes U+FFFD here, as UTF-8 writes it, so that the file reads
    // back to what it says and saves the same again.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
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
    add(QStringLiteral("SourceFileName"), SavedFileName(*this));
    addRaw(QStringLiteral("SelectedRecord"), BoolStr(SelectedRecord));
    add(QStringLiteral("TableName"), TableName);
    addRaw(QStringLiteral("CharacterSet"), num(CharacterSet));
    add(QStringLiteral("SourceFileName"), SavedFileName(*this));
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

    // Published settings that the keys above do not hold.
    QString current;
    auto sectionOf = [&](const QString& name) {
        if (name == current) return;
        current = name;
        List.append(QString());
        List.append(u'[' + name + u']');
    };
    sectionOf(QStringLiteral("Settings"));
    // Header and footer lines may be empty: their counts keep them.
    addRaw(QStringLiteral("Header.Count"), num(Header.size()));
    addRaw(QStringLiteral("Footer.Count"), num(Footer.size()));
    for (const TPropertyKey& k : PropertyKeys(*this)) {
        const QVariant v = ReadProperty(*this, k);
        if (IsListProperty(k.Prop)) {
            const QStringList lines = v.toStringList();
            sectionOf(k.Section);
            addRaw(k.Key + QStringLiteral(".Count"), num(lines.size()));
            for (qsizetype i = 0; i < lines.size(); ++i) add(k.Key + num(i), lines[i]);
            continue;
        }
        QString text;
        if (!PropertyText(k.Prop, v, k.Number, text)) continue;
        sectionOf(k.Section);
        addRaw(k.Key, text);
    }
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
    if (!ReadCountedLines(r, QStringLiteral("Header"), s.Header))
        readLines(QStringLiteral("Header"), s.Header);
    if (!ReadCountedLines(r, QStringLiteral("Footer"), s.Footer))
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
    // 10. Published settings with keys of their own: only those present.
    std::vector<std::pair<TPropertyKey, QVariant>> props;
    for (TPropertyKey& k : PropertyKeys(*this)) {
        QVariant v;
        if (IsListProperty(k.Prop)) {
            QStringList lines;
            if (!ReadCountedLines(r, k.Key, lines)) continue;
            v = lines;
        } else if (!PropertyValue(k.Prop, r, k.Key, v)) {
            continue;
        }
        props.emplace_back(std::move(k), std::move(v));
    }

    // Apply. A file of this version holds the file name as it was: the
    // format's extension replaces the loaded one only in older files.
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
    if (r.Escaped()) SetFileName(s.FileName);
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
    for (const auto& [k, v] : props) {
        try {
            WriteProperty(*this, k, v);
        } catch (const Exception&) {
            // A value that the setter refuses keeps the setting.
        }
    }
}

// The dialogs of ShowDialog and of an empty file name belong to the user
// interface; without one the names are used as given (an empty name saves
// or loads nothing). The file is written beside its target and moved into
// place, so a failed save leaves the old file as it was.
void TQVExportBaseComponent::SaveSpecification(const QString& SpecName, const QString& AFileName,
                                               bool ShowDialog) {
    QString fileName = AFileName, specName = SpecName;
    if (ShowDialog && !QVXSaveSpecificationDialog(*this, specName, fileName)) return;
    if (fileName.isEmpty() || specName.isEmpty()) return;
    if (OnBeforeSaveSpecification) OnBeforeSaveSpecification(this, fileName);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    SaveSpecificationToStream(&buffer, specName);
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
    if (fileName.isEmpty()) QVXLoadSpecificationDialog(*this, fileName);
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
