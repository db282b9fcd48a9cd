// Specification files: layout of the lines, round trips, value escapes,
// encodings, older files and malformed input.
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/platform/SysUtils.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace QVX;

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Makes the mapping version a plain field, so a test can pick the naming scheme of the Map lines
// by setting Version before it saves. With 0, the default here, a mapped name is the column's
// caption.
class TSpecComponent : public TQVExportBaseComponent {
public:
    using TQVExportBaseComponent::TQVExportBaseComponent;
    int Version = 0;
    int MappingVersion() const override { return Version; }
};

// Fails half-way through writing its lines.
class TFailingComponent : public TSpecComponent {
public:
    // Some bytes reach the device before the exception, so the saving code fails with output
    // already produced and not at its first write. SaveReplacesTheFileAsAWhole relies on this to
    // see that the target file keeps its old content.
    void SaveSpecificationToStream(QIODevice* Stream, const QString&) override {
        Stream->write("[Common]\r\nApp=");
        throw EWriteError(QStringLiteral("disk full"));
    }
};

// Returns the new column so that a caller can go on setting width, visibility or fonts in the same
// statement.
TQVXColumn* AddColumn(TQVExportBaseComponent& c, const QString& field, const QString& caption) {
    TQVXColumn* col = c.Columns.Add();
    col->FieldName = field;
    col->Title.Caption = caption;
    return col;
}

// A component with a setting of every kind.
void Fill(TQVExportBaseComponent& c) {
    // Many tests compare against the values set here, among them the literal lines of
    // WritesKeysInOrderWithSections and the checks on kept values. A change to one value has to be
    // carried over to those expectations.
    c.SetTableType(teText);
    c.SetFileName(QStringLiteral("/data/out.TXT"));
    c.TableName = QStringLiteral("Orders");
    c.AddTitle = true;
    // Counts as one row in RowFirst because AddTitle is on as well: two header lines, the title
    // row and the blank row give RowFirst=4. The flag is also part of the number 8630 expected for
    // Options.
    c.Options |= soBlankRowAfterCaptions;
    c.RowsPerFile = 1000;
    c.ActionAfterExport = aeOpenView;
    c.CharacterSet = csUTF8;
    c.ExportStyle.SetStyle(esBrick);
    c.Layout = elTabularForm;
    c.PageSetup.Measure = emCentimeters;
    c.PageSetup.UseDefault = false;
    // Not exactly representable as a float, yet expected in the file as 2.54, so the writer has to
    // produce the short decimal text and not the digits of the nearest binary value.
    c.PageSetup.TopMargin = 2.54f;
    c.PageSetup.BottomMargin = 1.5f;
    c.PageSetup.LeftMargin = 0.5f;
    c.PageSetup.TableWidth = 17.25f;
    c.PageSetup.Orientation = emLandscape;
    c.SendTo.EMailRecipient = QStringLiteral("a@b.c");
    c.SendTo.EMailSubject = QStringLiteral("Sales");
    c.SendTo.EMailOpenBeforeSend = false;
    TQVXColumn* a = AddColumn(c, QStringLiteral("CUSTNO"), QStringLiteral("Customer"));
    a->Width = 10;
    a->Alignment = taRightJustify;
    TQVXColumn* b = AddColumn(c, QStringLiteral("NAME"), QStringLiteral("Name"));
    // A hidden column gets an empty mapped name, so its line becomes "Map1=NAME = " and the
    // caption set above does not appear there.
    b->Visible = false;
    b->Font.Style = fsBold;
    // Styles are written as a sum of bits: bold is 1, italic 2 and underline 4, so this title ends
    // its ColTitle1 line with 6 while the bold column font ends Col1 with 1.
    b->Title.Font.Style = fsItalic | fsUnderline;
    b->Title.Alignment = taCenter;
    c.Header = QStringList{QStringLiteral("Report"), QStringLiteral("2024")};
    c.Footer = QStringList{QStringLiteral("End")};
    c.Separator = QStringLiteral(";");
    c.TextQualifier = QStringLiteral("\"");
    c.RecordSeparator = QStringLiteral("\r\n");
    c.AutoFitColumns = true;
    TQVXDataFormats& df = c.DataFormats;
    df.DateOrder = doDMY;
    df.DateSeparator = u'.';
    df.TimeSeparator = u':';
    df.ThousandSeparator = u',';
    df.DecimalSeparator = u'.';
    df.CurrencyString = QStringLiteral("€");
    df.FourDigitYear = true;
    df.LeadingZerosInDate = true;
    df.CustomDateTimeFormat.clear();
    df.BooleanTrue = QStringLiteral("Yes");
    df.BooleanFalse = QStringLiteral("No");
    df.UseRegionalSettings = false;
}

// The name ends up in the Specification= line. The default here differs from the one of
// StreamBytes, so a test that compares the two results has to pass the same name to both.
QStringList Lines(TQVExportBaseComponent& c, const QString& name = QStringLiteral("Monthly")) {
    QStringList l;
    c.SaveSpecificationToStringList(l, name);
    return l;
}

// Returns the encoded form, including a byte order mark where the character set calls for one,
// whereas Lines gives the text before encoding.
QByteArray StreamBytes(TQVExportBaseComponent& c, const QString& name = QStringLiteral("S")) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    c.SaveSpecificationToStream(&b, name);
    return b.data();
}

// Goes through detection of the encoding and splitting into lines, which LoadLines bypasses. Tests
// about marks, code pages or line breaks inside values therefore have to use this helper.
void LoadBytes(TQVExportBaseComponent& c, const QByteArray& data) {
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    c.LoadSpecificationFromStream(&b);
}

void LoadLines(TQVExportBaseComponent& c, const QStringList& lines) {
    c.LoadSpecificationFromStrings(lines);
}

