/*
 * Writes exported rows as XML in the dialect that Format selects: column values become attributes
 * of a row element in xmlIE, xmlIECompact, xmlClientDataset and xmlADO, and child elements in
 * xmlElement and xmlMSSQL. WriteFileBegin puts out the byte order mark, declaration and root, with
 * the column metadata where it is wanted; rows then go through WriteRowStart, WriteData and
 * WriteRowEnd, and CloseDataXMLTag ends the document or a detail level. Attribute dialects leave
 * the row's start tag open while cells are written, so the calls must keep that order. NamesFor
 * builds the element and attribute names once per column list, and metadata and cells both read
 * them, which keeps the two in step. For an append, WriteHeader cuts the old closing tags off the
 * file and keeps the text for the end.
 */
#include <QVExport/writers/QVX2XML.h>

#include <QVExport/core/QVXConvert.h>
#include <QVExport/core/QVXMIME.h>
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace QVX {

const char* const QVXDefaultXMLParams = "DEFAULT_ORDER=\"1\" PRIMARY_KEY=\"1\" LCID=\"1033\"";

namespace {

const char16_t kBlanks[] = u"                                                                ";

// Gives a view of at most 64 blanks without allocating. The view points into the static array, so
// it stays valid after the call. A negative count gives an empty view, and deeper indents stop
// growing at 64.
QStringView Pad(int n) {
    // std::size counts the terminating zero of the literal as well, hence the minus one.
    n = std::clamp(n, 0, int(std::size(kBlanks)) - 1);
    return QStringView(kBlanks, n);
}

// Holds the XML ranges for the first character of a name, with the colon left out: XMLName then
// turns "a:b" into "a_b", and no name can be read as one with a namespace prefix.
bool IsNameStart(char32_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

const char* kNsXSD = "http://www.w3.org/2001/XMLSchema";
const char* kNsMsData = "urn:schemas-microsoft-com:xml-msdata";

// Returns the rest of an xsd:element start tag together with its body and end tag, so the caller
// writes only the name in front. A length of 0 or less leaves out xsd:maxLength, which makes the
// string unbounded.
QString TypeTextMSSQLString(int length) {
    QString s = QStringLiteral("minOccurs=\"0\">\r\n\t\t\t\t\t\t\t\t\t<xsd:simpleType>\r\n"
                               "\t\t\t\t\t\t\t\t\t\t<xsd:restriction base=\"xsd:string\">\r\n");
    if (length > 0)
        s += QStringLiteral("\t\t\t\t\t\t\t\t\t\t\t<xsd:maxLength value=\"") +
             QString::number(length) + QStringLiteral("\"/>\r\n");
    s += QStringLiteral("\t\t\t\t\t\t\t\t\t\t</xsd:restriction>\r\n"
                        "\t\t\t\t\t\t\t\t\t</xsd:simpleType>\r\n\t\t\t\t\t\t\t\t</xsd:element>");
    return s;
}

bool IsDateCell(TCellType ct) {
    return ct == ctDate || ct == ctTime || ct == ctDateTime;
}

// Used for two decisions that must agree on what a memo is: the unlimited width in the metadata,
// and the UTF-8 conversion ahead of Base64 in AppendValue.
bool IsMemoType(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo || t == ftWideMemo || t == ftOraClob;
}

} // namespace

void TQVXXMLTags::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXXMLTags*>(&Source);
    // The lines below use s unchecked, so AssignError must not return when the source is of
    // another type.
    if (!s) AssignError(Source);
    RecordsTag = s->RecordsTag;
    RecordTag = s->RecordTag;
    RowTag = s->RowTag;
    ParamsTag = s->ParamsTag;
    TableNameAsRecordsTag = s->TableNameAsRecordsTag;
}

TQVExportToXML::TQVExportToXML(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    SetTableType(teXML);
    XMLParams = QString::fromLatin1(QVXDefaultXMLParams);
    // Year first with four digits and leading zeros, so that dates written as text also sort by
    // date. The custom pattern is the one GetFieldStr uses for xmlClientDataset; "nn" stands for
    // minutes, as "mm" is taken by the month.
    DataFormats.DateOrder = doYMD;
    DataFormats.FourDigitYear = true;
    DataFormats.LeadingZerosInDate = true;
    DataFormats.CustomDateTimeFormat = QStringLiteral("yyyymmddThh:nn:ss:zzz");
}

bool TQVExportToXML::IsXMLParamsStored() const {
    return XMLParams != QLatin1String(QVXDefaultXMLParams);
}

// Hands out a pointer to the member itself, valid only as long as this object lives. A further
// gadget has to be added both here and in PublishedGadgetNames, as one finds it by name and the
// other lists it.
TQVXCustomBaseComponent::TGadgetRef TQVExportToXML::PublishedGadget(const QString& Name) {
    if (Name == u"XMLTags"_qs) return {&XMLTags, &TQVXXMLTags::staticMetaObject};
    return TQVExportToCellFile::PublishedGadget(Name);
}

QStringList TQVExportToXML::PublishedGadgetNames() const {
    return TQVExportToCellFile::PublishedGadgetNames() << QStringLiteral("XMLTags");
}

void TQVExportToXML::Assign(const TQVExportToXML& Source) {
    TQVExportToCellFile::Assign(Source);
    HeaderFooterWithXML = Source.HeaderFooterWithXML;
}

// ---- names -----------------------------------------------------------------

QString TQVExportToXML::XMLName(const QString& Name) {
    // Turns any text into a valid XML name by keeping allowed characters and putting "_" in place
    // of others. "2nd Name" becomes "_2nd_Name": the digit may not come first and gets a "_" ahead
    // of it, and the blank is replaced. Different texts can give the same name, which NamesFor
    // sorts out.
    QString r;
    r.reserve(Name.size() + 1);
    const qsizetype n = Name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = Name[i].unicode();
        bool pair = false;
        // Characters beyond U+FFFF take two UTF-16 units. They are tested as one code point and
        // copied or replaced as a whole; a surrogate without its partner falls in no name range
        // and becomes "_".
        if (QChar::isHighSurrogate(c) && i + 1 < n && Name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(Name[i], Name[i + 1]);
            pair = true;
        }
        const bool ok = r.isEmpty() ? IsNameStart(c) : IsNameChar(c);
        if (r.isEmpty() && !ok && IsNameChar(c)) r += u'_'; // digit, "-" or "." first
        if (ok || IsNameChar(c)) {
            r += Name[i];
            if (pair) r += Name[i + 1];
        } else {
            r += u'_';
        }
        // Skips the low surrogate, which was handled together with the high one.
        if (pair) ++i;
    }
    // Only an empty input gets here with nothing in r, and an element or attribute must have a
    // name.
    if (r.isEmpty()) r = QStringLiteral("_");
    return r;
}

QString TQVExportToXML::ColumnName(TQVXColumn* c, TQVXCustomDataEngine* Engine) const {
    TField* f = c->Field;
    // The engine is asked only for columns of kind ckField that carry no field of their own. A
    // field's display label wins over the column caption.
    if (!f && Engine && c->ColumnKind == ckField) f = Engine->FindFieldByColumn(c);
    if (f) return f->DisplayLabel();
    return NameUsingCaption(c);
}

