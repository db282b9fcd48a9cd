// Language strings, value conversion helpers, Base64, code pages and the
// small file helpers.
#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXConvert.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/core/QVXMIME.h>
#include <QVExport/core/QVXUtils.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <climits>
#include <iterator>

using namespace QVX;
using namespace Qt::StringLiterals;

// GoogleTest finds this overload by argument-dependent lookup, QString being a global class, and
// uses it to print both sides of a failed comparison. Without it a QString would go to the generic
// printer, which does not show it as readable text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Characters of the bytes 0x80..0xFF of IBM 437 and 0x80..0x9F of
// Windows-1252, as Python's codecs decode them (undefined 1252 bytes kept).
const char16_t kPyCp437High[] =
    u"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4"
    u"\u00C5\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5"
    u"\u20A7\u0192\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC"
    u"\u00A1\u00AB\u00BB\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557"
    u"\u255D\u255C\u255B\u2510\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569"
    u"\u2566\u2560\u2550\u256C\u2567\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518"
    u"\u250C\u2588\u2584\u258C\u2590\u2580\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6"
    u"\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248"
    u"\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";
// Indexed by byte minus 0x80, so 32 entries are enough: TablesMatchReference takes the bytes from
// 0xA0 up as their own character codes.
const char16_t kPyCp1252Ctl[] =
    u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D"
    u"\u008F\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D"
    u"\u017E\u0178";
// EBCDIC bytes of the characters 32..126: Python's cp037 with [ ] ^ ` |
// replaced by AD BD 5F 7D 6A.
const char kPyEbcdicPrintable[] =
    "405A7F7B5B6C507D4D5D5C4E6B604B61F0F1F2F3F4F5F6F7F8F97A5E4C7E6E6F7CC1C2C3C4C5C6C7C8C9D1D2D3D4"
    "D5D6D7D8D9E2E3E4E5E6E7E8E9ADE0BD5F6D7D818283848586878889919293949596979899A2A3A4A5A6A7A8A9C0"
    "6AD0A1";

// Gives each byte the character with the same code, which is the form UECode and EBCDICCode
// return. Passing a literal such as "\xC1" straight to QString would decode it as UTF-8 and lose
// the byte value.
QString Latin1Bytes(const QByteArray& b) {
    return QString::fromLatin1(b);
}

} // namespace

// --- Language strings ------------------------------------------------------

TEST(LanguageStrings, DefaultTexts) {
    // Samples spread over the id range. The leading and trailing blanks and the & accelerator
    // marks belong to the texts, so the comparison is exact.
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {0, "Property %s is not specified."},
        {2, "The %s file was successfully generated."},
        {3, "Error in data export."},
        {8, "Exporting..."},
        {11, "&OK"},
        {12, "&Cancel"},
        {16, "Data export was canceled by user."},
        {28, " Table type "},
        {70, " Field delimiter "},
        {81, "All files (*.*)|*.*"},
        {144, " Default &Margins "},
        {172, "Proper"},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultLanguageString(c.id), c.text) << c.id;
}

TEST(LanguageStrings, FormatNamesInTableTypeOrder) {
    // The position in this array is the numeric value of the table type, so a new type needs its
    // name at the same position here as in the enumeration.
    const char* names[] = {"Paradox file (*.db)",
                           "DBase file (*.dbf)",
                           "Text file (*.txt)",
                           "HTML file (*.htm)",
                           "Excel spreadsheet (*.xls)",
                           "Excel file (*.xls)",
                           "Word file (*.doc)",
                           "SYLK (Symbolic Link) (*.slk)",
                           "DIF (Data Interchange Format) (*.dif)",
                           "Lotus 1-2-3 file (*.wk1)",
                           "QuattroPro file (*.wq1)",
                           "SQL script file (*.sql)",
                           "XML file (*.xml)",
                           "MS Access database (*.mdb, *.accdb)",
                           "MS Windows clipboard",
                           "Rich Text format (*.rtf)",
                           "SPSS format (*.sav)",
                           "Adobe Acrobat Document (*.pdf)",
                           "LDAP DataInterchangeFormat (*.ldif)",
                           "ADO connection",
                           "Open Office Writer",
                           "MS Excel 2007/2010 (*.xlsx)",
                           "JavaScript Object Notation (*.json)",
                           "MS Word 2007/2010 file (*.docx)",
                           "Excel XML (*.xml)"};
    // Stops the build when a type is added without a name; otherwise the loop below would read
    // past the end of the array.
    static_assert(std::size(names) == TableTypeCount);
    // The id of a format name is 29 plus the table type. With 25 types the names take the ids 29
    // to 53.
    for (int t = 0; t < TableTypeCount; ++t) EXPECT_EQ(DefaultLanguageString(29 + t), names[t]);
    // The loop works with bare numbers only; this line ties the enumerator teXML to its own text,
    // so a reordered enumeration is noticed.
    EXPECT_EQ(DefaultLanguageString(29 + teXML), "XML file (*.xml)");
}