// A file that cannot be opened gives the same empty array as an empty file. A test that compares
// two results should first assert that one of them is not empty, or two missing files would count
// as equal.
QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper while the
// calling test runs on. The data is on disk when the helper returns, because the destructor of
// QFile closes the file.
void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(Specification, WritesKeysInOrderWithSections) {
    TSpecComponent c;
    Fill(c);
    // Colours are signed 32-bit decimals: -16777208 is 0xFF000008, the system colour clWindowText,
    // and 13623263 is 0xCFDFDF, the odd row colour that comes with esBrick. A Col line holds
    // alignment, colour, font name, charset, font colour, size and style, in that order.
    const QStringList expected = {
        "[Common]",
        "App=",
        "Description=QVExport: specification",
        "Specification=Monthly",
        "TableType=Text",
        "AddTitle=1",
        "BlankIfZero=0",
        "SourceFileName=/data/out.TXT",
        "SelectedRecord=0",
        "TableName=Orders",
        "CharacterSet=3",
        "SourceFileName=/data/out.TXT",
        "Options=8630",
        "ExportIfEmpty=1",
        "RowsPerFile=1000",
        "ActionAfterExport=1",
        "ValueEscapes=1",
        "",
        "[ExportStyle]",
        "Style=3",
        "OddColor=13623263",
        "EvenColor=10534847",
        "Layout=2",
        "",
        "[PageSetup]",
        "Measure=2",
        "UseDefault=0",
        "TopMargin=2.54",
        "BottomMargin=1.5",
        "LeftMargin=0.5",
        "RightMargin=0",
        "TableWidth=17.25",
        "Orientation=2",
        "",
        "[SendTo]",
        "Recipient=a@b.c",
        "Subject=Sales",
        "OpenDialog=0",
        "",
        "[Mappings]",
        "Count=2",
        "Map0=CUSTNO = Customer",
        "Map1=NAME = ",
        "",
        "[COLUMNS]",
        "Col0=1,16777215,Arial,1,-16777208,8,0",
        "ColTitle0=0,12632256,Arial,1,-16777208,8,0",
        "Width0=10",
        "Col1=0,16777215,Arial,1,-16777208,8,1",
        "ColTitle1=2,12632256,Arial,1,-16777208,8,6",
        "Width1=0",
        "",
        "[Header]",
        "Count=2",
        "Header0=Report",
        "Header1=2024",
        "",
        "[Footer]",
        "Count=1",
        "Footer0=End",
        "",
        "[Text]",
        "FieldDelimiter=3B",
        "TextQualifier=22",
        "RecordSeparator=0D0A",
        "Fixed=0",
        "AutoFitColumns=1",
        "RowFirst=4",
        "RowLast=2147483647",
        "",
        "[DataFormat]",
        "DateOrder=1",
        "DateSeparator=2E",
        "TimeSeparator=3A",
        "ThousandSeparator=2C",
        "DecimalSeparator=2E",
        "CurrencyString=€",
        "FourDigitYear=1",
        "LeadingZerosInDate=1",
        "CustomDateTimeFormat=",
        "BooleanTrue=Yes",
        "BooleanFalse=No",
        "UseRegionalSettings=0",
        // Further published settings follow the fixed layout.
        "",
        "[Settings]",
        "Header.Count=2",
        "Footer.Count=1",
    };
    const QStringList lines = Lines(c);
    // Compares just the leading lines, because more entries may follow in [Settings]. A new key
    // within the fixed sections shifts the lines after it and fails here.
    EXPECT_EQ(lines.mid(0, expected.size()), expected);

    // The stream holds the same lines, each ending in CR LF, after the mark.
    QByteArray joined = "\xEF\xBB\xBF";
    // The lines are encoded as UTF-8 because Fill chooses csUTF8. The name passed to StreamBytes
    // has to be the default of Lines, or the Specification= line would differ.
    for (const QString& l : lines) joined += l.toUtf8() + "\r\n";
    EXPECT_EQ(StreamBytes(c, QStringLiteral("Monthly")), joined);
}

// Without columns the [COLUMNS] section is left out altogether, while [Mappings] stays with a
// count of zero and is followed directly by the blank line and [Header].
TEST(Specification, NoColumnsSectionWithoutColumns) {
    TSpecComponent c;
    const QStringList l = Lines(c);
    EXPECT_FALSE(l.contains(QStringLiteral("[COLUMNS]")));
    const qsizetype m = l.indexOf(QStringLiteral("[Mappings]"));
    // Stops the test when the section is missing; indexOf then gives -1 and the lookups below
    // would read unrelated lines.
    ASSERT_GE(m, 0);
    EXPECT_EQ(l[m + 1], QStringLiteral("Count=0"));
    EXPECT_EQ(l[m + 2], QString());
    EXPECT_EQ(l[m + 3], QStringLiteral("[Header]"));
}

// RowFirst is the number of header lines, plus one for the title row, plus one for the blank row
// if there is a title row. Two headers with the blank row but no title stay at 2; with both they
// give 4.
TEST(Specification, RowFirstCountsHeaderAndTitleRows) {
    struct Case {
        int headers;
        bool addTitle, blankRow;
        const char* expected;
    } cases[] = {
        {0, false, false, "RowFirst=0"},
        {2, false, true, "RowFirst=2"},
        {2, true, false, "RowFirst=3"},
        {2, true, true, "RowFirst=4"},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        for (int i = 0; i < k.headers; ++i) c.Header << QStringLiteral("h");
        c.AddTitle = k.addTitle;
        // Sets or clears the flag explicitly, so the cases without a blank row do not depend on
        // the default of Options.
        c.Options.setFlag(soBlankRowAfterCaptions, k.blankRow);
        EXPECT_TRUE(Lines(c).contains(QLatin1String(k.expected))) << k.expected;
    }
}

// Characters are written as two hex digits each, so CR LF becomes 0D0A, while the euro sign takes
// the form U20AC. A string holding one NUL character gives 00 and an empty string gives nothing,
// which keeps the two apart after loading.
TEST(Specification, SeparatorsAreHexAndComeBack) {
    struct Case {
        QString value;
        const char* hex;
    } cases[] = {
        {QStringLiteral("\t"), "09"}, {QStringLiteral("\r\n"), "0D0A"},
        {QStringLiteral(";"), "3B"},  {QStringLiteral("€"), "U20AC"},
        {QString(QChar(0)), "00"},    {QString(), ""},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        c.Separator = k.value;
        c.RecordSeparator = k.value;
        c.TextQualifier = k.value;
        const QStringList l = Lines(c);
        EXPECT_TRUE(l.contains(QStringLiteral("FieldDelimiter=") + QLatin1String(k.hex))) << k.hex;
        EXPECT_TRUE(l.contains(QStringLiteral("RecordSeparator=") + QLatin1String(k.hex)));
        TSpecComponent d;
        LoadLines(d, l);
        EXPECT_EQ(d.Separator, k.value) << k.hex;
        EXPECT_EQ(d.RecordSeparator, k.value) << k.hex;
        EXPECT_EQ(d.TextQualifier, k.value) << k.hex;
    }
    // Data-format separators keep their value when the key is empty.
    TSpecComponent c;
    // These separators are single characters and have no empty state, unlike the text separators
    // above, which an empty key does clear. The time separator of d is set to x beforehand, so a
    // kept value can be told from one that was loaded.
    c.DataFormats.DateSeparator = u'€';
    TSpecComponent d;
    d.DataFormats.TimeSeparator = u'x';
    QStringList l = Lines(c);
    l.replaceInStrings(QRegularExpression(QStringLiteral("^TimeSeparator=.*")),
                       QStringLiteral("TimeSeparator="));
    LoadLines(d, l);
    EXPECT_EQ(d.DataFormats.DateSeparator, QChar(u'€'));
    EXPECT_EQ(d.DataFormats.TimeSeparator, QChar(u'x'));
}