TQVExportToXML::TNameSet& TQVExportToXML::NamesFor(const TQVXColumns* Cols,
                                                   TQVXCustomDataEngine* Engine) {
    // The list's address is the key, so the engine and the captions count only on the first call
    // for a list. Later changes to them show up after WriteFileBegin has cleared the sets. A hit
    // adds nothing to FNameSets, so a reference that a caller already holds for that list is not
    // disturbed.
    for (TNameSet& s : FNameSets)
        if (s.Cols == Cols) return s;
    TNameSet s;
    s.Cols = Cols;
    if (Cols) {
        for (const auto& cp : *Cols) {
            TQVXColumn* c = cp.get();
            // Skipped columns take no place in Exported and Names. Both are therefore indexed by
            // the position among the exported columns, which is what Cell.Col is matched against.
            if (!IsExported(c)) continue;
            QString base = XMLName(ColumnName(c, Engine));
            QString name = base;
            // Duplicate attributes would make the document ill-formed, so a repeated name gets the
            // first free number from 2 on. Columns "A", "A_2", "A" end up as A, A_2, A_3, since
            // A_2 is already taken when the third one is named.
            for (int k = 2; std::find(s.Names.begin(), s.Names.end(), name) != s.Names.end(); ++k)
                name = base + u'_' + QString::number(k);
            s.Exported.push_back(c);
            s.Names.push_back(name);
        }
    }
    FNameSets.push_back(std::move(s));
    return FNameSets.back();
}

// Columns and engine of the level being written: those of the detail level when one is current,
// else those of the export itself. CurrentEngine makes the same choice, so the two can be passed
// to NamesFor as a pair.
const TQVXColumns* TQVExportToXML::CurrentColumns() const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    return L ? &L->Columns : &Columns;
}

TQVXCustomDataEngine* TQVExportToXML::CurrentEngine() const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    return L ? L->SourceDataEngine : FSourceDataEngine;
}

QString TQVExportToXML::GetRecordsTag() const {
    // The table name goes first when it is asked for and present, then the caption of the current
    // detail level, then the configured tag. The result depends on the current level, so the
    // opening and the closing tag must be written while the same level is current.
    if (XMLTags.TableNameAsRecordsTag && !TableName.isEmpty()) return XMLName(TableName);
    if (const TQVXDataLevel* L = Statistic.CurrentDetailLevel)
        if (!L->Caption.isEmpty()) return XMLName(L->Caption);
    return XMLName(XMLTags.RecordsTag);
}

// True for the dialects that write cells as attributes. Quotes are then mandatory, and line breaks
// and tabs in values need character references.
bool TQVExportToXML::AttributeDialect() const {
    return Format == xmlIE || Format == xmlIECompact || Format == xmlClientDataset ||
           Format == xmlADO;
}

bool TQVExportToXML::IsOpenDetail() const {
    return DetailExists() && Statistic.CurrentDetailLevel != nullptr;
}

// An empty result means that the row gets no element at all: header and footer lines are then
// written as plain text. WriteRowStart and WriteRowEnd both test for it, so neither writes a tag
// without its partner.
QString TQVExportToXML::RowTagOfRow() const {
    if (Statistic.CurrentSection == esHeader)
        return HeaderFooterWithXML ? QString() : QStringLiteral("HEADER");
    if (Statistic.CurrentSection == esFooter)
        return HeaderFooterWithXML ? QString() : QStringLiteral("FOOTER");
    return RecordTagName();
}

// ---- values ----------------------------------------------------------------

QString TQVExportToXML::GetFieldStr(TField* Field) {
    // Gives the text of a field in the form the dialect wants; other types than boolean, date,
    // time and datetime are left to the base class. MSSQLValue relies on this for cells with a
    // field and leaves their booleans and dates as they come from here.
    if (!Field) return TQVExportToCellFile::GetFieldStr(Field);
    if (Field->IsNull()) {
        // An empty value: the quotes are added when the cell is written.
        if (BlankIfZero) return {};
        return TQVExportToCellFile::GetFieldStr(Field);
    }
    const TFieldType t = Field->DataType();
    if (t == ftBoolean) {
        if (Format == xmlMSSQL) return Field->AsBoolean() ? u"true"_qs : u"false"_qs;
        return Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    }
    if (t != ftDate && t != ftTime && t != ftDateTime)
        return TQVExportToCellFile::GetFieldStr(Field);
    const QDateTime dt = Field->AsDateTime();
    // With BlankIfZero, a date value whose number is 0 counts as empty, just like a null.
    if (BlankIfZero && DateTimeToDouble(dt) == 0) return {};
    if (Format == xmlMSSQL) {
        // Typed by the inline schema: ISO 8601 forms of xsd:date, xsd:time, xsd:dateTime.
        if (t == ftDate) return dt.date().toString(Qt::ISODate);
        if (t == ftTime) return dt.time().toString(u"HH:mm:ss.zzz"_qs);
        return dt.toString(u"yyyy-MM-ddTHH:mm:ss.zzz"_qs);
    }
    if (SchemaDateTimes()) {
        // Milliseconds appear only when there are any: 10:05:00 stays "10:05:00", while a quarter
        // of a second more gives "10:05:00.250".
        const bool ms = dt.time().msec() != 0;
        if (t == ftDate) return dt.date().toString(u"yyyy-MM-dd"_qs);
        if (t == ftTime) return dt.time().toString(ms ? u"HH:mm:ss.zzz"_qs : u"HH:mm:ss"_qs);
        return dt.toString(ms ? u"yyyy-MM-ddTHH:mm:ss.zzz"_qs : u"yyyy-MM-ddTHH:mm:ss"_qs);
    }
    const bool cds = Format == xmlClientDataset;
    // Cuts the pattern where its time part starts, at a "T" or else at the first "h" in either
    // case. For xmlClientDataset that leaves "yyyymmdd".
    auto datePart = [&]() {
        QString p = cds ? QStringLiteral("yyyymmddThh:nn:ss:zzz") : DataFormats.GetDateFormat();
        int cut = p.indexOf(u'T');
        if (cut < 0) cut = p.indexOf(u'H', 0, Qt::CaseInsensitive);
        if (cut >= 0) p.truncate(cut);
        return FormatDateTime(p, dt);
    };
    // The counterpart of datePart: drops what stands ahead of the hours. The fixed pattern becomes
    // "hh:nn:ss:zzz"; a configured time format gets the time separator and milliseconds added
    // first.
    auto timePart = [&]() {
        QString p = cds ? QStringLiteral("yyyymmddThh:nn:ss:zzz")
                        : DataFormats.GetTimeFormat() + FormatSettings().TimeSeparator +
                              QStringLiteral("zzz");
        const int tpos = p.indexOf(u'T');
        if (tpos >= 0)
            p.remove(0, tpos + 1);
        else {
            const int h = p.indexOf(u'H', 0, Qt::CaseInsensitive);
            if (h > 0) p.remove(0, h);
        }
        return FormatDateTime(p, dt);
    };
    if (t == ftDate) return datePart();
    if (t == ftTime) return timePart();
    QString r = datePart();
    // A datetime at exactly midnight is written as a date alone.
    if (dt.time() != QTime(0, 0)) {
        if (cds || Format == xmlADO) r += u'T';
        r += timePart();
    }
    return r;
}

// Quick scan that spares most values the slow path. A false answer has to be right, because the
// text is then written unchanged; a true one only leads to AppendEscaped looking at the characters
// one by one.
bool TQVExportToXML::NeedsEscape(const QString& s) const {
    const TCharacterSet cs = CharacterSet;
    const bool wide = cs == csUTF8 || cs == csUnicode;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = p + s.size();
    for (; p < end; ++p) {
        const char16_t c = *p;
        // Wide sets take 0xB7..0xD7FF as they are; the signs below get references.
        const bool special = c >= 0x7F && !(wide && c >= 0xB7 && c < 0xD800);
        if (c < 0x20 || special || c == u'"' || c == u'%' || c == u'&' || c == u'\'' || c == u'<' ||
            c == u'>')
            return true;
    }
    return false;
}