TEST(LanguageStrings, IdsWithoutText) {
    // Ids 54 to 60 are a gap directly after the last format name. The two checks that follow pin
    // its edges: 53 and 61 do have texts.
    for (int id = 54; id <= 60; ++id) EXPECT_TRUE(DefaultLanguageString(id).isEmpty()) << id;
    EXPECT_FALSE(DefaultLanguageString(53).isEmpty());
    EXPECT_FALSE(DefaultLanguageString(61).isEmpty());
    // Ids outside the table, including both integer limits, must give an empty string instead of
    // indexing the table.
    for (int id : {-1, 173, 1000, INT_MIN, INT_MAX})
        EXPECT_TRUE(DefaultLanguageString(id).isEmpty());
}

// --- Translate ---------------------------------------------------------------

TEST(Translate, Encode) {
    // With true, Translate writes each code unit up to 0xFF as two upper-case hex digits and a
    // larger one as U and four digits. So "a", U+00FF, U+0100 becomes 61, FF, U0100. A zero
    // character is data, not an end mark, and gives 00.
    const struct {
        QString in;
        const char* out;
    } cases[] = {
        {"\t", "09"},
        {"\r\n", "0D0A"},
        {";", "3B"},
        {"", ""},
        {QString(QChar(0)), "00"},
        {u"\u00E9"_s, "E9"},
        {u"\u20AC"_s, "U20AC"},
        {u"a\u00FF\u0100"_s, "61FFU0100"},
    };
    for (const auto& c : cases) EXPECT_EQ(Translate(c.in, true), c.out) << c.out;
}

TEST(Translate, Decode) {
    // With false, the text is read in pairs of hex digits, in either case, and U followed by four
    // hex digits gives one code unit. In "41U00424" the pair 41 gives A, U0042 gives B and the
    // single 4 left over is dropped. "U20G0" has no valid group: U2 and 0G are skipped as pairs
    // and the last 0 stands alone.
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"0D0A", "\r\n"},       {"3B", ";"}, {"3b", ";"}, {"3B4", ";"}, // odd last digit ignored
        {"ZZ3B", ";"},                                                  // non-hex pair skipped
        {"U20AC", u"\u20AC"_s},                                         // marked unit
        {"20AC", u" \u00AC"_s}, // unmarked digits stay pairs, as files without the marker
        {"U20G0", QString()},   // not four hex digits: pairs skipped
        {"41U00424", "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Translate(c.in, false), c.out) << c.in;
    // "U2" skipped, then 0A -> LF.
    EXPECT_EQ(Translate("U20A", false), "\n");
}

TEST(Translate, EveryCodeUnitSurvivesRoundTrip) {
    // Holds all 65536 code units, lone surrogates included. The letter U is no problem for
    // decoding because it is itself written as 55, so a U in encoded text is always the marker.
    QString all;
    // The counter is an int because a char16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int u = 0; u <= 0xFFFF; ++u) all += QChar(char16_t(u));
    EXPECT_EQ(Translate(Translate(all, true), false), all);
}

// --- Markup escaping ---------------------------------------------------------