// Save to a file, load into a fresh component, save again: same bytes, for
// every character set.
TEST(Specification, FileRoundTripGivesIdenticalBytes) {
    // The second file goes into a folder that does not exist yet, so saving has to create it. The
    // values changed after Fill are ones that are easily lost: a tab, a character outside ASCII, a
    // font name with a blank, a system colour and 0.1, which has no exact binary form.
    QTemporaryDir dir;
    const TCharacterSet sets[] = {csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode};
    for (TCharacterSet cs : sets) {
        TSpecComponent c;
        Fill(c);
        // Has to come after Fill, which sets csUTF8 itself.
        c.CharacterSet = cs;
        c.Separator = QStringLiteral("\t");
        c.DataFormats.ThousandSeparator = u'€';
        c.Columns[1]->Font.Name = QStringLiteral("DejaVu Sans");
        c.Columns[1]->Title.Color = clBtnFace;
        c.ExportStyle.OddColor = 0x123456;
        c.PageSetup.RightMargin = 0.1f;
        const QString f1 = dir.filePath(QStringLiteral("a%1.qvx").arg(cs));
        const QString f2 = dir.filePath(QStringLiteral("sub/b%1.qvx").arg(cs));
        c.SaveSpecification(QStringLiteral("Monthly"), f1, false);
        TSpecComponent d;
        d.LoadSpecification(f1);
        d.SaveSpecification(QStringLiteral("Monthly"), f2, false);
        const QByteArray a = ReadFile(f1), b = ReadFile(f2);
        // ReadFile gives an empty array for a missing file, so without this check two failed saves
        // would pass as identical.
        ASSERT_FALSE(a.isEmpty());
        EXPECT_EQ(a, b) << "character set " << cs;

        // Equal bytes do not prove that a setting was stored: one that the writer left out would
        // be absent from both files. The loaded values are therefore checked one by one as well.
        EXPECT_EQ(d.TableType(), teText);
        EXPECT_EQ(d.FileName(), QStringLiteral("/data/out.TXT"));
        EXPECT_EQ(d.CharacterSet, cs);
        EXPECT_EQ(d.Options, c.Options);
        EXPECT_EQ(d.RowsPerFile, 1000);
        EXPECT_EQ(d.ActionAfterExport, aeOpenView);
        EXPECT_EQ(d.ExportStyle.Style(), esBrick);
        EXPECT_EQ(d.ExportStyle.OddColor, 0x123456u);
        EXPECT_EQ(d.Layout, elTabularForm);
        EXPECT_EQ(d.PageSetup.TopMargin, 2.54f);
        EXPECT_EQ(d.PageSetup.RightMargin, 0.1f);
        EXPECT_EQ(d.PageSetup.TableWidth, 17.25f);
        EXPECT_EQ(d.PageSetup.Orientation, emLandscape);
        EXPECT_FALSE(d.SendTo.EMailOpenBeforeSend);
        EXPECT_EQ(d.SendTo.EMailSubject, QStringLiteral("Sales"));
        ASSERT_EQ(d.Columns.Count(), 2);
        // The caption of the second column is not compared. That column is hidden, so its Map line
        // has no name, and loading uses the field name as caption instead.
        EXPECT_EQ(d.Columns[0]->Title.Caption, QStringLiteral("Customer"));
        EXPECT_EQ(d.Columns[0]->Alignment, taRightJustify);
        EXPECT_EQ(d.Columns[0]->Width, 10);
        EXPECT_FALSE(d.Columns[1]->Visible);
        EXPECT_EQ(d.Columns[1]->Font.Name, QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(d.Columns[1]->Font.Style, fsBold);
        EXPECT_EQ(d.Columns[1]->Title.Color, clBtnFace);
        EXPECT_EQ(d.Columns[1]->Title.Font.Style, fsItalic | fsUnderline);
        EXPECT_EQ(d.Header, c.Header);
        EXPECT_EQ(d.Footer, c.Footer);
        EXPECT_EQ(d.Separator, QStringLiteral("\t"));
        EXPECT_EQ(d.RecordSeparator, QStringLiteral("\r\n"));
        EXPECT_TRUE(d.AutoFitColumns);
        EXPECT_EQ(d.DataFormats.DateOrder, doDMY);
        EXPECT_EQ(d.DataFormats.ThousandSeparator, QChar(u'€'));
        EXPECT_EQ(d.DataFormats.CurrencyString, QStringLiteral("€"));
        EXPECT_EQ(d.DataFormats.BooleanTrue, QStringLiteral("Yes"));
    }
}

TEST(Specification, DefaultCharacterSetWritesUtf16WithMark) {
    QTemporaryDir dir;
    TSpecComponent c;
    ASSERT_EQ(c.CharacterSet, csUnicode);
    const QString f = dir.filePath(QStringLiteral("u.qvx"));
    c.SaveSpecification(QStringLiteral("S"), f, false);
    const QByteArray a = ReadFile(f);
    ASSERT_GE(a.size(), 6);
    // The length is given explicitly because the text contains NUL bytes, at which the plain
    // constructor would stop. The six bytes are the little-endian mark FF FE, then "[" and "C"
    // with two bytes each.
    EXPECT_EQ(a.left(6), QByteArray("\xFF\xFE[\0C\0", 6));
    EXPECT_TRUE(a.endsWith(QByteArray("\r\0\n\0", 4)));
}

// Streams carry the mark of UTF-8 and UTF-16 so that they read back as
// written; 8-bit text with characters outside the code page becomes UTF-8.
TEST(Specification, StreamRoundTripForEveryCharacterSet) {
    // "Grüße €" fits into Windows-1252, but the Cyrillic word in this longer text does not. The
    // two texts thus take the 8-bit sets through both branches: plain 8-bit output and the change
    // to UTF-8.
    const QString caption = QStringLiteral("Grüße Привет €");
    const TCharacterSet sets[] = {csANSI_WINDOWS, csASCII_MSDOS, csEBCDIC, csUTF8, csUnicode};
    for (TCharacterSet cs : sets) {
        for (const QString& text : {QStringLiteral("Grüße €"), caption}) {
            TSpecComponent c;
            c.CharacterSet = cs;
            // Loading gives the file name the extension of the table type. The name carries the
            // extension of the default type from the start, otherwise the second save would write
            // a different SourceFileName.
            c.SetFileName(QStringLiteral("/x/out.DB"));
            AddColumn(c, QStringLiteral("F"), text);
            c.SendTo.EMailSubject = text;
            const QByteArray a = StreamBytes(c);
            TSpecComponent d;
            LoadBytes(d, a);
            ASSERT_EQ(d.Columns.Count(), 1);
            EXPECT_EQ(d.Columns[0]->Title.Caption, text) << cs;
            EXPECT_EQ(d.SendTo.EMailSubject, text) << cs;
            EXPECT_EQ(StreamBytes(d), a) << cs;
            // Relies on the order of the enumeration, in which the three 8-bit sets come before
            // csUTF8.
            if (cs < csUTF8 && text != caption) {
                EXPECT_FALSE(a.startsWith("\xEF\xBB\xBF")); // plain Windows-1252
                // The letter e is written as \x65 because a hex escape takes in all hex digits
                // that follow, so "\xDFe" would be read as one number. The euro sign is the single
                // byte 80 in Windows-1252.
                EXPECT_TRUE(a.contains("Subject=Gr\xFC\xDF\x65 \x80\r\n"));
            }
        }
    }
}

TEST(Specification, StringListHoldsTheLinesOfTheStream) {
    TSpecComponent c;
    Fill(c);
    // The 8-bit set has no mark, and with the dollar sign in place of the euro sign the text is
    // pure ASCII. fromLatin1 can then decode it exactly; the euro byte 80 would come back as the
    // control character U+0080.
    c.CharacterSet = csANSI_WINDOWS;
    c.DataFormats.CurrencyString = QStringLiteral("$");
    const QStringList l = Lines(c, QStringLiteral("S"));
    EXPECT_EQ(QString::fromLatin1(StreamBytes(c)), l.join(QStringLiteral("\r\n")) + "\r\n");
}

// An empty mapped name is the sign of a hidden column. On loading, the column becomes invisible
// and its caption falls back to the field name, so "Beta" is not recovered.
TEST(Specification, ColumnThatIsNotExportedComesBackInvisible) {
    TSpecComponent c;
    AddColumn(c, QStringLiteral("A"), QStringLiteral("Alpha"));
    AddColumn(c, QStringLiteral("B"), QStringLiteral("Beta"))->Visible = false;
    const QStringList l = Lines(c);
    EXPECT_TRUE(l.contains(QStringLiteral("Map1=B = ")));
    TSpecComponent d;
    LoadLines(d, l);
    ASSERT_EQ(d.Columns.Count(), 2);
    EXPECT_TRUE(d.Columns[0]->Visible);
    EXPECT_FALSE(d.Columns[1]->Visible);
    EXPECT_EQ(d.Columns[1]->Title.Caption, QStringLiteral("B"));

    // With soExportInvisibleFields every column has its mapped name.
    c.Options |= soExportInvisibleFields;
    EXPECT_TRUE(Lines(c).contains(QStringLiteral("Map1=B = Beta")));
}

// The number in a generated name counts exported columns, not positions. NAME is the third column
// and has the key Map2, but is called Text1 or Field1 because the hidden column before it uses up
// no number. Version 1 also appends the width, so a first column of width 6 becomes Text0-6.
TEST(Specification, MappedNamesFollowMappingVersion) {
    struct Case {
        int version;
        QStringList maps;
    } cases[] = {
        {0, {"Map0=CUSTNO = Customer", "Map1=HIDDEN = ", "Map2=NAME = Name"}},
        {1, {"Map0=CUSTNO = Text0-6", "Map1=HIDDEN = ", "Map2=NAME = Text1-20"}},
        {2, {"Map0=CUSTNO = Field0", "Map1=HIDDEN = ", "Map2=NAME = Field1"}},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        c.Version = k.version;
        AddColumn(c, QStringLiteral("CUSTNO"), QStringLiteral("Customer"))->Width = 6;
        AddColumn(c, QStringLiteral("HIDDEN"), QStringLiteral("H"))->Visible = false;
        AddColumn(c, QStringLiteral("NAME"), QStringLiteral("Name"))->Width = 20;
        const QStringList l = Lines(c);
        for (const QString& m : k.maps) EXPECT_TRUE(l.contains(m)) << m.toStdString();
        // The generated names are what the file holds, so they become the captions after loading
        // and "Customer" and "Name" are gone.
        if (k.version == 2) {
            TSpecComponent d;
            LoadLines(d, l);
            ASSERT_EQ(d.Columns.Count(), 3);
            EXPECT_EQ(d.Columns[0]->Title.Caption, QStringLiteral("Field0"));
            EXPECT_EQ(d.Columns[2]->Title.Caption, QStringLiteral("Field1"));
        }
    }
}

// Names are matched without regard to case. Unknown or empty names leave the type alone, and the
// name of the enumerator, teText, counts as unknown. Each case starts from teDIF, which no
// accepted value here selects, so an unchanged type can be recognised.
TEST(Specification, TableTypeByNameOrUnchanged) {
    struct Case {
        const char* value;
        TTableTypeExport expected;
    } cases[] = {
        {"XLS", teXLS},   {"xls", teXLS}, {"Excel2007", teExcel2007},
        {"Bogus", teDIF}, {"", teDIF},    {"teText", teDIF},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        c.SetTableType(teDIF);
        LoadLines(c, {"[Common]", QStringLiteral("TableType=") + QLatin1String(k.value)});
        EXPECT_EQ(c.TableType(), k.expected) << k.value;
    }
    // The format's extension replaces the one of the loaded file name.
    TSpecComponent c;
    // The file name stands before the table type here, and still gets the new extension, so the
    // result does not depend on the order of the two keys.
    LoadLines(c, {"SourceFileName=/x/out.csv", "TableType=HTML"});
    EXPECT_EQ(c.FileName(), QStringLiteral("/x/out.HTM"));
}

// Numbers up to 151 are tried even if earlier ones are missing. Beyond that, reading goes on while
// entries follow without a gap: 152 is found after 151 but not alone, and in the case 0, 151, 153
// the missing 152 ends the search before 153.
TEST(Specification, MappingEntriesAreLookedForUpTo150) {
    struct Case {
        std::vector<int> present;
        QStringList fields;
    } cases[] = {
        {{0, 1, 5}, {"F0", "F1", "F5"}},
        {{150}, {"F150"}},
        {{151}, {"F151"}},
        {{152}, {}},
        {{0, 151, 153}, {"F0", "F151"}},
        {{149, 150, 151, 152}, {"F149", "F150", "F151", "F152"}},
    };
    for (const Case& k : cases) {
        QStringList l{"[Mappings]"};
        for (int n : k.present) l << QStringLiteral("Map%1=F%1 = C%1").arg(n);
        TSpecComponent c;
        // Loading replaces the columns and empties the bands. The old column and band are there so
        // that leftovers would show up in the comparisons below.
        AddColumn(c, QStringLiteral("OLD"), QStringLiteral("Old"));
        c.Bands.Add();
        LoadLines(c, l);
        QStringList got;
        for (const auto& col : c.Columns) got << col->FieldName;
        EXPECT_EQ(got, k.fields) << l.join(u' ').toStdString();
        EXPECT_EQ(c.Bands.Count(), 0);
    }
}

// The value is split at the first " = " and both parts are trimmed, so "C = X = Y" gives the field
// C with the caption "X = Y". A value without a separator is a hidden column. An entry with no
// field name, like Map2, adds no column, which is why C sits at index 2.
TEST(Specification, MapValueForms) {
    TSpecComponent c;
    LoadLines(c, {"Map0=  A  =  Alpha  ", "Map1=B", "Map2= = ", "Map3=C = X = Y"});
    ASSERT_EQ(c.Columns.Count(), 3);
    EXPECT_EQ(c.Columns[0]->FieldName, QStringLiteral("A"));
    EXPECT_EQ(c.Columns[0]->Title.Caption, QStringLiteral("Alpha"));
    EXPECT_TRUE(c.Columns[0]->Visible);
    EXPECT_EQ(c.Columns[1]->FieldName, QStringLiteral("B"));
    EXPECT_EQ(c.Columns[1]->Title.Caption, QStringLiteral("B"));
    EXPECT_FALSE(c.Columns[1]->Visible);
    EXPECT_EQ(c.Columns[2]->FieldName, QStringLiteral("C"));
    EXPECT_EQ(c.Columns[2]->Title.Caption, QStringLiteral("X = Y"));
}

// The list ends at the first empty or missing entry, whatever Count says: Header2 is not read
// although Count is 3. The footer has no Footer0, so it ends at once, and the old line is still
// removed.
TEST(Specification, HeaderStopsAtFirstEmptyLine) {
    TSpecComponent c;
    c.Footer << QStringLiteral("old");
    LoadLines(
        c, {"[Header]", "Count=3", "Header0=a", "Header1=", "Header2=c", "[Footer]", "Footer1=x"});
    EXPECT_EQ(c.Header, QStringList{"a"});
    EXPECT_TRUE(c.Footer.isEmpty());
}

// Section names play no part in finding a key, and the first occurrence in the file wins:
// TableName is taken from under [Text], and Fixed=1 beats the later FIXED=0. Blanks around a key
// are ignored.
TEST(Specification, KeysIgnoreCaseAndSectionFirstWins) {
    TSpecComponent c;
    LoadLines(c, {"[Text]", "tablename=first", "[Other]", "TABLENAME=second", "Fixed=1", "FIXED=0",
                  "  AddTitle =1"});
    EXPECT_EQ(c.TableName, QStringLiteral("first"));
    EXPECT_TRUE(c.Fixed);
    EXPECT_TRUE(c.AddTitle);
}

// Starts from a filled component so that cleared and kept values can be told apart. Texts become
// empty and switches turn off, while enumerated values, margins and the data format separators
// stay as they were. Columns are removed because there is no Map entry.
TEST(Specification, MissingKeysGiveEmptyTextsAndFalse) {
    TSpecComponent c;
    Fill(c);
    c.SetFileName(QStringLiteral("/x/y.TXT"));
    LoadLines(c, {"[Common]"});
    EXPECT_EQ(c.FileName(), QString());
    EXPECT_FALSE(c.ExportIfEmpty);
    EXPECT_FALSE(c.AddTitle);
    // RowsPerFile differs from the other numbers: a missing key sets it to 0 instead of keeping
    // the 1000 set by Fill.
    EXPECT_EQ(c.RowsPerFile, 0);
    EXPECT_EQ(c.CharacterSet, csUTF8); // integers keep their value
    EXPECT_EQ(c.ExportStyle.Style(), esBrick);
    EXPECT_EQ(c.PageSetup.TopMargin, 2.54f);
    EXPECT_EQ(c.Separator, QString());
    EXPECT_EQ(c.DataFormats.BooleanTrue, QString());
    EXPECT_EQ(c.DataFormats.DateSeparator, QChar(u'.'));
    EXPECT_EQ(c.Columns.Count(), 0);
}

// A value is refused if it is no number, and also if it lies outside the range of its setting, as
// with CharacterSet=9 or Options=-1. Fill provides values that differ from what a wrongly accepted
// number would give.
TEST(Specification, NumbersThatDoNotConvertKeepTheValue) {
    struct Case {
        const char* line;
        std::function<bool(const TSpecComponent&)> unchanged;
    } cases[] = {
        {"CharacterSet=9", [](auto& c) { return c.CharacterSet == csUTF8; }},
        {"CharacterSet=x", [](auto& c) { return c.CharacterSet == csUTF8; }},
        {"ActionAfterExport=3", [](auto& c) { return c.ActionAfterExport == aeOpenView; }},
        {"Style=12", [](auto& c) { return c.ExportStyle.Style() == esBrick; }},
        {"Layout=-1", [](auto& c) { return c.Layout == elTabularForm; }},
        {"Measure=4", [](auto& c) { return c.PageSetup.Measure == emCentimeters; }},
        {"Orientation=3", [](auto& c) { return c.PageSetup.Orientation == emLandscape; }},
        {"DateOrder=6", [](auto& c) { return c.DataFormats.DateOrder == doDMY; }},
        {"Options=70000", [](auto& c) { return c.Options.toInt() == 8630; }},
        {"Options=-1", [](auto& c) { return c.Options.toInt() == 8630; }},
        {"OddColor=99999999999", [](auto& c) { return c.ExportStyle.OddColor == 0x00CFDFDFu; }},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        Fill(c);
        LoadLines(c, {QLatin1String(k.line)});
        EXPECT_TRUE(k.unchanged(c)) << k.line;
    }
    TSpecComponent c;
    // RowsPerFile falls back to 0 for text that is no number, as it does for a missing key. A
    // negative colour is accepted as a signed 32-bit number: -16777201 is 0xFF00000F, or
    // clBtnFace. Width0 has no column to apply to and must not disturb the load.
    LoadLines(c, {"RowsPerFile=many", "OddColor=-16777201", "Width0=5"});
    EXPECT_EQ(c.RowsPerFile, 0);
    EXPECT_EQ(c.ExportStyle.OddColor, clBtnFace);
}

// One comma is accepted as the decimal separator, so "1,5" gives 1.5, but "1,000.5" and "1,2,3"
// are refused rather than guessed at. Refused too are nan, inf, hex notation and 1e40, which
// exceeds the float range of about 3.4e38.
TEST(Specification, FloatsUseFullStopAndReadCommaOfOlderFiles) {
    struct Case {
        const char* value;
        float expected; // 7 = kept
    } cases[] = {
        {"1.5", 1.5f}, {"1,5", 1.5f}, {" 2.25 ", 2.25f}, {"-0.75", -0.75f}, {"1e2", 100.f},
        {"", 7.f},     {"  ", 7.f},   {"abc", 7.f},      {"1.5.2", 7.f},    {"1,000.5", 7.f},
        {"nan", 7.f},  {"inf", 7.f},  {"1e40", 7.f},     {"1,2,3", 7.f},    {"0x10", 7.f},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        c.PageSetup.LeftMargin = 7.f;
        LoadLines(c, {QStringLiteral("LeftMargin=") + QLatin1String(k.value)});
        EXPECT_EQ(c.PageSetup.LeftMargin, k.expected) << k.value;
    }
    // The process-wide separator does not change what is written.
    TFormatSettings& fs = FormatSettings();
    // The settings object is shared by the whole process, so the old separator is put back before
    // the result is checked and later tests find it unchanged.
    const QChar saved = fs.DecimalSeparator;
    fs.DecimalSeparator = u',';
    TSpecComponent c;
    c.PageSetup.TopMargin = 1.25f;
    const QStringList l = Lines(c);
    fs.DecimalSeparator = saved;
    EXPECT_TRUE(l.contains(QStringLiteral("TopMargin=1.25")));
}

// An empty item is skipped and reading goes on, but an item that does not convert ends it. In
// "0,abc,Foo,0,0,12,3" the bad colour also keeps Foo from being used. Items before the bad one
// remain applied: the last case with values sets size 10 and then stops at style 16.
TEST(Specification, FontItemsKeepValuesThatAreEmptyOrDoNotConvert) {
    struct Case {
        const char* value;
        TAlignment al;
        TColor color;
        const char* name;
        int charset, size, style;
        TColor fontColor;
    } cases[] = {
        {"1,255,Times New Roman,0,0,12,3", taRightJustify, 255, "Times New Roman", 0, 12, 3, 0},
        {"2,,Courier,,,,", taCenter, clWhite, "Courier", 1, 8, 0, clWindowText},
        {"0,abc,Foo,0,0,12,3", taLeftJustify, clWhite, "Arial", 1, 8, 0, clWindowText},
        {"5,255", taLeftJustify, clWhite, "Arial", 1, 8, 0, clWindowText},
        {"1,255,X,2,-16777208,10,16", taRightJustify, 255, "X", 2, 10, 0, clWindowText},
        {"", taLeftJustify, clWhite, "Arial", 1, 8, 0, clWindowText},
    };
    for (const Case& k : cases) {
        TSpecComponent c;
        // The Map entry is needed because it creates the column to which Col0 applies.
        LoadLines(c, {"Map0=F = F", QStringLiteral("Col0=") + QLatin1String(k.value)});
        ASSERT_EQ(c.Columns.Count(), 1);
        const TQVXColumn* col = c.Columns[0];
        EXPECT_EQ(col->Alignment, k.al) << k.value;
        EXPECT_EQ(col->Color, k.color) << k.value;
        EXPECT_EQ(col->Font.Name, QLatin1String(k.name)) << k.value;
        EXPECT_EQ(col->Font.Charset, k.charset) << k.value;
        EXPECT_EQ(col->Font.Size, k.size) << k.value;
        EXPECT_EQ(col->Font.Style, k.style) << k.value;
        EXPECT_EQ(col->Font.Color, k.fontColor) << k.value;
    }
}

// Values with line breaks, backslashes, commas and blanks at the ends must
// come back unchanged and must not add keys.
TEST(Specification, ValuesCannotInjectKeysAndRoundTrip) {
    TSpecComponent c;
    c.SetTableType(teText);
    c.SetFileName(QStringLiteral("C:\\temp\\new\\r.TXT"));
    c.TableName = QStringLiteral("\\\\server\\share\\u0041");
    c.SendTo.EMailSubject = QStringLiteral("a\r\nRecipient=evil@x");
    c.SendTo.EMailRecipient = QStringLiteral("me@x");
    // Header lines are written before the [Text] section and the first occurrence of a key wins.
    // If this line break were not escaped, "Fixed=1" would take precedence over the real Fixed=0,
    // which the check on d.Fixed would show.
    c.Header << QStringLiteral("h1\nFixed=1") << QStringLiteral("trailing\\");
    c.Footer << QStringLiteral("\r\n[Common]\r\nTableType=XLS\r\n");
    c.DataFormats.CurrencyString = QStringLiteral("\\u20AC\\n");
    c.DataFormats.BooleanTrue = QStringLiteral(" Yes ");
    // The field name contains the separator " = " itself and blanks at both ends, which trimming
    // and splitting of the Map value would otherwise destroy.
    TQVXColumn* col = AddColumn(c, QStringLiteral(" F = G "), QStringLiteral("x\r\nTableType=XLS"));
    col->Font.Name = QStringLiteral("Arial, Bold\\");
    col->Title.Font.Name = QStringLiteral("a\\,b\r\nc");
    AddColumn(c, QStringLiteral("T\\"), QStringLiteral(" Total = Sum\t"));
    AddColumn(c, QStringLiteral("E ="), QStringLiteral("\\"));

    const QStringList l = Lines(c);
    for (const QString& line : l)
        EXPECT_FALSE(line.contains(u'\r') || line.contains(u'\n')) << line.toStdString();
    // The backslash is doubled before n and r, where it would be read as a line break. Before the
    // t of temp it stays single, because a tab is not written as \t and the pair has no meaning.
    EXPECT_TRUE(l.contains(QStringLiteral("SourceFileName=C:\\temp\\\\new\\\\r.TXT")));

    TSpecComponent d;
    // Loads the encoded stream rather than the list, as an unescaped line break inside a value
    // turns into extra lines only when the bytes are split.
    LoadBytes(d, StreamBytes(c));
    EXPECT_EQ(d.TableType(), teText);
    EXPECT_FALSE(d.Fixed);
    EXPECT_EQ(d.FileName(), c.FileName());
    EXPECT_EQ(d.TableName, c.TableName);
    EXPECT_EQ(d.SendTo.EMailSubject, c.SendTo.EMailSubject);
    EXPECT_EQ(d.SendTo.EMailRecipient, QStringLiteral("me@x"));
    EXPECT_EQ(d.Header, c.Header);
    EXPECT_EQ(d.Footer, c.Footer);
    EXPECT_EQ(d.DataFormats.CurrencyString, c.DataFormats.CurrencyString);
    EXPECT_EQ(d.DataFormats.BooleanTrue, c.DataFormats.BooleanTrue);
    ASSERT_EQ(d.Columns.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.Columns[i]->FieldName, c.Columns[i]->FieldName) << i;
        EXPECT_EQ(d.Columns[i]->Title.Caption, c.Columns[i]->Title.Caption) << i;
        EXPECT_EQ(d.Columns[i]->Font, c.Columns[i]->Font) << i;
        EXPECT_EQ(d.Columns[i]->Title.Font, c.Columns[i]->Title.Font) << i;
        // A column counts as hidden if its mapped name is empty, so captions made of unusual
        // characters must not end up empty after trimming and unescaping.
        EXPECT_TRUE(d.Columns[i]->Visible) << i;
    }
    EXPECT_EQ(Lines(d), l);
}