void TQVExportToXML::AppendEscaped(QString& out, const QString& s, bool attribute) const {
    const TCharacterSet cs = CharacterSet;
    const bool wide = cs == csUTF8 || cs == csUnicode;
    // Most values need nothing: append them as they are.
    if (!NeedsEscape(s)) {
        out += s;
        return;
    }
    // Markup characters are replaced before the loop runs. The loop passes printable ASCII through
    // untouched, so the "&" of a reference made here is not escaped a second time.
    const QString e = ReplaceHTMLSystemChars(s, teXML);
    auto charRef = [&](char32_t c) {
        out += u"&#"_qs;
        out += QString::number(uint(c));
        out += u';';
    };
    const qsizetype n = e.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = e[i].unicode();
        if (c < 0x80 && c >= 0x20) {
            out += QChar(c);
            continue;
        }
        switch (c) {
        case u'\r':
            // Parsers turn a raw CR into LF, and whitespace in attributes into blanks.
            out += u"&#13;"_qs;
            continue;
        case u'\n':
            if (attribute)
                out += u"&#10;"_qs;
            else
                out += QChar(c);
            continue;
        case u'\t':
            if (attribute)
                out += u"&#9;"_qs;
            else
                out += QChar(c);
            continue;
        default:
            break;
        }
        char32_t cp = c;
        if (QChar::isSurrogate(c)) {
            // A surrogate pair is one character. Wide encodings take both units as they are; in
            // the others U+1F600 is written as the single reference "&#128512;", since a reference
            // to half a pair is not allowed in XML.
            if (QChar::isHighSurrogate(c) && i + 1 < n && e[i + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(c, e[i + 1].unicode());
                if (wide) {
                    out += QChar(c);
                    out += e[i + 1];
                } else {
                    charRef(cp);
                }
                ++i;
                continue;
            }
            cp = 0xFFFD; // a lone surrogate cannot be written
        } else if (c == 0xFFFE || c == 0xFFFF) {
            cp = 0xFFFD;
        }
        // Decides whether the character can be written in the file's own encoding. Under
        // csANSI_WINDOWS a letter of the code page stays as it is, while U+0416, which has no byte
        // there, becomes "&#1046;".
        bool direct = wide;
        if (cs == csANSI_WINDOWS)
            direct = AnsiByte(char16_t(cp)) >= 0 && cp < 0x10000;
        else if (cs == csASCII_MSDOS)
            direct = OemByte(char16_t(cp)) >= 0 && cp < 0x10000;
        else if (cs == csEBCDIC)
            direct = cp < 0x7F;
        if (direct)
            out += QChar(char16_t(cp));
        else
            charRef(cp);
    }
}