TEST(ReplaceHTMLSystemChars, Table) {
    // The result depends on the target format. Control characters become % and two digits, while
    // tab, LF and CR stay. The apostrophe is &#39; in HTML but &apos; in RTF. The signs U+00A9,
    // U+00B1 and U+00B6 get names in HTML, numbers in XML and stay as they are in RTF. The & of an
    // inserted entity must not be escaped again: % gives &#37;, not &amp;#37;.
    const struct {
        QString in;
        TTableTypeExport type;
        QString out;
    } cases[] = {
        {"a\x07z", teHTML, "a%07z"},
        {QString(QChar(0)) + "\x0B\x0C\x1F", teHTML, "%00%0B%0C%1F"},
        {"a\tb\nc\rd", teHTML, "a\tb\nc\rd"},
        {"\"%&'<>", teHTML, "&quot;&#37;&amp;&#39;&lt;&gt;"},
        {"\"%&'<>", teRTF, "&quot;&#37;&amp;&apos;&lt;&gt;"},
        {u"\u00A9"_s, teHTML, "&copy;"},
        {u"\u00B1\u00B6"_s, teHTML, "&plusmn;&para;"},
        {u"\u00A9\u00B1\u00B6"_s, teXML, "&#169;&#177;&#182;"},
        {u"\u00A9\u00B1\u00B6"_s, teRTF, u"\u00A9\u00B1\u00B6"_s},
        {u"\u00A9"_s, teExcelXML, u"\u00A9"_s},
        {u"20\u00B0"_s, teRTF, "20&#176;"},
        {u"20\u00B0"_s, teXML, "20&#176;"},
        {u"x<y \u20AC"_s, teXML, u"x&lt;y \u20AC"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceHTMLSystemChars(c.in, c.type), c.out) << c.out.toStdString();
}

TEST(ReplaceHTMLSystemChars, PlainTextIsNotCopied) {
    const QString s = u"plain text \u20AC 123"_s;
    const QString r = ReplaceHTMLSystemChars(s, teHTML);
    EXPECT_EQ(r, s);
    // Equal data pointers show that the result shares the buffer of the input through QString's
    // implicit sharing. A mere comparison of the texts would also pass for a copy.
    EXPECT_EQ(r.constData(), s.constData());
    // A character that HTML would replace but RTF keeps: here too the input has to come back
    // without a new buffer.
    const QString c = u"\u00A9"_s;
    EXPECT_EQ(ReplaceHTMLSystemChars(c, teRTF).constData(), c.constData());
}

// --- Table names -------------------------------------------------------------

namespace {

// Serves only TblName, which needs a table name and an SQL text. The other overrides exist because
// the class could not be instantiated without them; they describe an open data set with no
// records.
class TStubDataSet : public TDataSet {
public:
    // Takes the strings by value and moves them into the fields, so the literals of the test table
    // convert directly and are not copied a second time.
    TStubDataSet(QString Table, QString Sql) : FTable(std::move(Table)), FSql(std::move(Sql)) {}
    QString TableName() const override { return FTable; }
    QString SQLText() const override { return FSql; }

    void Open() override {}
    void Close() override {}
    bool Active() const override { return true; }
    void First() override {}
    void Next() override {}
    bool Eof() const override { return true; }
    int RecordCount() const override { return 0; }
    int RecNo() const override { return 0; }
    TBookmark GetBookmark() const override { return {}; }
    void GotoBookmark(const TBookmark&) override {}
    bool BookmarkValid(const TBookmark&) const override { return false; }
    void Append() override {}
    void Post() override {}
    void Delete() override {}
    QVariant GetFieldData(int) const override { return {}; }
    void SetFieldData(int, const QVariant&) override {}

private:
    QString FTable, FSql;
};

} // namespace

TEST(TblName, Cases) {
    // A missing data set is a permitted argument and yields an empty name.
    EXPECT_EQ(TblName(nullptr), "");
    // A table name wins over the SQL text and loses its extension. Without one, the word after the
    // first upper-case FROM is taken: "FROM T1 join T2 FROM x" gives T1. The word ends at a blank,
    // line break, semicolon or dot, so "dbo.Orders" gives dbo. The search is case-sensitive: with
    // a lower-case from, the first word of the statement is returned.
    const struct {
        const char* table;
        const char* sql;
        const char* name;
    } cases[] = {
        {"CUSTOMER.DB", "", "CUSTOMER"},
        {"Orders", "select * FROM Other", "Orders"},
        {"", "select * FROM Orders o", "Orders"},
        {"", "select * from Orders", "select"},
        {"", "select *\r\nFROM Orders\r\nwhere a = 1", "Orders"},
        {"", "select * FROM Orders;", "Orders"},
        {"", "select * FROM dbo.Orders", "dbo"},
        {"", "select a FROM T1 join T2 FROM x", "T1"},
        {"", "select * FROM [Order Details]", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        TStubDataSet ds(c.table, c.sql);
        EXPECT_EQ(TblName(&ds), c.name) << c.table << " / " << c.sql;
    }
}

// --- Field kinds -------------------------------------------------------------

TEST(FieldKinds, NumericAndString) {
    // The two predicates do not divide the types between them. Dates, booleans, ftBytes and
    // ftFMTBcd are neither numeric nor string, although ftBCD is numeric, and ftBlob counts as a
    // string.
    const struct {
        TFieldType type;
        bool numeric, string;
    } cases[] = {
        {ftSmallint, true, false},  {ftInteger, true, false},    {ftWord, true, false},
        {ftFloat, true, false},     {ftCurrency, true, false},   {ftBCD, true, false},
        {ftAutoInc, true, false},   {ftLargeint, true, false},   {ftFMTBcd, false, false},
        {ftString, false, true},    {ftMemo, false, true},       {ftFmtMemo, false, true},
        {ftFixedChar, false, true}, {ftWideString, false, true}, {ftWideMemo, false, true},
        {ftBlob, false, true},      {ftBoolean, false, false},   {ftDate, false, false},
        {ftDateTime, false, false}, {ftBytes, false, false},
    };
    for (const auto& c : cases) {
        TField f(nullptr, "F", c.type);
        EXPECT_EQ(IsNumericField(&f), c.numeric) << c.type;
        EXPECT_EQ(IsStringField(&f), c.string) << c.type;
    }
    // Both predicates accept a null field and answer false, so callers may ask about a column
    // without a field.
    EXPECT_FALSE(IsNumericField(nullptr));
    EXPECT_FALSE(IsStringField(nullptr));
}

// --- Padding -----------------------------------------------------------------

TEST(Padding, Table) {
    // The function pointer lets the three functions share one table. PadLSpace and PadRSpace fill
    // up to the width and never shorten. PadCSpace adds half the missing width on each side, but
    // at least one blank: "abc" in 9 gets (9 - 3) / 2 = 3 per side, while in 4 it gets one per
    // side and ends up 5 long.
    const struct {
        QString (*fn)(const QString&, int);
        const char* in;
        int n;
        const char* out;
    } cases[] = {
        {PadLSpace, "ab", 5, "   ab"},
        {PadLSpace, "abcdef", 3, "abcdef"},
        {PadLSpace, "", 2, "  "},
        {PadRSpace, "ab", 5, "ab   "},
        {PadRSpace, "abcdef", 3, "abcdef"},
        {PadCSpace, "abc", 9, "   abc   "},
        {PadCSpace, "abc", 3, " abc "},
        {PadCSpace, "abc", 4, " abc "},
        {PadCSpace, "abc", 5, " abc "},
        {PadCSpace, "abc", 2, " abc "},
        {PadCSpace, "abcdef", 1, " abcdef "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.in, c.n), c.out) << c.in << " " << c.n;
}

// --- Base64 ------------------------------------------------------------------

TEST(Base64, Vectors) {
    // Covers input lengths with a remainder of 0, 1 and 2 bytes, hence zero, two and one = signs.
    // The binary rows use fromHex because a QByteArray made from a literal ends at the first zero
    // byte. The bytes 00 FF FE split into the values 0, 15, 63 and 62, which brings in both / and
    // +.
    const struct {
        QByteArray plain;
        const char* coded;
    } cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {QByteArray::fromHex("00fffe0180"), "AP/+AYA="},
        {QByteArray::fromHex("e282acc3bc"), "4oKsw7w="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode64(c.plain), c.coded);
        EXPECT_EQ(Decode64(c.coded), c.plain) << c.coded;
    }
    EXPECT_EQ(Encode64({}), "");
}

TEST(Base64, DecodeSkipsInvalidAndNeedsFourCharacters) {
    // Characters outside the alphabet are dropped before the groups of four are formed, so line
    // breaks and stray signs inside a group do no harm.
    EXPECT_EQ(Decode64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(Decode64("Zm 9v*Ym$Fy"), "foobar");
    // Three characters do not complete a group and there is no padding, so nothing is decoded, not
    // even the two bytes they could hold.
    EXPECT_EQ(Decode64("Zm9"), "");
    EXPECT_EQ(Decode64(""), "");
    QByteArray all;
    for (int i = 0; i < 256; ++i) all += char(i);
    const QByteArray coded = Encode64(all);
    // The 256 bytes give 86 groups, or 344 characters, in one piece. The encoder inserts no line
    // breaks, even in text longer than a usual MIME line.
    EXPECT_FALSE(coded.contains('\n'));
    EXPECT_EQ(Decode64(coded), all);
}

// --- Code pages --------------------------------------------------------------

TEST(CodePages, TablesMatchReference) {
    // Each byte is checked in both directions, so a double or missing entry in either table shows
    // up. The counter is an int since a uchar could never exceed 0xFF.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char16_t oem = kPyCp437High[b - 0x80];
        EXPECT_EQ(OemChar(uchar(b)).unicode(), oem) << b;
        EXPECT_EQ(OemByte(oem), b) << b;
        // From 0xA0 up, Windows-1252 agrees with Latin-1, so the byte value is the character code.
        const char16_t ansi = b < 0xA0 ? kPyCp1252Ctl[b - 0x80] : char16_t(b);
        EXPECT_EQ(AnsiChar(uchar(b)).unicode(), ansi) << b;
        EXPECT_EQ(AnsiByte(ansi), b) << b;
    }
    for (int c = 0; c < 0x80; ++c) {
        EXPECT_EQ(OemByte(char16_t(c)), c);
        EXPECT_EQ(AnsiByte(char16_t(c)), c);
    }
    // A character without a byte in the code page gives -1, which cannot be confused with a byte
    // because those are 0 to 255. The euro sign fails here for the OEM page although the ANSI page
    // has it.
    EXPECT_EQ(OemByte(u'\u20AC'), -1);
    EXPECT_EQ(AnsiByte(u'\u4E2D'), -1);
}

TEST(CodePages, UECode) {
    // With false as first argument the result is empty, not the unconverted text.
    EXPECT_EQ(UECode(false, "abc"), "");
    const QString ascii = "plain\r\n";
    const QString same = UECode(true, ascii);
    EXPECT_EQ(same, ascii);
    // Pure ASCII needs no conversion, and the same data pointer shows that the string is shared
    // instead of rebuilt.
    EXPECT_EQ(same.constData(), ascii.constData());
    // One character per byte, the byte value as code; unmapped -> '?'.
    EXPECT_EQ(UECode(true, u"\u00C7a\u2591\u00A0"_s), Latin1Bytes("\x80"
                                                                  "a\xB0\xFF"));
    EXPECT_EQ(UECode(true, u"\u20AC\U0001F600x"_s), "??x");
    // The length is given explicitly so that the terminating zero of the literal is not needed and
    // not taken in.
    const QString high = QString::fromUtf16(kPyCp437High, 128);
    QString bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += QChar(char16_t(b));
    EXPECT_EQ(UECode(true, high), bytes);
}

TEST(CodePages, Ebcdic) {
    // Control characters below 32 pass unchanged, so CR and LF still end lines after the
    // conversion. From 127 up every byte becomes 0x4B.
    for (int b = 0; b < 32; ++b) EXPECT_EQ(ASCII2EBCDIC(uchar(b)), b);
    for (int b = 127; b < 256; ++b) EXPECT_EQ(ASCII2EBCDIC(uchar(b)), 0x4B) << b;
    const QByteArray printable = QByteArray::fromHex(kPyEbcdicPrintable);
    // The characters 32 to 126 are 95 in number. This is an ASSERT because the loop below indexes
    // the array and must not run over a shorter one. The uchar cast there matters where char is
    // signed: 0xC1 would otherwise compare as -63.
    ASSERT_EQ(printable.size(), 95);
    for (int c = 32; c < 127; ++c)
        EXPECT_EQ(ASCII2EBCDIC(uchar(c)), uchar(printable[c - 32])) << char(c);

    EXPECT_EQ(EBCDICCode("A"), Latin1Bytes("\xC1"));
    EXPECT_EQ(EBCDICCode("\r\n"), "\r\n");
    // These five characters differ from Python's cp037, so they are also checked through the whole
    // string function.
    EXPECT_EQ(EBCDICCode("[]^`|"), Latin1Bytes("\xAD\xBD\x5F\x7D\x6A"));
    // € and é have ANSI bytes (above 127: full stop); 中 has none ('?').
    EXPECT_EQ(EBCDICCode(u"\u20AC\u00E9\u4E2D"_s), Latin1Bytes("\x4B\x4B\x6F"));
}

// --- UTF-8 -------------------------------------------------------------------

TEST(Utf8, Encode) {
    // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and uses up only itself.
    // In D83D D83D DE00 the first unit is replaced and the second still pairs with DE00 to give F0
    // 9F 98 80.
    const struct {
        QString in;
        const char* hex;
    } cases[] = {
        {"A", "41"},
        {u"\u00E9"_s, "c3a9"},
        {u"\u07FF"_s, "dfbf"},
        {u"\u20AC"_s, "e282ac"},
        {u"\U0001F600"_s, "f09f9880"},
        {QString(QChar(0xD800)), "efbfbd"},
        {QString(QChar(0xDC00)) + "a", "efbfbd61"},
        {QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00), "efbfbdf09f9880"},
    };
    for (const auto& c : cases) EXPECT_EQ(QVXUtf8Encode(c.in).toHex(), c.hex) << c.hex;
    const QString mixed = u"x\u00E9\u20AC\U0001F600\u4E2D"_s;
    // For well-formed text the result must equal Qt's own encoder.
    EXPECT_EQ(QVXUtf8Encode(mixed), mixed.toUtf8());
}