TEST(Specification, EscapesRoundTripAndLeaveOtherBackslashes) {
    struct Case {
        QString raw;
        int flags;
        QString written;
    } cases[] = {
        {"C:\\Data\\x.txt", 0, "C:\\Data\\x.txt"},
        {"C:\\temp\\Users\\u1", 0, "C:\\temp\\Users\\u1"},
        {"C:\\new\\reports", 0, "C:\\\\new\\\\reports"},
        {"\\\\server\\share", 0, "\\\\\\server\\share"},
        {"a\r\nb", 0, "a\\r\\nb"},
        {"\\\r", 0, "\\\\\\r"},
        {"\\u00e9", 0, "\\\\u00e9"},
        {"end\\", 0, "end\\"},
        {"end\\", seFontItem, "end\\\\"},
        {"a,b\\,c", seFontItem, "a\\,b\\\\\\,c"},
        {"a,b", 0, "a,b"},
        {" x ", seMapName, "\\u0020x\\u0020"},
        {QString::fromUtf16(u"\tx\u00A0"), seMapName, "\\u0009x\\u00A0"},
        {"a = b =", seMapField, "a\\u0020= b\\u0020="},
        {"a = b", seMapName, "a = b"},
        {"", seMapField, ""},
    };
    for (const Case& k : cases) {
        const QString w = SpecEscape(k.raw, k.flags);
        EXPECT_EQ(w, k.written) << k.raw.toStdString();
        // An escaped comma is undone while a line is split into items, so values with this flag
        // are read back through the splitter. Getting one single item also shows that no comma was
        // taken for a separator.
        if (k.flags & seFontItem)
            EXPECT_EQ(SpecSplitFontItems(w, true), QStringList{k.raw}) << k.raw.toStdString();
        else
            EXPECT_EQ(SpecUnescape(w), k.raw) << k.raw.toStdString();
    }
    EXPECT_EQ(SpecUnescape(QStringLiteral("\\x\\u12\\")), QStringLiteral("\\x\\u12\\"));
    EXPECT_EQ(SpecSplitFontItems(QStringLiteral("1,a\\,b,,3"), true),
              (QStringList{"1", "a,b", "", "3"}));
    // Without escapes a backslash is an ordinary character, so the comma after it separates two
    // items and the backslash stays in the first.
    EXPECT_EQ(SpecSplitFontItems(QStringLiteral("1,a\\,b"), false), (QStringList{"1", "a\\", "b"}));
}