// Rewrites the cell text in out to the form that the XML Schema types expect. It returns false
// when it leaves the text alone, and callers then write the text as it is. The date cases fill out
// only after all checks have passed, so a refusal never leaves half a value.
bool TQVExportToXML::MSSQLValue(const TQVXCell& Cell, QString& out) {
    TField* fld = Cell.Field;
    const TCellType ct = Cell.Type;
    const int ACol = Cell.Col;
    switch (ct) {
    case ctBoolean:
        if (fld) return false; // GetFieldStr gave true/false
        // Only the configured words are translated. A text that matches neither, for instance one
        // set by an event, stays as it is.
        out = out == DataFormats.BooleanTrue    ? u"true"_qs
              : out == DataFormats.BooleanFalse ? u"false"_qs
                                                : out;
        return true;
    case ctDouble:
    case ctCurrency: {
        const QChar dec = FormatSettings().DecimalSeparator;
        // Schema numbers use a point whatever the locale says: "3,5" becomes "3.5".
        if (dec != u'.') out.replace(dec, u'.'); // numbers carry no thousand separators
        return true;
    }
    case ctDate:
    case ctTime:
    case ctDateTime: {
        if (fld) return false;
        // The source value of the cell; where OnGetCellParams changed the
        // text, the column's value again.
        QVariant v;
        if (const QVariant* cv = Cell.Value) {
            v = *cv;
        } else {
            const TNameSet& ns = NamesFor(CurrentColumns(), CurrentEngine());
            TQVXCustomDataEngine* e = CurrentEngine();
            // ACol is a position among the exported columns, the same numbering as in Exported.
            // Without an engine, or with a position outside the list, there is no value to read
            // again.
            if (!e || ACol < 0 || size_t(ACol) >= ns.Exported.size()) return false;
            v = e->GetFieldValue(ns.Exported[size_t(ACol)]);
        }
        // Date and time apart: a QDateTime in local time looks up the zone.
        QDate d(1899, 12, 30);
        QTime tm(0, 0);
        if (v.typeId() == QMetaType::QDate)
            d = v.toDate();
        else if (v.typeId() == QMetaType::QTime)
            tm = v.toTime();
        else if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            d = dt.date();
            tm = dt.time();
        } else
            return false;
        // Appends n with leading zeros, filled in from the right: num(7, 2) gives "07". The buffer
        // holds eight digits, and a number too long for its digits would lose the leading ones.
        auto num = [&](int n, int digits) {
            char16_t buf[8];
            for (int i = digits - 1; i >= 0; --i, n /= 10) buf[i] = char16_t(u'0' + n % 10);
            out.append(reinterpret_cast<const QChar*>(buf), digits);
        };
        int year = 0, month = 0, day = 0;
        d.getDate(&year, &month, &day);
        // The year is written with exactly four digits, so years outside 1 to 9999 keep their
        // original text. A pure time has no year to check.
        if (ct != ctTime && (year < 1 || year > 9999)) return false;
        out.resize(0);
        if (ct != ctTime) {
            num(year, 4);
            out += u'-';
            num(month, 2);
            out += u'-';
            num(day, 2);
        }
        if (ct == ctDateTime) out += u'T';
        if (ct != ctDate) {
            num(tm.hour(), 2);
            out += u':';
            num(tm.minute(), 2);
            out += u':';
            num(tm.second(), 2);
            out += u'.';
            num(tm.msec(), 3);
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- stylesheet ------------------------------------------------------------

QString TQVExportToXML::XSLFileName(const QString& AFileName) {
    // Puts the stylesheet next to the export under the same base name: "out/data.xml" gives
    // "out/data.xsl", and "a.b.xml" gives "a.b.xsl". A name without a suffix just gets ".xsl"
    // added.
    const QFileInfo fi(AFileName);
    const QString dir = fi.path();
    const QString base = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    const QString name = (fi.suffix().isEmpty() ? fi.fileName() : base) + QStringLiteral(".xsl");
    // QFileInfo reports "." for a bare file name. The prefix is kept only when the caller wrote
    // "./" himself, so "data.xml" gives "data.xsl" and "./data.xml" gives "./data.xsl".
    return dir == u"."_qs && !AFileName.startsWith(u"./"_qs) ? name : dir + u'/' + name;
}

QString TQVExportToXML::XSLText() const {
    // The templates match elements by the same tag methods that the export writes with, so the
    // stylesheet follows renamed tags. Values are picked with "*" when cells are child elements
    // and with "@*" when they are attributes. Column headings come from METADATA/FIELDS and are
    // simply absent in a file without metadata.
    const QString records = GetRecordsTag();
    const QString record = RecordTagName();
    const QString row = RowTagName();
    const bool cds = Format == xmlClientDataset;
    const bool element = Format == xmlElement;
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\"?>")
      << QStringLiteral(
             "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">")
      << QStringLiteral("  <xsl:template match=\"/\">")
      << QStringLiteral("    <xsl:apply-templates/>") << QStringLiteral("  </xsl:template>")
      << QString()
      << QStringLiteral("  <xsl:template match=\"%1\">").arg(cds ? u"DATAPACKET"_qs : records)
      << QStringLiteral("    <table border=\"1\">")
      << QStringLiteral("    <xsl:apply-templates select=\"METADATA/FIELDS\"/>")
      << QStringLiteral("    <xsl:apply-templates select=\"%1\"/>")
             .arg(cds       ? u"ROWDATA/"_qs + row
                  : element ? record
                            : record + u'/' + row)
      << QStringLiteral("    </table>") << QStringLiteral("  </xsl:template>") << QString()
      << QStringLiteral("  <xsl:template match=\"FIELDS\">") << QStringLiteral("    <tr>")
      << QStringLiteral("    <xsl:apply-templates/>") << QStringLiteral("    </tr>")
      << QStringLiteral("  </xsl:template>") << QString()
      << QStringLiteral("  <xsl:template match=\"FIELD\">") << QStringLiteral("    <th>")
      << QStringLiteral("    <xsl:value-of select=\"@attrname\"/>") << QStringLiteral("    </th>")
      << QStringLiteral("  </xsl:template>") << QString()
      << QStringLiteral("  <xsl:template match=\"%1\">")
             .arg(cds       ? u"ROWDATA/"_qs + row
                  : element ? record
                            : row)
      << QStringLiteral("    <tr>")
      << QStringLiteral("    <xsl:for-each select=\"%1\">").arg(element ? u"*"_qs : u"@*"_qs)
      << QStringLiteral("      <td>") << QStringLiteral("      <xsl:value-of select=\".\"/>")
      << QStringLiteral("      </td>") << QStringLiteral("    </xsl:for-each>")
      << QStringLiteral("    </tr>") << QStringLiteral("  </xsl:template>") << QString()
      << QStringLiteral("</xsl:stylesheet>");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TQVExportToXML::WriteXSLFile(const QString& AFileName) {
    const QString name = XSLFileName(AFileName);
    CreateDirIfNotExists(name);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If anything
    // throws before that, an existing stylesheet is kept.
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    const QString text = XSLText();
    QByteArray bytes;
    if (CharacterSet == csUnicode) {
        bytes = "\xFF\xFE";
        bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    } else {
        // The stylesheet declares no encoding: UTF-8 (with its mark when asked for).
        if (CharacterSet == csUTF8) bytes = ByteOrderMarkBytes().toByteArray();
        bytes += text.toUtf8();
    }
    f.write(bytes);
    // The result of write() needs no check of its own: after a failed write, commit() fails too
    // and the error is raised here.
    if (!f.commit())
        throw EWriteError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
}

// ---- file structure --------------------------------------------------------

void TQVExportToXML::WriteFileBegin() {
    TQVExportToCellFile::WriteFileBegin();
    // State of the previous file must go before the early return below, as appended files and runs
    // without a stream need the reset as well. A leftover FClosingTag would otherwise end the next
    // document with the wrong tag.
    FClosingTag.clear();
    FMergeTail.clear();
    FMergePos = -1;
    FXSLWritten = false;
    FRowHadLevels = false;
    FNameSets.clear();
    FRecordTag = XMLName(XMLTags.RecordTag);
    FRowTag = XMLName(XMLTags.RowTag);
    // For these character sets WriteData may put markup encoded in advance straight into the
    // output; for the others it assembles the whole cell as text and passes it to WriteString.
    FDirect = CharacterSet == csUTF8 || CharacterSet == csUnicode || CharacterSet == csANSI_WINDOWS;
    // An appended file already has its declaration, root and metadata.
    if (!OutputStream || FIsMergedFile) return;

    if (GenerateXSL && Format != xmlMSSQL && Format != xmlADO && !FUsesAppStream &&
        !CurrentFileName().isEmpty()) {
        // Written before the document so that FXSLWritten is set when the reference to it is
        // composed further down. An error here also stops the export before the declaration is
        // out.
        WriteXSLFile(CurrentFileName());
        FXSLWritten = true;
    }
    // The mark consists of finished bytes and bypasses the text encoding. It must come first in
    // the file, directly followed by the declaration.
    const QByteArrayView bom = ByteOrderMarkBytes();
    if (!bom.isEmpty()) Out().Put(bom.data(), size_t(bom.size()));

    QString s;
    // A persisted recordset carries no declaration; 8-bit files need one for
    // their encoding.
    const bool eightBit = CharacterSet != csUTF8 && CharacterSet != csUnicode;
    if (Format != xmlADO || eightBit) {
        s = QStringLiteral("<?xml version=\"1.0\" ");
        switch (CharacterSet) {
        case csUTF8:
            s += QStringLiteral("encoding=\"UTF-8\" ");
            break;
        case csUnicode:
            s += QStringLiteral("encoding=\"UTF-16\" ");
            break;
        case csASCII_MSDOS:
            s += QStringLiteral("encoding=\"IBM437\" ");
            break;
        case csEBCDIC:
            s += QStringLiteral("encoding=\"IBM037\" ");
            break;
        default:
            s += QStringLiteral("encoding=\"windows-1252\" ");
            break;
        }
        s += QStringLiteral("standalone=\"yes\"?>");
    }
    if (FXSLWritten) {
        s += QStringLiteral("\r\n<?xml-stylesheet type=\"text/xsl\" href=\"");
        AppendEscaped(s, QFileInfo(XSLFileName(CurrentFileName())).fileName(), true);
        s += QStringLiteral("\"?>");
    }
    if (Format != xmlClientDataset) {
        // "--" may not appear inside a comment.
        QString gen = KeyGenerator;
        while (gen.contains(u"--"_qs)) gen.replace(u"--"_qs, u"- -"_qs);
        if (gen.endsWith(u'-')) gen += u' ';
        s += QStringLiteral("\r\n<!-- Generated by ");
        AppendEscaped(s, gen, false);
        s += QStringLiteral("-->\r\n");
    }
    if (AddDocType && (Format == xmlIE || Format == xmlIECompact || Format == xmlElement)) {
        s += QStringLiteral("<!DOCTYPE tutorial [\r\n"
                            "    <!ENTITY auml \"&amp;auml;\">\r\n"
                            "    <!ENTITY ouml \"&amp;ouml;\">\r\n"
                            "    <!ENTITY uuml \"&amp;uuml;\">\r\n"
                            "    <!ENTITY Auml \"&amp;Auml;\">\r\n"
                            "    <!ENTITY Ouml \"&amp;Ouml;\">\r\n"
                            "    <!ENTITY Uuml \"&amp;Uuml;\">\r\n"
                            "    <!ENTITY szlig \"&amp;szlig;\">\r\n"
                            "    <!ENTITY ret \"&amp;lt;br/&amp;gt;\">\r\n"
                            "    <!ENTITY car \"\">\r\n"
                            "]>");
    }
    WriteString(s);
    // Comes last, since the stylesheet reference and the document type must stand ahead of the
    // root element.
    OpenDataXMLTag();
}

void TQVExportToXML::OpenDataXMLTag() {
    const bool detail = Statistic.CurrentDetailLevel != nullptr;
    const bool open = IsOpenDetail();
    // Only the main level of an appended file is already open.
    const bool merged = FIsMergedFile && !detail;
    // Opens the root of the document or of a nested detail level, then writes the metadata where
    // it is wanted. Every element opened here needs its counterpart in CloseDataXMLTag.
    const int level = Statistic.CurrentDataLevel;
    const QString tag = GetRecordsTag();
    QString s;
    switch (Format) {
    case xmlIE:
        if (open) s += Pad(2 * level).toString() + u">\r\n"_qs;
        if (merged)
            s += u"\r\n"_qs;
        else
            s += Pad(2 * level).toString() + u'<' + tag + u">\r\n"_qs;
        break;
    case xmlIECompact:
        if (!merged) s = (open ? u">"_qs : QString()) + u"  <"_qs + tag + u'>';
        break;
    case xmlClientDataset:
        if (!merged)
            s = (open ? u">"_qs : QString()) +
                (detail ? u"  <DATAPACKET>"_qs : u"  <DATAPACKET Version=\"2.0\">"_qs);
        break;
    case xmlElement:
        s = u"  \r\n"_qs;
        if (!merged) s += u'<' + tag + u">\r\n"_qs;
        break;
    case xmlMSSQL:
        if (!merged) s = u"<VFPData>\r\n"_qs;
        break;
    case xmlADO:
        break;
    }
    WriteString(s);

    // A persisted recordset always opens its root and schema: it is closed in
    // every case. Detail levels add no second root.
    const bool titles =
        detail ? Statistic.CurrentDetailLevel->Options.testFlag(dloAddTitle) : AddTitle;
    if (Format == xmlADO ? (!detail && !merged) : (titles && !merged))
        WriteMetadata(CurrentColumns(), CurrentEngine());
    // Rows belong inside ROWDATA, after the metadata, whether or not metadata was written.
    // CloseDataXMLTag ends both ROWDATA and DATAPACKET.
    if (Format == xmlClientDataset && !merged) WriteString(u"<ROWDATA>"_qs);
}

// What comes back differs by dialect, and WriteMetadata completes it accordingly. For xmlMSSQL it
// is the rest of the element including its end, for xmlADO a run of attributes without the closing
// "/>", and otherwise the quoted fieldtype value plus any attributes that follow it. ReadOnly
// shows up only in that last form.
QString TQVExportToXML::TypeText(TFieldType t, int Width, bool Required, bool ReadOnly) const {
    if (Format == xmlMSSQL) {
        switch (t) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftGuid:
            return TypeTextMSSQLString(Width);
        case ftMemo:
        case ftFmtMemo:
        case ftWideMemo:
        case ftOraClob:
            // The largest signed 32-bit number serves as the limit of a memo, as its real length
            // is not known in advance.
            return TypeTextMSSQLString(2147483647);
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return QStringLiteral("type=\"xsd:int\" minOccurs=\"0\"/>");
        case ftLargeint:
            return QStringLiteral("type=\"xsd:long\" minOccurs=\"0\"/>");
        case ftBoolean:
            return QStringLiteral("type=\"xsd:boolean\" minOccurs=\"0\"/>");
        case ftFloat:
        case ftBCD:
        case ftFMTBcd:
            return QStringLiteral("type=\"xsd:double\" minOccurs=\"0\"/>");
        case ftCurrency:
            return QStringLiteral("type=\"xsd:decimal\" minOccurs=\"0\"/>");
        case ftDate:
            return QStringLiteral("type=\"xsd:date\" minOccurs=\"0\"/>");
        case ftTime:
            return QStringLiteral("type=\"xsd:time\" minOccurs=\"0\"/>");
        case ftDateTime:
        case ftTimeStamp:
            return QStringLiteral("type=\"xsd:dateTime\" minOccurs=\"0\"/>");
        default:
            return QStringLiteral("type=\"xsd:string\" minOccurs=\"0\"/>");
        }
    }
    if (Format == xmlADO) {
        // The attributes use single quotes to match the schema text around them. Only the
        // precision differs between the numeric types, and it is filled in by arg().
        const QString num = QStringLiteral("dt:type='number' rs:dbtype='numeric' dt:maxLength='19' "
                                           "rs:scale='0' rs:precision='%1' rs:fixedlength='true' ");
        QString s;
        switch (t) {
        case ftSmallint:
        case ftWord:
            s = num.arg(4);
            break;
        case ftInteger:
        case ftLargeint:
            s = num.arg(8);
            break;
        case ftBoolean:
            s = num.arg(1);
            break;
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftAutoInc:
            s = num.arg(16);
            break;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            s = QStringLiteral("dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16' "
                               "rs:scale='0' rs:precision='19' rs:fixedlength='true' ");
            break;
        default:
            s = QStringLiteral("dt:type='string' rs:dbtype='str' dt:maxLength='") +
                QString::number(IsMemoType(t) ? 2147483647 : Width) + QStringLiteral("' ");
        }
        return s + QStringLiteral("rs:maybenull='") + (Required ? u"false"_qs : u"true"_qs) + u'\'';
    }
    QString s;
    switch (t) {
    case ftSmallint:
        s = QStringLiteral("\"i2\"");
        break;
    case ftInteger:
        s = QStringLiteral("\"i4\"");
        break;
    case ftWord:
        s = QStringLiteral("\"ui2\"");
        break;
    case ftBoolean:
        s = QStringLiteral("\"boolean\"");
        break;
    case ftFloat:
    case ftBCD:
        s = QStringLiteral("\"r8\"");
        break;
    case ftCurrency:
        s = QStringLiteral("\"r8\" SUBTYPE=\"Money\"");
        break;
    case ftDate:
        s = QStringLiteral("\"date\"");
        break;
    case ftTime:
        s = QStringLiteral("\"time\"");
        break;
    case ftDateTime:
        s = QStringLiteral("\"datetime\"");
        break;
    case ftAutoInc:
        s = QStringLiteral("\"i4\" SUBTYPE=\"Autoinc\"");
        break;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        s = QStringLiteral("\"blob\"");
        break;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
        s = QStringLiteral("\"blob\" SUBTYPE=\"Text\"");
        break;
    case ftGraphic:
        s = QStringLiteral("\"blob\" SUBTYPE=\"Image\"");
        break;
    default:
        s = QStringLiteral("\"string\" WIDTH=\"") + QString::number(Width) + u'"';
    }
    if (Required) s += QStringLiteral(" required=\"true\"");
    if (ReadOnly) s += QStringLiteral(" readonly=\"true\"");
    return s;
}

// WriteMetadata needs the length of the longest value for its widths. xmlADO writes its schema in
// any case, the other dialects only with a title, so otherwise measuring would be wasted work.
bool TQVExportToXML::MeasuresColumns() const {
    return Format == xmlADO || AddTitle;
}

void TQVExportToXML::WriteMetadata(const TQVXColumns* Cols, TQVXCustomDataEngine* Engine) {
    // Taking the names from the same set as WriteData makes the declared names equal to those in
    // the rows, including the numbers added to duplicates.
    const TNameSet& ns = NamesFor(Cols, Engine);
    QString s;
    switch (Format) {
    case xmlMSSQL:
        s = u"\t<xsd:schema id=\"VFPData\" xmlns:xsd=\""_qs + QLatin1String(kNsXSD) +
            u"\" xmlns:msdata=\""_qs + QLatin1String(kNsMsData) +
            u"\">\r\n\t\t<xsd:element name=\"VFPData\" msdata:IsDataSet=\"true\">\r\n"
            u"\t\t\t<xsd:complexType>\r\n\t\t\t\t<xsd:choice maxOccurs=\"unbounded\">\r\n"
            u"\t\t\t\t\t<xsd:element name=\""_qs +
            RecordTagName() +
            u"\">\r\n\t\t\t\t\t\t<xsd:complexType>\r\n\t\t\t\t\t\t\t<xsd:sequence>\r\n"_qs;
        break;
    case xmlADO:
        s = u"<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
            u"     xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
            u"     xmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
            u"     xmlns:z='#RowsetSchema'>\r\n<s:Schema id='RowsetSchema'>\r\n"
            u"  <s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n"_qs;
        break;
    default:
        s = u"<METADATA><FIELDS>"_qs;
    }
    for (size_t k = 0; k < ns.Exported.size(); ++k) {
        TQVXColumn* c = ns.Exported[k];
        const QString& name = ns.Names[k];
        // The engine knows the declared type. Without one, the cell type of the column is
        // translated, and the column counts as neither required nor read-only.
        TFieldType t = Engine ? Engine->DataTypeByColumn(c) : CellType2FieldType(c->DataType);
        const bool req = Engine && Engine->RequiredByColumn(c);
        const bool ro = Engine && Engine->ReadOnlyByColumn(c);
        int width = c->Width;
        TField* f = c->Field ? c->Field : Engine ? Engine->FindFieldByColumn(c) : nullptr;
        // Without a field the width is a display width, not a limit of the data.
        if (Format == xmlMSSQL && !f) width = 0;
        // A text of unknown width is as wide as its longest value (the
        // schema leaves it unbounded); a declared width grows to hold a
        // longer value.
        int measured = 0;
        // Extents exist here only for the export's own columns; detail columns keep measured at 0.
        // The index counts columns that are not exported as well, so it can differ from k.
        if (Cols == &Columns) {
            int index = 0;
            for (const auto& cp : Columns) {
                if (cp.get() == c) break;
                ++index;
            }
            measured = ColumnExtent(index).Chars;
        }
        // With a declared width of 10, a longest value of 14 gives 14 and one of 6 leaves 10. A
        // string field of size 0 takes the measured length, at least 1, or no limit for xmlMSSQL.
        // A width of 0 is not raised, which keeps the xmlMSSQL schema unbounded where there is no
        // field.
        if (f && IsStringField(f) && f->Size() == 0 && !IsMemoType(t))
            width = Format == xmlMSSQL ? 0 : std::max(measured, 1);
        else if (width > 0)
            width = std::max(width, measured);
        const QString type = TypeText(t, width, req, ro);
        switch (Format) {
        case xmlMSSQL:
            s += u"\t\t\t\t\t\t\t\t<xsd:element name=\""_qs + name + u"\" "_qs + type + u"\r\n"_qs;
            break;
        case xmlADO:
            // Columns are numbered from 1 in the rowset schema, while k starts at 0.
            s += u"    <s:AttributeType name='"_qs + name + u"' rs:number='"_qs +
                 QString::number(k + 1) + u"' rs:writeunknown='true' rs:basecolumn='"_qs;
            AppendEscaped(s, c->FieldName, true);
            s += u"'>\r\n      <s:datatype "_qs + type + u"/>\r\n    </s:AttributeType>\r\n"_qs;
            break;
        default:
            s += u"<FIELD "_qs;
            // The real field name is added only when making a valid, unique XML name has changed
            // it.
            if (name != c->FieldName) {
                s += u"fieldname=\""_qs;
                AppendEscaped(s, c->FieldName, true);
                s += u"\" "_qs;
            }
            s += u"attrname=\""_qs + name + u"\" fieldtype="_qs + type + u"/>"_qs;
        }
    }
    switch (Format) {
    case xmlMSSQL:
        s += u"\t\t\t\t\t\t\t</xsd:sequence>\r\n\t\t\t\t\t\t</xsd:complexType>\r\n"
             u"\t\t\t\t\t</xsd:element>\r\n"_qs;
        // Header and footer rows and the schema itself are members of the document.
        for (const char16_t* hf : {u"HEADER", u"FOOTER"})
            s += u"\t\t\t\t\t<xsd:element name=\""_qs + QString::fromUtf16(hf) +
                 u"\">\r\n\t\t\t\t\t\t<xsd:complexType>\r\n\t\t\t\t\t\t\t<xsd:sequence>\r\n"
                 u"\t\t\t\t\t\t\t\t<xsd:any processContents=\"skip\" minOccurs=\"0\" "
                 u"maxOccurs=\"unbounded\"/>\r\n\t\t\t\t\t\t\t</xsd:sequence>\r\n"
                 u"\t\t\t\t\t\t</xsd:complexType>\r\n\t\t\t\t\t</xsd:element>\r\n"_qs;
        s += u"\t\t\t\t\t<xsd:any namespace=\"##other\" processContents=\"skip\"/>\r\n"
             u"\t\t\t\t</xsd:choice>\r\n\t\t\t</xsd:complexType>\r\n\t\t</xsd:element>\r\n"
             u"\t</xsd:schema>"_qs;
        break;
    case xmlADO:
        s +=
            u"    <s:extends type='rs:rowbase'/>\r\n  </s:ElementType>\r\n</s:Schema>\r\n<rs:data>"_qs;
        break;
    default:
        s += u"</FIELDS>"_qs;
        // XMLParams is a ready-made list of attributes and goes in as it stands, so whoever sets
        // it must supply well-formed, quoted pairs.
        if (!XMLParams.isEmpty())
            s += u'<' + XMLName(XMLTags.ParamsTag) + u' ' + XMLParams + u"/>"_qs;
        s += u"</METADATA>"_qs;
    }
    if (Format == xmlIE || Format == xmlElement || Format == xmlMSSQL || Format == xmlADO)
        s += u"\r\n"_qs;
    WriteString(s);
}

void TQVExportToXML::CloseDataXMLTag() {
    // Runs once for each opened level: from WriteDataEnd for a detail level and from WriteFileEnd
    // for the document. The number of end tags written for the main level must match "closings" in
    // WriteHeader, or a later append to the file would be refused.
    const bool main = Statistic.CurrentDetailLevel == nullptr;
    switch (Format) {
    case xmlClientDataset:
        WriteString(u"</ROWDATA></DATAPACKET>"_qs);
        break;
    case xmlMSSQL:
        WriteString(u"</VFPData>"_qs);
        break;
    case xmlADO:
        // Detail rows in a recordset are nested in the master row and open no root, so there is
        // nothing to close for them.
        if (main) WriteString(u"</rs:data>\r\n</xml>"_qs);
        break;
    default: {
        QString s;
        if (Format == xmlIE) s = Pad(2 * Statistic.CurrentDataLevel).toString();
        // An appended document gets back the end tag it had, as its root may be named differently
        // from the current settings.
        if (main && !FClosingTag.isEmpty())
            s += FClosingTag;
        else
            s += u"</"_qs + GetRecordsTag() + u'>';
        WriteString(s);
    }
    }
}

void TQVExportToXML::WriteFileEnd() {
    TQVExportToCellFile::WriteFileEnd();
    // The base class goes first, so that what it still writes lands inside the root element.
    if (OutputStream) CloseDataXMLTag();
}

void TQVExportToXML::WriteFooter() {
    TQVExportToCellFile::WriteFooter();
}

void TQVExportToXML::WriteHeader() {
    if (FIsMergedFile && OutputStream) {
        // Step back over the closing tags of the existing document; the new
        // rows take their place.
        FlushOutput();
        auto* dev = qobject_cast<QFileDevice*>(OutputStream);
        if (dev) {
            const qint64 end = dev->size();
            const int step = CharacterSet == csUnicode ? 2 : 1;
            // Two end tags close the xmlClientDataset and xmlADO documents, one closes the others;
            // CloseDataXMLTag writes the same numbers.
            const int closings = (Format == xmlClientDataset || Format == xmlADO) ? 2 : 1;
            // Only the last 64 KB are read, which is ample for the end tags and keeps the cost
            // independent of the file size.
            const qint64 chunk = std::min<qint64>(end, 1 << 16);
            dev->seek(end - chunk);
            const QByteArray tail = dev->read(chunk);
            qint64 pos = tail.size();
            int found = 0;
            // "<" as the file's encoding writes it.
            const char lt = CharacterSet == csEBCDIC ? char(ASCII2EBCDIC('<')) : '<';
            // Walks backwards to the "<" of the outermost tag to be removed. In UTF-16 it moves by
            // two bytes and also checks the high byte, so that half of another character is not
            // taken for "<".
            while (found < closings && pos > 0) {
                pos -= step;
                if (pos < 0) pos = 0;
                if (tail[pos] == lt && (step == 1 || tail[pos + 1] == '\0')) ++found;
            }
            if (pos < 0) pos = 0;
            FMergeTail = tail.mid(pos);
            // The position in the tail is turned into one in the file: with 100000 bytes, a chunk
            // of 65536 and pos 65500, the cut is at 34464 + 65500 = 99964.
            FMergePos = end - chunk + pos;
            if (CharacterSet == csUnicode)
                FClosingTag =
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(FMergeTail.constData()),
                                       FMergeTail.size() / 2);
            else if (CharacterSet == csUTF8)
                FClosingTag = QString::fromUtf8(FMergeTail);
            else if (CharacterSet == csEBCDIC) {
                char16_t from[256] = {};
                // Builds the reverse table. Counting down lets the lowest code win where several
                // codes map to the same byte.
                for (int c = 255; c >= 0; --c) from[ASCII2EBCDIC(uchar(c))] = char16_t(c);
                FClosingTag.clear();
                for (char b : FMergeTail) FClosingTag += QChar(from[uchar(b)]);
            } else
                FClosingTag = QString::fromLatin1(FMergeTail);
            // Only the closing tags of a document give way to the new rows;
            // any other file stays as it is.
            static const QRegularExpression closing1(
                QStringLiteral("^(\\s*</[^<>\\s]+\\s*>){1}\\s*$"));
            static const QRegularExpression closing2(
                QStringLiteral("^(\\s*</[^<>\\s]+\\s*>){2}\\s*$"));
            // The tail must consist of exactly the expected number of end tags with nothing but
            // whitespace around them. A file ending in a start tag, an empty element or text fails
            // the test before a byte is cut.
            if (found < closings ||
                !(closings == 2 ? closing2 : closing1).match(FClosingTag).hasMatch()) {
                FMergePos = -1;
                throw EQVXMergeError(
                    QStringLiteral("Cannot append to \"%1\": it does not end like an XML "
                                   "export of this kind.")
                        .arg(QDir::toNativeSeparators(CurrentFileName())));
            }
            // The file is a copy of the target: cutting it leaves the target as it is.
            if (!dev->resize(FMergePos) || !dev->seek(FMergePos))
                throw EWriteError(
                    QStringLiteral("Cannot write file \"%1\". %2")
                        .arg(QDir::toNativeSeparators(CurrentFileName()), dev->errorString()));
        }
        if (Statistic.CurrentDetailLevel) OpenDataXMLTag();
    }
    TQVExportToCellFile::WriteHeader();
}

void TQVExportToXML::InternalFileClose() {
    // An append works on a copy of the file, which a failed run drops.
    FMergePos = -1;
    TQVExportToCellFile::InternalFileClose();
}

void TQVExportToXML::WriteDataBegin() {
    TQVExportToCellFile::WriteDataBegin();
    // Only detail levels open here; the main level was opened by WriteFileBegin or is already
    // there in an appended file.
    if (Statistic.CurrentDetailLevel) OpenDataXMLTag();
}

void TQVExportToXML::WriteDataEnd() {
    // Written ahead of the base class call, while the detail level that names the tag is still
    // current.
    if (Statistic.CurrentDetailLevel && OutputStream) CloseDataXMLTag();
    TQVExportToCellFile::WriteDataEnd();
}

void TQVExportToXML::WriteDataLevelStart() {
    // Detail rows are about to follow inside a row whose start tag is still open, so the attribute
    // dialects end that tag here and WriteRowEnd writes an end tag in place of "/>". xmlElement
    // and xmlMSSQL closed the start tag in WriteRowStart and need nothing.
    const int p = 2 * (Statistic.CurrentDataLevel - 1) + 2;
    switch (Format) {
    case xmlIE:
        WriteString(Pad(p + 2).toString() + u">\r\n"_qs);
        break;
    case xmlIECompact:
    case xmlClientDataset:
        WriteString(u">"_qs);
        break;
    case xmlADO:
        // Detail rows are nested in the master row.
        if (!Statistic.CurrentDetailLevel) {
            WriteString(u">\r\n"_qs);
            // Tells WriteRowEnd that this master row now needs a real end tag.
            FRowHadLevels = true;
        }
        break;
    default:
        break;
    }
    TQVExportToCellFile::WriteDataLevelStart();
}

void TQVExportToXML::WriteDataLevelEnd() {
    TQVExportToCellFile::WriteDataLevelEnd();
}

// ---- rows and cells --------------------------------------------------------

void TQVExportToXML::WriteRowStart() {
    TQVExportToCellFile::WriteRowStart();
    // The list of columns already written counts for one row only; WriteData uses it to detect
    // repeats.
    FRowCols.clear();
    if (!OutputStream) return;
    const QString T = RowTagOfRow();
    if (T.isEmpty()) return;
    const QStringView p = Pad(2 * Statistic.CurrentDataLevel + 2);
    // FLine is one buffer reused for row markup and cells. It is emptied with resize(0) to avoid a
    // new allocation per row, and its content counts only until the next WriteString.
    QString& s = FLine;
    s.resize(0);
    // The attribute dialects stop short of the ">" because the cells are added as attributes of
    // this tag. xmlClientDataset and xmlADO have no separate record element around the row.
    switch (Format) {
    case xmlIE:
        s += p;
        s += u'<';
        s += T;
        s += u">\r\n"_qs;
        s += p;
        s += u"  <"_qs;
        s += RowTagName();
        s += u"\r\n"_qs;
        break;
    case xmlIECompact:
        s += u'<';
        s += T;
        s += u"><"_qs;
        s += RowTagName();
        break;
    case xmlClientDataset:
        s += u'<';
        s += RowTagName();
        break;
    case xmlElement:
        s += u'<';
        s += T;
        s += u">\r\n"_qs;
        break;
    case xmlMSSQL:
        s += u"\t<"_qs;
        s += T;
        s += u">\r\n"_qs;
        break;
    case xmlADO:
        s += p;
        s += u'<';
        s += RowTagName();
        break;
    }
    WriteString(s);
}

void TQVExportToXML::WriteRowEnd() {
    if (OutputStream) {
        const QString T = RowTagOfRow();
        QString& s = FLine;
        s.resize(0);
        if (T.isEmpty()) {
            // Header or footer text without markup: only the line break is due.
            s += u"\r\n"_qs;
        } else {
            const QStringView p = Pad(2 * Statistic.CurrentDataLevel + 2);
            const bool hf =
                Statistic.CurrentSection == esHeader || Statistic.CurrentSection == esFooter;
            // In a main-level data row with details, WriteDataLevelStart has already written the
            // ">", so nothing is added. Rows of detail levels, headers and footers never had it
            // and get it here.
            const QStringView c = (Statistic.CurrentDetailLevel || hf) ? u">" : u"";
            const bool details = DetailExists();
            switch (Format) {
            case xmlIE:
                s += u"  "_qs;
                s += p;
                if (details) {
                    s += c;
                    s += u"\r\n"_qs;
                    s += p;
                    s += u"  </"_qs;
                    s += RowTagName();
                    s += u">\r\n"_qs;
                } else {
                    s += u"/>\r\n"_qs;
                }
                s += p;
                s += u"</"_qs;
                s += T;
                s += u">\r\n"_qs;
                break;
            case xmlIECompact:
                if (details) {
                    s += c;
                    s += u"</"_qs;
                    s += RowTagName();
                    s += u'>';
                } else {
                    s += u'/';
                    s += u'>';
                }
                s += u"</"_qs;
                s += T;
                s += u'>';
                break;
            case xmlClientDataset:
                // Only a master row had its start tag closed for nested details and needs an end
                // tag; the others end with "/>".
                if (Statistic.CurrentSection == esDetail && !Statistic.CurrentDetailLevel &&
                    details) {
                    s += u"</"_qs;
                    s += RowTagName();
                    s += u'>';
                } else {
                    s += u"/>"_qs;
                }
                break;
            case xmlElement:
                s += u"</"_qs;
                s += T;
                s += u">\r\n"_qs;
                break;
            case xmlMSSQL:
                s += u"\t</"_qs;
                s += T;
                s += u">\r\n"_qs;
                break;
            case xmlADO:
                if (FRowHadLevels && !Statistic.CurrentDetailLevel) {
                    s += p;
                    s += u"</"_qs;
                    s += RowTagName();
                    s += u">\r\n"_qs;
                    // Reset so that the next master row, which may have no details, can end with
                    // "/>" again.
                    FRowHadLevels = false;
                } else {
                    s += u"/>\r\n"_qs;
                }
                break;
            }
        }
        WriteString(s);
    }
    TQVExportToCellFile::WriteRowEnd();
}

void TQVExportToXML::AppendValue(QString& out, const TQVXCell& Cell) {
    TField* fld = Cell.Field;
    const TCellType ct = Cell.Type;
    const QString& text = Cell.Text;
    // q stays null, meaning no quotes, for xmlMSSQL and for xmlElement without a QuoteTerm.
    // Attributes must be quoted, so there anything other than a single quote falls back to the
    // double one.
    QChar q;
    if (AttributeDialect())
        q = QuoteTerm == u'\'' ? u'\'' : u'"';
    else if (Format == xmlElement)
        q = QuoteTerm;
    const bool attribute = AttributeDialect();
    auto quote = [&]() {
        if (q.isNull()) return;
        // In element content the chosen quote may itself be a markup character and then has to be
        // escaped.
        if (q == u'<' || q == u'&' || q == u'>')
            AppendEscaped(out, QString(q), false);
        else
            out += q;
    };
    quote();
    const bool blob = (fld && fld->IsBlob()) || ct == ctMEMO || ct == ctGraphic || ct == ctBLOB;
    if (blob && !text.isEmpty()) {
        if (Format != xmlClientDataset) out += u"[CDATA["_qs;
        if (BLOBEncoding == beEncode64) {
            const bool memo = ct == ctMEMO || (fld && IsMemoType(fld->DataType()));
            // Memo texts as UTF-8; binary values keep their bytes.
            out += QString::fromLatin1(Encode64(memo ? text.toUtf8() : text.toLatin1()));
        } else {
            AppendEscaped(out, text, attribute);
        }
        if (Format != xmlClientDataset) out += u"]]"_qs;
    } else if (Format == xmlMSSQL || (SchemaDateTimes() && IsDateCell(ct))) {
        FValue.resize(0);
        FValue.append(text); // own buffer: no copy when changed
        // The result can be ignored: on false, FValue still holds the cell text.
        MSSQLValue(Cell, FValue);
        AppendEscaped(out, FValue, attribute);
    } else {
        AppendEscaped(out, text, attribute);
    }
    quote();
}

// Builds the text before and after a value once per column, so that WriteData can write bytes
// without assembling strings. It must give exactly the markup of the switch at the end of
// WriteData with the quotes of AppendValue, because cells of one file can take either way.
void TQVExportToXML::PrepareMarkup(TNameSet& ns, int Level) {
    ns.MarkupLevel = Level;
    ns.Before.assign(ns.Names.size(), QString());
    ns.After.assign(ns.Names.size(), QString());
    QString q;
    if (AttributeDialect())
        q = QuoteTerm == u'\'' ? u"'"_qs : u"\""_qs;
    else if (Format == xmlElement && !QuoteTerm.isNull()) {
        if (QuoteTerm == u'<' || QuoteTerm == u'&' || QuoteTerm == u'>')
            AppendEscaped(q, QString(QuoteTerm), false);
        else
            q = QuoteTerm;
    }
    for (size_t k = 0; k < ns.Names.size(); ++k) {
        const QString& name = ns.Names[k];
        QString& b = ns.Before[k];
        QString& a = ns.After[k];
        switch (Format) {
        case xmlIE:
            // Level 0 indents by 6 blanks, two more than the row tag itself. The indent is what
            // ties the prepared markup to its level, which MarkupLevel records.
            b = Pad(2 * Level + 2 + 4).toString() + name + u'=' + q;
            a = q + u"\r\n"_qs;
            break;
        case xmlIECompact:
        case xmlClientDataset:
        case xmlADO:
            b = u' ' + name + u'=' + q;
            a = q;
            break;
        case xmlElement:
            b = u"      <"_qs + name + u'>' + q;
            a = q + u"</"_qs + name + u">\r\n"_qs;
            break;
        case xmlMSSQL:
            b = u"\t\t<"_qs + name + u'>' + q;
            a = q + u"</"_qs + name + u">\r\n"_qs;
            break;
        }
    }
    // Kept as encoded bytes, so the conversion happens once per column and not once per cell.
    const TByteEncoding e = OutputEncoding();
    ns.BeforeBytes.resize(ns.Before.size());
    ns.AfterBytes.resize(ns.After.size());
    for (size_t k = 0; k < ns.Before.size(); ++k) {
        ns.BeforeBytes[k] = EncodedBytes(ns.Before[k], e);
        ns.AfterBytes[k] = EncodedBytes(ns.After[k], e);
    }
}

void TQVExportToXML::WriteData(TQVXCell& Cell) {
    // Comes before every test, as it may still change the text, and the decision on empty cells
    // has to see the final one.
    PrepareCell(Cell);
    if (!OutputStream) return;
    if (Cell.Text.isEmpty()) {
        if (!Has(soExportBlankValues)) return;
        // A typed element may be left out, but not be empty.
        if (Format == xmlMSSQL && IsDataArea && Cell.Type != ctString && Cell.Type != ctMEMO &&
            Cell.Type != ctBlank)
            return;
    }
    if (!IsDataArea && HeaderFooterWithXML) {
        // The text goes out unescaped, so markup in header and footer lines takes effect and has
        // to be well-formed itself.
        WriteString(Cell.Text);
        return;
    }
    QString name;
    if (!IsDataArea) {
        name = u"LINE"_qs + QString::number(Cell.Row);
    } else {
        TNameSet& ns = NamesFor(CurrentColumns(), CurrentEngine());
        // A column written twice in one row (tabular layout) gets a second name.
        const int seen = int(std::count(FRowCols.begin(), FRowCols.end(), Cell.Col));
        FRowCols.push_back(Cell.Col);
        const bool known = Cell.Col >= 0 && size_t(Cell.Col) < ns.Names.size();
        const bool blob = (Cell.Field && Cell.Field->IsBlob()) || Cell.Type == ctMEMO ||
                          Cell.Type == ctGraphic || Cell.Type == ctBLOB;
        // The fast way needs prepared markup, which exists only for the plain name of a known
        // column, and a character set that allows direct output. Blobs with content need the
        // encoding done in AppendValue.
        if (known && seen == 0 && FDirect && !(blob && !Cell.Text.isEmpty())) {
            // Markup of the column prepared once; the value straight to the output.
            const int level = Statistic.CurrentDataLevel;
            // The same columns can come up at another depth, where the indent differs, so the
            // markup is built again when the level changes.
            if (ns.MarkupLevel != level) PrepareMarkup(ns, level);
            Out().Put(ns.BeforeBytes[size_t(Cell.Col)]);
            const QString* v = &Cell.Text;
            if (Format == xmlMSSQL || (SchemaDateTimes() && IsDateCell(Cell.Type))) {
                FValue.resize(0);
                FValue.append(Cell.Text); // own buffer: no copy when changed
                MSSQLValue(Cell, FValue);
                v = &FValue;
            }
            if (NeedsEscape(*v)) {
                // Source and target are separate buffers: the value may sit in FValue while its
                // escaped form is built in FLine.
                FLine.resize(0);
                AppendEscaped(FLine, *v, AttributeDialect());
                PutText(FLine);
            } else {
                PutText(*v);
            }
            Out().Put(ns.AfterBytes[size_t(Cell.Col)]);
            return;
        }
        if (known)
            name = ns.Names[size_t(Cell.Col)];
        else
            name = u"COL"_qs + QString::number(Cell.Col);
        // The second occurrence in a row is named "Name_2", as an attribute may appear only once
        // per element.
        if (seen > 0) name += u'_' + QString::number(seen + 1);
    }
    // AppendValue appends to this buffer and does its own conversion in FValue, so the two do not
    // disturb each other.
    QString& s = FLine;
    s.resize(0);
    switch (Format) {
    case xmlIE:
        s += Pad(2 * Statistic.CurrentDataLevel + 2 + 4);
        s += name;
        s += u'=';
        AppendValue(s, Cell);
        s += u"\r\n"_qs;
        break;
    case xmlIECompact:
    case xmlClientDataset:
    case xmlADO:
        s += u' ';
        s += name;
        s += u'=';
        AppendValue(s, Cell);
        break;
    case xmlElement:
        s += u"      <"_qs;
        s += name;
        s += u'>';
        AppendValue(s, Cell);
        s += u"</"_qs;
        s += name;
        s += u">\r\n"_qs;
        break;
    case xmlMSSQL:
        s += u"\t\t<"_qs;
        s += name;
        s += u'>';
        AppendValue(s, Cell);
        s += u"</"_qs;
        s += name;
        s += u">\r\n"_qs;
        break;
    }
    WriteString(s);
}

} // namespace QVX