// --- XML date-time, tags -----------------------------------------------------

TEST(XMLDateTime, Forms) {
    // 30 December 1899 at midnight is day zero of the TDateTime count and is treated as no value,
    // like an invalid QDateTime. The same day at 12:00 is a value and is written in full.
    EXPECT_EQ(GetXMLDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), "");
    EXPECT_EQ(GetXMLDateTime(QDateTime()), "");
    EXPECT_EQ(GetXMLDateTime(QDateTime(QDate(1899, 12, 30), QTime(12, 0))), "1899-12-30T12:00:00");
    // Milliseconds are cut off, not rounded: 9.5 seconds are written as 09.
    EXPECT_EQ(GetXMLDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 500))),
              "2024-03-05T14:07:09");
    // The value as it stands, without a zone designator.
    EXPECT_EQ(GetXMLDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc())),
              "2024-03-05T14:07:09");
}

TEST(ReplaceTags, Cases) {
    EXPECT_EQ(ReplaceTags("a<b>c<b>", "<b>", "X"), "aXcX");
    EXPECT_EQ(ReplaceTags("a<B>c", "<b>", "X"), "a<B>c");
    // The inserted text is not searched again. Otherwise a replacement that contains the tag would
    // be replaced without end.
    EXPECT_EQ(ReplaceTags("x%n%y", "%n%", "[%n%]"), "x[%n%]y");
    // The search goes on behind each match, so matches do not overlap: the first two letters
    // become b and the third remains.
    EXPECT_EQ(ReplaceTags("aaa", "aa", "b"), "ba");
    // An empty tag would match at every position; it leaves the text unchanged.
    EXPECT_EQ(ReplaceTags("abc", "", "X"), "abc");
    EXPECT_EQ(ReplaceTags("abc", "b", "b"), "abc");
    EXPECT_EQ(ReplaceTags("abc", "b", ""), "ac");
}