// A file of an older version: Windows-1252, no escapes, commas as decimal
// separators, Windows paths with backslashes.
TEST(Specification, OlderFilesLoadAsBefore) {
    // There is no ValueEscapes key, so backslashes are taken literally and the \n in "C:\temp\new"
    // and in the header line stays two characters. There is no mark either, and the bytes E9 and
    // 80 are read as é and € of Windows-1252.
    const QByteArray old = "[Common]\r\n"
                           "App=Demo\r\n"
                           "Description=QVExport: specification\r\n"
                           "Specification=Old one\r\n"
                           "TableType=Text\r\n"
                           "SourceFileName=C:\\temp\\new\\x.TXT\r\n"
                           "TableName=\\\\server\\share\r\n"
                           "CharacterSet=0\r\n"
                           "\r\n"
                           "[PageSetup]\r\n"
                           "TopMargin=1,5\r\n"
                           "LeftMargin= 2.25 \r\n"
                           "\r\n"
                           "[Mappings]\r\n"
                           "Count=2\r\n"
                           "Map0=CUSTNO = Kunde Nr\r\n"
                           "Map1=NAME = Name, Vorname\r\n"
                           "\r\n"
                           "[COLUMNS]\r\n"
                           "Col0=1,255,Times New Roman,0,0,12,3\r\n"
                           "ColTitle1=0,255,Foo, Bar,0,0,12,3\r\n"
                           "\r\n"
                           "[Header]\r\n"
                           "Count=1\r\n"
                           "Header0=Caf\xE9 \\n \\u0041\r\n"
                           "\r\n"
                           "[Text]\r\n"
                           "FieldDelimiter=09\r\n"
                           "RecordSeparator=0D0A\r\n"
                           "[DataFormat]\r\n"
                           "CurrencyString=\x80\r\n"
                           "DecimalSeparator=2C\r\n";
    TSpecComponent c;
    LoadBytes(c, old);
    EXPECT_EQ(c.TableType(), teText);
    EXPECT_EQ(c.FileName(), QStringLiteral("C:\\temp\\new\\x.TXT"));
    EXPECT_EQ(c.TableName, QStringLiteral("\\\\server\\share"));
    EXPECT_EQ(c.CharacterSet, csANSI_WINDOWS);
    EXPECT_EQ(c.PageSetup.TopMargin, 1.5f);
    EXPECT_EQ(c.PageSetup.LeftMargin, 2.25f);
    ASSERT_EQ(c.Columns.Count(), 2);
    EXPECT_EQ(c.Columns[0]->Title.Caption, QStringLiteral("Kunde Nr"));
    EXPECT_EQ(c.Columns[1]->Title.Caption, QStringLiteral("Name, Vorname"));
    EXPECT_EQ(c.Columns[0]->Font.Name, QStringLiteral("Times New Roman"));
    EXPECT_EQ(c.Columns[0]->Font.Size, 12);
    EXPECT_EQ(c.Columns[0]->Font.Style, fsBold | fsItalic);
    // A comma inside a font name splits it in an older file: the name ends
    // there and the items after " Bar" keep their values.
    EXPECT_EQ(c.Columns[1]->Title.Font.Name, QStringLiteral("Foo"));
    EXPECT_EQ(c.Columns[1]->Title.Font.Charset, DEFAULT_CHARSET);
    EXPECT_EQ(c.Header, QStringList{QStringLiteral("Café \\n \\u0041")});
    EXPECT_EQ(c.Separator, QStringLiteral("\t"));
    EXPECT_EQ(c.DataFormats.CurrencyString, QStringLiteral("€"));
    EXPECT_EQ(c.DataFormats.DecimalSeparator, QChar(u','));
}