// --- Folders and picture file names -------------------------------------------

TEST(Folders, ForceDirectories) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString deep = tmp.filePath("a/b/c");
    EXPECT_FALSE(DirectoryExists(deep));
    // Missing parent folders are created too, and a trailing separator is allowed. A second call
    // for the existing folder also returns true.
    EXPECT_TRUE(ForceDirectories(deep + "/"));
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_TRUE(ForceDirectories(deep));
    // A trailing backslash counts as a separator on every platform: the folder made is "d", not
    // one with a backslash in its name.
    EXPECT_TRUE(ForceDirectories(tmp.filePath("d") + "\\"));
    EXPECT_TRUE(DirectoryExists(tmp.filePath("d")));
    // For these two short names only the return value is checked, not whether a folder exists
    // afterwards.
    EXPECT_TRUE(ForceDirectories("ab"));
    EXPECT_TRUE(ForceDirectories(""));
    // A plain file is not a folder, and no folder can be made beneath it, so ForceDirectories has
    // to report failure.
    QFile f(tmp.filePath("file"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(DirectoryExists(f.fileName()));
    EXPECT_FALSE(ForceDirectories(tmp.filePath("file/sub")));
}

TEST(GetFileNameByGraphic, BesideTheOutputFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString out = tmp.filePath("report.htm");
    // The name is img, the picture number and an extension chosen by kind, in the folder of the
    // output file. An unknown kind falls back to .bmp. The output file itself is not created here:
    // its path is enough.
    const struct {
        TPictureKind kind;
        const char* name;
    } cases[] = {{pkBitmap, "img3.bmp"},
                 {pkEnhMetafile, "img3.emf"},
                 {pkMetafile, "img3.wmf"},
                 {pkIcon, "img3.ico"},
                 {pkOther, "img3.bmp"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetFileNameByGraphic(out, 3, c.kind), tmp.filePath(c.name));
}

TEST(GetFileNameByGraphic, DoesNotOverwriteExistingFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString out = tmp.filePath("report.htm");
    // Takes the plain name and the first numbered one, so the search must go past both and arrive
    // at img1_2.bmp. The destructor of QFile writes and closes each file at the end of its pass.
    for (const char* taken : {"img1.bmp", "img1_1.bmp"}) {
        QFile f(tmp.filePath(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("user data");
    }
    EXPECT_EQ(GetFileNameByGraphic(out, 1, pkBitmap), tmp.filePath("img1_2.bmp"));
    // Only the full name counts as taken: img1.bmp does not stop img1.ico from being used.
    EXPECT_EQ(GetFileNameByGraphic(out, 1, pkIcon), tmp.filePath("img1.ico"));
    QFile f(tmp.filePath("img1.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "user data");
}

TEST(GetFileNameByGraphic, TemporaryNamesAreUnique) {
    QStringList names;
    // An empty output name asks for a file in the temporary folder. The picture number is the same
    // each time, so uniqueness cannot come from it; the files already exist after the call, which
    // keeps their names reserved.
    for (int i = 0; i < 5; ++i) names << GetFileNameByGraphic(QString(), 1, pkEnhMetafile);
    for (const QString& n : names) {
        const QFileInfo fi(n);
        EXPECT_TRUE(fi.exists()) << n.toStdString();
        EXPECT_TRUE(fi.fileName().startsWith("QVX_")) << n.toStdString();
        EXPECT_TRUE(n.endsWith(".emf")) << n.toStdString();
        // Both sides go through absolutePath so that a trailing separator in GetTempDir does not
        // matter.
        EXPECT_EQ(fi.absolutePath(), QDir(GetTempDir()).absolutePath());
        EXPECT_EQ(names.count(n), 1);
    }
    // These files are not in a QTemporaryDir, so the test has to delete them. The checks above are
    // EXPECTs, which do not leave the test early and skip this step.
    for (const QString& n : names) QFile::remove(n);
}