TEST(Specification, Utf16StreamWithoutMarkIsRecognised) {
    TSpecComponent c;
    AddColumn(c, QStringLiteral("F"), QStringLiteral("Привет"));
    const QByteArray withMark = StreamBytes(c);
    ASSERT_TRUE(withMark.startsWith("\xFF\xFE"));
    TSpecComponent d;
    // Drops the two bytes of the mark, so the encoding has to be recognised from the content.
    LoadBytes(d, withMark.mid(2));
    ASSERT_EQ(d.Columns.Count(), 1);
    EXPECT_EQ(d.Columns[0]->Title.Caption, QStringLiteral("Привет"));
    // Big-endian with its mark.
    QByteArray be("\xFE\xFF", 2);
    for (QChar ch : QStringLiteral("[Mappings]\nMap0=A = Ж\n"))
        be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
    TSpecComponent e;
    LoadBytes(e, be);
    ASSERT_EQ(e.Columns.Count(), 1);
    EXPECT_EQ(e.Columns[0]->Title.Caption, QStringLiteral("Ж"));
}

TEST(Specification, MalformedFilesNameFileAndLineAndChangeNothing) {
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar ch : QStringLiteral("[Common]\r\nTableType=Te"))
        utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    utf16.append('x');
    struct Case {
        QByteArray data;
        int line;
    } cases[] = {
        {"[Common]\r\nTableType=XLS\r\ngarbage line\r\nFixed=1\r\n", 3},
        {"[Common\r\nTableType=XLS\r\n", 1},
        {"[Common]\r\nTableType=XLS\r\n=value\r\n", 3},
        {"[Common]\nTableType=XLS\n\n\nRowsPerFile=5\nMap0", 6},
        {"\xEF\xBB\xBF[Common]\r\nApp=\xC3\r\nTableType=XLS\r\n", 2},
        {"\xEF\xBB\xBF[Common]\r\nTableType=XLS\r\nApp=\xE2\x82", 3},
        {utf16, 2},
    };
    QTemporaryDir dir;
    int i = 0;
    for (const Case& k : cases) {
        // The counter is raised here, so the messages below number the cases from 1 while the file
        // names start at 0.
        const QString f = dir.filePath(QStringLiteral("bad%1.qvx").arg(i++));
        WriteFile(f, k.data);
        TSpecComponent c;
        Fill(c);
        const QStringList before = Lines(c);
        try {
            c.LoadSpecification(f);
            ADD_FAILURE() << "no error for case " << i;
        } catch (const EQVXSpecificationError& e) {
            EXPECT_EQ(e.FileName(), f);
            EXPECT_EQ(e.Line(), k.line) << "case " << i;
            EXPECT_TRUE(e.Message().contains(f));
            EXPECT_TRUE(e.Message().contains(QStringLiteral("line %1").arg(k.line)))
                << e.Message().toStdString();
        }
        // Compares all the written lines with those from before the load, so a setting changed
        // ahead of the error would show.
        EXPECT_EQ(Lines(c), before) << "case " << i;
    }
    // From a stream without a name.
    TSpecComponent c;
    try {
        LoadBytes(c, "[Common]\r\nno value\r\n");
        ADD_FAILURE();
    } catch (const EQVXSpecificationError& e) {
        EXPECT_EQ(e.Line(), 2);
        // Without a file name the message begins with the line alone. The full text is compared,
        // so a change of wording has to be made here too.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Invalid specification, line 2: expected "
                                 "\"[section]\" or \"key=value\", found \"no value\""));
    }
    // Comments, blank lines and a last line without its line end are fine.
    TSpecComponent d;
    LoadBytes(d, "; saved by hand\r\n   \r\n[Common]\r\nTableName=T");
    EXPECT_EQ(d.TableName, QStringLiteral("T"));
}

TEST(Specification, SaveReplacesTheFileAsAWhole) {
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("s.qvx"));
    const QString link = dir.filePath(QStringLiteral("link.qvx"));
    WriteFile(f, "old");
    // A hard link gives the same file data a second name. Writing into the existing file would
    // change what both names show, whereas moving a new file into place leaves the old data under
    // the link. The test needs a file system that supports hard links.
    ASSERT_EQ(::link(QFile::encodeName(f).constData(), QFile::encodeName(link).constData()), 0);
    TSpecComponent c;
    c.SaveSpecification(QStringLiteral("S"), f, false);
    // The new file was moved into place; the old one (still reachable through
    // its second name) was never emptied or rewritten.
    EXPECT_TRUE(ReadFile(f).startsWith("\xFF\xFE"));
    EXPECT_EQ(ReadFile(link), QByteArray("old"));

    // A failure while the lines are produced leaves the file as it was.
    TFailingComponent bad;
    // Saves to the second name, which still holds "old", and the exception has to reach the
    // caller. The count of two below shows that no further file is listed in the folder after the
    // failure.
    EXPECT_THROW(bad.SaveSpecification(QStringLiteral("S"), link, false), EWriteError);
    EXPECT_EQ(ReadFile(link), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(Specification, FileOperationsEventsAndNames) {
    QTemporaryDir dir;
    TSpecComponent c;
    c.TableName = QStringLiteral("T1");
    QStringList log;
    const QString redirected = dir.filePath(QStringLiteral("deep/er/r.qvx"));
    // The handler receives the name by reference and can redirect the save. The file is then
    // created under the new name, including its missing folders, and the event after saving
    // reports that name.
    c.OnBeforeSaveSpecification = [&](QObject*, QString& n) {
        log << QStringLiteral("before save ") + QFileInfo(n).fileName();
        n = redirected;
    };
    c.OnAfterSaveSpecification = [&](QObject*, QString& n) { log << "after save " + n; };
    c.SaveSpecification(QStringLiteral("S"), dir.filePath(QStringLiteral("x.qvx")), false);
    EXPECT_TRUE(QFile::exists(redirected));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.qvx"))));
    // Without a name or a file nothing happens.
    c.SaveSpecification(QString(), dir.filePath(QStringLiteral("y.qvx")), false);
    c.SaveSpecification(QStringLiteral("S"), QString(), true);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("y.qvx"))));
    // Also shows that the two calls without a name or a file raised no events, since their entries
    // would appear in the log.
    EXPECT_EQ(log, (QStringList{"before save x.qvx", "after save " + redirected}));

    TSpecComponent d;
    log.clear();
    d.OnBeforeLoadSpecification = [&](QObject*, QString& n) { log << "before load " + n; };
    d.OnAfterLoadSpecification = [&](QObject*, QString& n) { log << "after load " + n; };
    // A missing file and an empty name are passed over without an exception, and neither of the
    // load events is raised.
    d.LoadSpecification(dir.filePath(QStringLiteral("missing.qvx")));
    d.LoadSpecification(QString());
    EXPECT_TRUE(log.isEmpty());
    d.LoadSpecification(redirected);
    EXPECT_EQ(d.TableName, QStringLiteral("T1"));
    EXPECT_EQ(log, (QStringList{"before load " + redirected, "after load " + redirected}));
}
