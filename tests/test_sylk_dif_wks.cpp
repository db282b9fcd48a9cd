// SYLK, DIF, Lotus WK1 and Quattro WQ1 writers: record layout, read-back
// through gnumeric and LibreOffice, escaping and the row limit.
#include "TestUtil.h"
#include <QVExport/writers/QVX2DIF.h>
#include <QVExport/writers/QVX2SYLK.h>
#include <QVExport/writers/QVX2WKS.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

using namespace QVX;
using QVXTest::TSampleTable;

namespace {

using TRows = std::vector<QStringList>;

// Prepares a run without starting it, so a test can still set columns, alignments or an event
// handler between this call and Execute. The engine is handed over as a plain pointer; the caller
// has to keep its owner alive until Execute returns.
void Configure(TQVExportToCellFile& w, const TSampleTable& t, TQVXCustomDataEngine* e,
               const QString& file) {
    // This is not a member of the writer, and nothing in these tests puts it back, so the setting
    // outlasts the test that called Configure.
    TQVExportToCellFile_SyncOnRowBatches = false;
    QVXTest::UseTable(w, t, e, file);
    // The formats are fixed here so that the expected texts do not depend on the machine's locale.
    // Dates come out like 2024-02-29, the form Expected produces and ExpectRows tries first, and
    // 2.5 is handed to handlers with a point.
    w.DataFormats.DecimalSeparator = u'.';
    w.DataFormats.ThousandSeparator = u',';
    w.DataFormats.DateSeparator = u'-';
    w.DataFormats.DateOrder = doYMD;
    w.DataFormats.FourDigitYear = true;
    w.DataFormats.LeadingZerosInDate = true;
}

// The plain path for tests that change nothing after Configure. A failed ASSERT_EQ returns from
// this helper and not from the test, so the caller still goes on to read the file.
void Export(TQVExportToCellFile& w, const TSampleTable& t, const QString& file) {
    auto e = t.Engine();
    Configure(w, t, e.get(), file);
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted) << file.toStdString();
}

// A file that cannot be opened reads as empty bytes, so it shows up as a mismatch in the caller's
// comparison.
QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// CSV file -> rows, by Python's csv module.
TRows ParseCsv(const QString& csvFile) {
    // JSON carries the cells from Python to Qt, so commas, quotes and line breaks inside a cell
    // need no second round of parsing. Opening with newline='' leaves line breaks within quoted
    // cells to the csv module, unchanged.
    const auto r = QVXTest::Python(
        QStringLiteral("import csv,json,sys\n"
                       "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                       "    print(json.dumps(list(csv.reader(f))))\n"),
        {csvFile});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // If the script fails, its output is not a JSON array and the loop adds nothing. The result is
    // then an empty table, which the row count check in ExpectRows rejects.
    TRows rows;
    for (const auto& row : QJsonDocument::fromJson(r.Out).array()) {
        QStringList cells;
        for (const auto& c : row.toArray()) cells << c.toString();
        rows.push_back(cells);
    }
    return rows;
}

// gnumeric's reader.
TRows ReadGnumeric(const QString& file) {
    // A missing reader is a test failure, not a skip, so an incomplete installation cannot pass
    // unnoticed.
    if (!QVXTest::HaveProgram(QStringLiteral("ssconvert"))) {
        ADD_FAILURE()
            << "ssconvert (gnumeric) is missing: install scripts/packages/sylk_dif_wks.txt";
        return {};
    }
    // The suffix is appended to the whole name, extension included, so case0.slk gives
    // case0.slk.gnumeric.csv beside its source and goes away with the test's temporary directory.
    const QString csv = file + QStringLiteral(".gnumeric.csv");
    const auto r =
        QVXTest::Run(QStringLiteral("ssconvert"),
                     {QStringLiteral("-T"), QStringLiteral("Gnumeric_stf:stf_csv"), file, csv});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return ParseCsv(csv);
}

// LibreOffice's reader: one conversion for all files; raw cell values.
// Shown: the texts as the cells show them instead of their values.
std::vector<TRows> ReadLibreOffice(const QStringList& files, const QString& infilter = {},
                                   bool Shown = false) {
    if (!QVXTest::HaveProgram(QStringLiteral("soffice"))) {
        ADD_FAILURE() << "soffice (libreoffice-calc-nogui) is missing: install "
                         "scripts/packages/sylk_dif_wks.txt";
        // One empty table per file keeps the promise that the result has as many entries as the
        // input, so callers can index it by file.
        return std::vector<TRows>(size_t(files.size()));
    }
    // The private profile keeps the conversion apart from a user's own LibreOffice settings and
    // from an instance already running. Both directories vanish when the function returns, so the
    // CSV files must be parsed before that.
    QTemporaryDir profile, out;
    QStringList args{QStringLiteral("--headless"),
                     QStringLiteral("-env:UserInstallation=file://") + profile.path()};
    // The input filter holds for the whole command line. Files that need different filters
    // therefore need separate calls.
    if (!infilter.isEmpty()) args << QStringLiteral("--infilter=") + infilter;
    // The last option of the CSV filter follows Shown: true writes the text as the cell displays
    // it, false writes the underlying value.
    args << QStringLiteral("--convert-to")
         << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,%1")
                .arg(Shown ? QStringLiteral("true") : QStringLiteral("false"))
         << QStringLiteral("--outdir") << out.path() << files;
    const auto r = QVXTest::Run(QStringLiteral("soffice"), args);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    std::vector<TRows> all;
    for (const QString& f : files) {
        // LibreOffice names its output after the base name alone, so files in one call need
        // distinct base names: a.slk and a.dif would both become a.csv.
        const QString csv = out.filePath(QFileInfo(f).completeBaseName() + QStringLiteral(".csv"));
        EXPECT_TRUE(QFile::exists(csv)) << "LibreOffice did not convert " << f.toStdString();
        // A file that was not converted still takes its place in the list, otherwise the tables
        // after it would be compared with the wrong source.
        all.push_back(QFile::exists(csv) ? ParseCsv(csv) : TRows{});
    }
    return all;
}

// The source: numbers, texts that break careless writers, dates, booleans,
// a row of NULLs, integers at and beyond the 16-bit range.
TSampleTable Sample(const QString& text) {
    // The text argument goes into the Name column of the fifth row; the other rows are the same
    // for every format and character set.
    TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Amount"),
               QStringLiteral("Born"), QStringLiteral("Active")};
    t.Types = {ctInteger, ctString, ctDouble, ctDate, ctBoolean};
    auto row = [&](QVariant a, QVariant b, QVariant c, QVariant d, QVariant e) {
        t.Rows.push_back({a, b, c, d, e});
    };
    row(1, QStringLiteral("plain"), 1.5, QDate(2024, 2, 29), true);
    row(-32767, QStringLiteral("quote \" and ' apostrophe"), -0.25, QDate(1999, 12, 31), false);
    row(32767, QStringLiteral("semi;colon, comma\ttab"), 1e6, QDate(2000, 1, 1), true);
    // Written raw, the quote and semicolon would end a SYLK K field early and turn the rest into a
    // field of its own.
    row(40000, QStringLiteral("x\";E1+1"), 0.125, QDate(1970, 1, 1), false);
    row(-40000, text, 3.25, QDate(2030, 6, 15), true);
    row(6, QStringLiteral("line1\r\nline2"), 0.0, QDate(2012, 12, 12), false);
    // The NULL row stands before the last one on purpose of position: if a writer or reader
    // dropped it, the row after it would move up and fail to match.
    row(QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull());
    row(2147483647, QStringLiteral(" leading space"), 123456.75, QDate(1900, 3, 1), true);
    return t;
}

// Gives the text a cell should read back as, with NULL as an empty string. Fifteen significant
// digits print 1000000 without an exponent and 123456.75 in full; ExpectRows compares such values
// as numbers anyway.
QString Expected(const QVariant& v) {
    if (VarIsEmptyOrNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// Line breaks have no common form in these formats: compare them as blanks.
QString Flat(QString s) {
    // The pair \r\n comes first so that it turns into one blank instead of two. Escape, blank,
    // colon is what the SYLK writer puts for a line break, so "line1\x1B :line2" and
    // "line1\r\nline2" both become "line1 line2". ExpectRows applies this to both sides.
    static const QRegularExpression breaks(QStringLiteral("(\\r\\n|\\r|\\n|\\x1b :| :)"));
    return s.replace(breaks, QStringLiteral(" "));
}

// readerFix adjusts a read value, Lossy marks LibreOffice's worksheet
// reader, which drops tabs from labels and prints numbers to 8 digits.
void ExpectRows(const TSampleTable& t, const TRows& got, const std::string& what,
                const std::function<QString(QString)>& readerFix = {}, bool Lossy = false) {
    // The extra row is the title row, so the export must have run with AddTitle. The check is
    // fatal because the loop below indexes got[r + 1] without testing it.
    ASSERT_GE(got.size(), t.Rows.size() + 1) << what;
    for (int c = 0; c < t.Names.size(); ++c)
        EXPECT_EQ(got[0].value(c).toStdString(), t.Names[c].toStdString())
            << what << " title " << c;
    for (size_t r = 0; r < t.Rows.size(); ++r) {
        const QStringList& cells = got[r + 1];
        for (size_t c = 0; c < size_t(t.Names.size()); ++c) {
            QString want = Expected(t.Rows[r][c]);
            if (Lossy) want.remove(u'\t');
            // value() gives an empty string past the end of the list, so a row whose trailing
            // blanks the reader left out still compares as blank cells.
            QString have = cells.value(int(c));
            if (readerFix) have = readerFix(have);
            const QVariant& src = t.Rows[r][c];
            if (src.typeId() == QMetaType::QDate) {
                // Readers recognise the date text and print it their way.
                QDate d;
                // The first pattern that parses wins. If none does, d stays invalid and cannot
                // equal the source date, so unrecognised text fails.
                for (const char* f : {"yyyy-MM-dd", "M-d-yyyy", "yyyy/MM/dd", "M/d/yyyy"})
                    if (!d.isValid()) d = QDate::fromString(have, QLatin1StringView(f));
                EXPECT_EQ(d, src.toDate())
                    << what << " row " << r << " col " << c << ": " << have.toStdString();
                continue;
            }
            if (src.typeId() == QMetaType::Bool) {
                // Case is ignored because readers may print TRUE where Expected says True.
                EXPECT_EQ(have.toLower().toStdString(), want.toLower().toStdString())
                    << what << " row " << r << " col " << c;
                continue;
            }
            bool okW = false, okH = false;
            const double dw = want.toDouble(&okW), dh = have.toDouble(&okH);
            if (okW && okH) {
                // Without Lossy the tolerance is 0, so the values must be equal. With it the
                // tolerance is relative: 2147483647 cut to 8 digits reads as 2147483600, which is
                // 47 off and within the allowed 214.7.
                EXPECT_NEAR(dh, dw, Lossy ? std::abs(dw) * 1e-7 : 0)
                    << what << " row " << r << " col " << c;
            } else {
                EXPECT_EQ(Flat(have).toStdString(), Flat(want).toStdString())
                    << what << " row " << r << " col " << c;
            }
        }
    }
    // Readers may return more rows than the source has, but these must be blank.
    for (size_t r = t.Rows.size() + 1; r < got.size(); ++r)
        EXPECT_TRUE(got[r].join(QString()).isEmpty()) << what << ": extra row " << r;
}

// Characters each reader decodes: gnumeric reads 8-bit SYLK and DIF as
// Latin-1 and worksheets as code page 850, LibreOffice reads SYLK as
// UTF-8, DIF in the character set it is given and worksheets as code page 437.
const QString kAnsiText = QString::fromUtf8("Café © ± ó ü ß ÿ");
// These characters have the same bytes in code pages 437 and 850, so one worksheet file reads
// alike in both programs.
const QString kOemText = QString::fromUtf8("Café ü ñ Ä ç à");
// The last character lies outside the 16-bit range and is a surrogate pair in a QString, so pairs
// are tested along with Greek, Cyrillic and Japanese.
const QString kUnicodeText = QString::fromUtf8("Żółć Ωμέγα Привет € 日本語 \xF0\x9F\x98\x80");
// The euro sign, the low quote and Œ are in Windows-1252 but not in Latin-1, so reading the file
// as Latin-1 would not give this text back.
const QString kWindowsText = QString::fromUtf8("Café € „quote“ Œuvre ß ÿ");

// A type without its own case gets the Quattro writer, as teQuattro does, so a new format needs a
// case here before a test can use it.
std::unique_ptr<TQVExportToCellFile> Make(TTableTypeExport t) {
    switch (t) {
    case teSYLK:
        return std::make_unique<TQVExportToSYLK>();
    case teDIF:
        return std::make_unique<TQVExportToDIF>();
    case teWKS:
        return std::make_unique<TQVExportToWKS>();
    default:
        return std::make_unique<TQVExportToQuattro>();
    }
}

// Records of a worksheet file: (type, body).
std::vector<std::pair<int, QByteArray>> Records(const QByteArray& b) {
    // A record is a 16-bit type, a 16-bit body length and the body, all little-endian. An empty
    // record moves p by 4. The loop stops when less than a header is left, and a length running
    // past the end carries p beyond the size; both cases break the equality check after the loop.
    std::vector<std::pair<int, QByteArray>> r;
    int p = 0;
    while (p + 4 <= b.size()) {
        const int type = qFromLittleEndian<quint16>(b.constData() + p);
        const int len = qFromLittleEndian<quint16>(b.constData() + p + 2);
        r.emplace_back(type, b.mid(p + 4, len));
        p += 4 + len;
    }
    EXPECT_EQ(p, b.size()) << "records do not fill the file";
    return r;
}

// The body must hold at least at + 2 bytes. The result is unsigned, so a signed field needs a
// cast: -32767 comes back as 32769.
int U16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}

} // namespace

// One writer setup and the readers that check it. Text points to one of the constants above, which
// outlive the list of cases.
struct TReadCase {
    TTableTypeExport Type;
    TCharacterSet Charset;
    const QString* Text;
    bool Gnumeric;
    QString LibreOfficeFilter; // empty: not read by LibreOffice; "-": default filter
};

// Writes one file per case. The gnumeric check runs at once, while files for LibreOffice are
// collected and converted together afterwards, since starting it for each file would be slow.
TEST(SylkDifWks, ReadersSeeTheSourceValues) {
    QTemporaryDir dir;
    const std::vector<TReadCase> cases = {
        {teSYLK, csANSI_WINDOWS, &kAnsiText, true, {}},
        {teSYLK, csUTF8, &kUnicodeText, false, QStringLiteral("-")},
        {teSYLK, csUnicode, &kUnicodeText, false, QStringLiteral("-")},
        {teDIF, csANSI_WINDOWS, &kAnsiText, true, QStringLiteral("-")},
        // DIF is read as Windows-1252, which the Unicode sets write.
        {teDIF, csUTF8, &kWindowsText, false, QStringLiteral("-")},
        {teDIF, csUnicode, &kWindowsText, false, QStringLiteral("-")},
        {teWKS, csUnicode, &kOemText, true, QStringLiteral("-")},
        {teWKS, csASCII_MSDOS, &kOemText, true, QStringLiteral("-")},
        {teQuattro, csUnicode, &kOemText, false, QStringLiteral("WPS_QPro_Calc")},
    };
    // Grouped by input filter, the eight LibreOffice cases need two conversions. The stored
    // pointers refer to elements of cases, which is const and so never reallocates.
    std::map<QString, std::vector<std::pair<QString, const TReadCase*>>> loBatches;
    for (size_t i = 0; i < cases.size(); ++i) {
        const TReadCase& c = cases[i];
        auto w = Make(c.Type);
        // The index keeps base names distinct, which ReadLibreOffice needs to tell its outputs
        // apart.
        const QString file =
            dir.filePath(QStringLiteral("case%1").arg(i) + w->Extension().toLower());
        w->CharacterSet = c.Charset;
        w->AddTitle = true;
        const TSampleTable t = Sample(*c.Text);
        Export(*w, t, file);
        const std::string what = QFileInfo(file).fileName().toStdString();
        if (c.Gnumeric) {
            // gnumeric keeps the doubled quotes of DIF strings.
            std::function<QString(QString)> fix;
            if (c.Type == teDIF)
                fix = [](QString s) {
                    return s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
                };
            ExpectRows(t, ReadGnumeric(file), what + " gnumeric", fix);
        }
        if (!c.LibreOfficeFilter.isEmpty()) loBatches[c.LibreOfficeFilter].push_back({file, &c});
    }
    for (const auto& [filter, items] : loBatches) {
        QStringList files;
        for (const auto& it : items) files << it.first;
        // The dash turns into an empty filter name, which leaves the option out and lets
        // LibreOffice detect the format itself.
        const auto read = ReadLibreOffice(files, filter == u"-" ? QString() : filter);
        for (size_t k = 0; k < items.size() && k < read.size(); ++k) {
            const TReadCase& c = *items[k].second;
            const std::string what =
                QFileInfo(items[k].first).fileName().toStdString() + " LibreOffice";
            // The source table is built again from the same text, as the one used for the export
            // went out of scope with its loop pass.
            ExpectRows(Sample(c.Text ? *c.Text : QString()), read[k], what, {},
                       c.Type == teWKS || c.Type == teQuattro);
        }
    }
}

// Numbers show as they are in LibreOffice's Quattro reader, not rounded by
// the cell format.
TEST(SylkDifWks, QuattroNumbersShowTheirDecimals) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("N"), QStringLiteral("I")};
    t.Types = {ctDouble, ctInteger};
    t.Rows = {{1.5, 7}, {-0.25, -3}, {123456.75, 40000}};
    TQVExportToQuattro w;
    const QString file = dir.filePath(QStringLiteral("shown.wq1"));
    Export(w, t, file);
    // Passing true asks for the displayed texts. With raw values the test would pass even if the
    // cell format rounded what the user sees.
    const auto read = ReadLibreOffice({file}, QStringLiteral("WPS_QPro_Calc"), true);
    ASSERT_EQ(read.size(), 1u);
    const TRows want = {{QStringLiteral("1.5"), QStringLiteral("7")},
                        {QStringLiteral("-0.25"), QStringLiteral("-3")},
                        {QStringLiteral("123456.75"), QStringLiteral("40000")}};
    EXPECT_EQ(read[0], want);
}

TEST(SylkDifWks, SylkRecords) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctString, ctString};
    t.Rows.push_back({QStringLiteral("Hi"), QStringLiteral("a;b\nc")});
    TQVExportToSYLK w;
    w.CharacterSet = csANSI_WINDOWS;
    // The semicolon separates SYLK fields, so it has to appear doubled, as Gen;;1, in the ID
    // record.
    w.KeyGenerator = QStringLiteral("Gen;1");
    auto e = t.Engine();
    const QString file = dir.filePath(QStringLiteral("r.slk"));
    Configure(w, t, e.get(), file);
    w.Columns[0]->Alignment = taCenter;
    w.Columns[1]->Alignment = taRightJustify;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // The whole file is compared byte for byte, so the order of records counts too: widths come
    // before the cells, and each alignment record follows the cell it belongs to. The line feed in
    // the second cell becomes escape, blank, colon.
    EXPECT_EQ(ReadAll(file), QByteArray("ID;PGen;;1;N;E\r\n"
                                        "B;Y2;X4\r\n"
                                        "F;W1 1 12\r\n"
                                        "F;W2 2 12\r\n"
                                        "C;Y1;X1;K\"Hi\"\r\n"
                                        "F;FG0C\r\n"
                                        "C;Y1;X2;K\"a;;b\x1B :c\"\r\n"
                                        "F;FG0R\r\n"
                                        "E\r\n"));
}

TEST(SylkDifWks, DifRecords) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    t.Types = {ctString, ctString, ctInteger};
    t.Rows.push_back({QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines"), 1});
    t.Rows.push_back({QStringLiteral("x"), QStringLiteral("cr\ronly"), 2});
    TQVExportToDIF w;
    w.CharacterSet = csANSI_WINDOWS;
    // A header line is written as a tuple of its own and is counted: one header and two data rows
    // make the 3 under TUPLES.
    w.Header = QStringList{QStringLiteral("head")};
    Export(w, t, dir.filePath(QStringLiteral("r.dif")));
    // Quotes inside a string are doubled, and both \r\n and a lone \r become a single blank. The
    // integer column is written as quoted strings, like the text columns.
    EXPECT_EQ(
        ReadAll(dir.filePath(QStringLiteral("r.dif"))),
        QByteArray(
            "TABLE\r\n0,1\r\n\"QVExport 5.0 (b17)\"\r\n"
            "VECTORS\r\n0,3\r\n\"\"\r\n"
            "TUPLES\r\n0,3\r\n\"\"\r\n"
            "DATA\r\n0,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"head\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"say \"\"hi\"\"\"\r\n1,0\r\n\"two lines\"\r\n1,0\r\n\"1\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"x\"\r\n1,0\r\n\"cr only\"\r\n1,0\r\n\"2\"\r\n"
            "-1,0\r\nEOD\r\n"));
}

// Under the Unicode sets DIF is Windows-1252: what the code page lacks
// becomes "?", and each value that lost a character or a line break counts.
TEST(SylkDifWks, DifInUnicodeSetsIsWindows1252AndCountsWhatItLoses) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("A")};
    t.Types = {ctString};
    for (const char* v : {"Café €", "Ωμέγα", "two\r\nlines", "plain"})
        t.Rows.push_back({QString::fromUtf8(v)});
    // Both sets must give the same bytes, so the checks are shared. The second pass overwrites the
    // file of the first, which has been read by then.
    for (TCharacterSet cs : {csUTF8, csUnicode}) {
        TQVExportToDIF w;
        w.CharacterSet = cs;
        const QString file = dir.filePath(QStringLiteral("u.dif"));
        Export(w, t, file);
        const QByteArray b = ReadAll(file);
        EXPECT_TRUE(b.contains("\"Caf\xE9 \x80\"\r\n")) << b.toStdString();
        EXPECT_TRUE(b.contains("\"?????\"\r\n"));
        EXPECT_TRUE(b.contains("\"two lines\"\r\n"));
        // The count is per value, not per character: the Greek word loses five letters but adds
        // one, and the value with the line break adds the other.
        EXPECT_EQ(w.Statistic.TruncatedValues, 2) << int(cs);
    }
}

TEST(SylkDifWks, WorksheetCellRecords) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("I"), QStringLiteral("C"), QStringLiteral("S")};
    t.Types = {ctInteger, ctCurrency, ctString};
    // The integers lie on both sides of the 16-bit limit and the 300 characters exceed a label, so
    // the writer has to choose among its record types and cut a text.
    t.Rows.push_back({40000, 12.5, QStringLiteral("right")});
    t.Rows.push_back({-32767, 0.25, QString(300, u'x')});
    t.Rows.push_back({32767, -1.0, QStringLiteral("r")});
    for (TTableTypeExport type : {teWKS, teQuattro}) {
        auto w = Make(type);
        const QString file = dir.filePath(QStringLiteral("c") + w->Extension());
        auto e = t.Engine();
        Configure(*w, t, e.get(), file);
        // Column settings go between Configure and Execute; this one decides the prefix character
        // of the labels checked below.
        w->Columns[2]->Alignment = taRightJustify;
        w->Columns[1]->Width = 10;
        w->Columns[2]->Width = 0;
        w->Execute();
        ASSERT_EQ(w->ExportResult(), erCompleted);
        const auto recs = Records(ReadAll(file));
        const bool lotus = type == teWKS;
        ASSERT_GE(recs.size(), 2u);
        EXPECT_EQ(recs.front().first, 0);
        // The first record's body starts with a word that tells the two formats apart.
        EXPECT_EQ(U16(recs.front().second, 0), lotus ? 0x0404 : 0x5120);
        EXPECT_EQ(recs.back().first, 1);
        EXPECT_EQ(recs.back().second.size(), 0);
        std::vector<std::pair<int, int>> widths;
        std::map<std::pair<int, int>, std::pair<int, QByteArray>> cells; // (row, col) -> record
        for (const auto& [type, body] : recs) {
            if (type == 6) {
                EXPECT_EQ(body.size(), 8);
                EXPECT_EQ(U16(body, 4), 3); // cols + 1 handed by the run, less 1
                // The row bound is the zero-based index of the last row, so three rows give 2.
                EXPECT_EQ(U16(body, 6), 2);
            } else if (type == 8) {
                // A width record holds a 16-bit column index followed by the width in one byte.
                widths.push_back({U16(body, 0), quint8(body[2])});
            } else if (type >= 12 && type <= 15) {
                // A cell body starts with a format byte, then the column at 1 and the row at 3,
                // with the value from 5 on. The key turns the two around to (row, column).
                cells[{U16(body, 3), U16(body, 1)}] = {type, body};
            }
        }
        if (lotus)
            EXPECT_TRUE(widths.empty());
        else
            EXPECT_EQ(widths, (std::vector<std::pair<int, int>>{{0, 12}, {1, 12}}));
        // Counted before the lookups below, because operator[] would add an empty entry for a
        // missing cell.
        ASSERT_EQ(cells.size(), 9u);
        auto cell = [&](int r, int c) { return cells[{r, c}]; };
        EXPECT_EQ(cell(0, 0).first, 14); // 40000 does not fit 16 bits
        EXPECT_EQ(qFromLittleEndian<double>(cell(0, 0).second.constData() + 5), 40000.0);
        for (int r : {1, 2}) {
            EXPECT_EQ(cell(r, 0).first, 13);
            // Record 13 stores a signed 16-bit value, so both ends, -32767 and 32767, still fit.
            EXPECT_EQ(qint16(U16(cell(r, 0).second, 5)), r == 1 ? -32767 : 32767);
        }
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(cell(r, 1).first, 14);
            // Five bytes of cell header and an eight-byte double.
            EXPECT_EQ(cell(r, 1).second.size(), 13);
            // The integer that was too large takes the format byte 0xF1 along with its double
            // record, not the one used for 16-bit integers.
            EXPECT_EQ(quint8(cell(r, 0).second[0]), r ? (lotus ? 0x82 : 0) : 0xF1);
        }
        EXPECT_EQ(qFromLittleEndian<double>(cell(0, 1).second.constData() + 5), 12.5);
        // Lotus: prefix, text, zero; Quattro: prefix, text length, text, zero.
        const QByteArray label = cell(0, 2).second;
        // The leading quote is the prefix for right alignment. The closing zero is appended
        // separately because a QByteArray made from a literal ends at the first zero byte.
        EXPECT_EQ(label.mid(5),
                  lotus ? QByteArray("\"right") + '\0' : QByteArray("\"\x05right") + '\0');
        EXPECT_EQ(quint8(label[0]), lotus ? 0xF1 : 0);
        const QByteArray longLabel = cell(1, 2).second;
        // The text starts after the five header bytes and the prefix; Quattro's length byte moves
        // it one further. The whole body is thus 261 bytes for Lotus and 262 for Quattro.
        const int text = lotus ? 6 : 7; // prefix and text hold 255 characters
        EXPECT_EQ(longLabel.size(), text + 254 + 1);
        EXPECT_EQ(longLabel.mid(text, 254), QByteArray(254, 'x'));
        EXPECT_EQ(longLabel[5], '"');
        if (!lotus) {
            // The length byte counts the text alone, without prefix or closing zero.
            EXPECT_EQ(quint8(longLabel[6]), 254);
        }
    }
}

// Labels hold 254 characters after the prefix; each one cut counts once
// (a character pair written as one '?' fits as one).
TEST(SylkDifWks, WorksheetCutLabelsAreCounted) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("S")};
    t.Types = {ctString};
    // Two of the five are cut, those with 300 and 255 characters. The one ending in the emoji has
    // 255 UTF-16 units, but the pair becomes a single '?', which makes 254 and fits.
    for (const QString& s :
         {QString(300, u'x'), QString(254, u'y'), QString(255, u'z'),
          QString(253, u'p') + QString::fromUtf8("\xF0\x9F\x98\x80"), QStringLiteral("short")})
        t.Rows.push_back({s});
    for (TTableTypeExport type : {teWKS, teQuattro}) {
        auto w = Make(type);
        const QString file = dir.filePath(QStringLiteral("cut") + w->Extension());
        Export(*w, t, file);
        EXPECT_EQ(w->Statistic.TruncatedValues, 2) << int(type);
    }
}

TEST(SylkDifWks, WorksheetColumnLimitsAndEmptyRange) {
    QTemporaryDir dir;
    TSampleTable wide;
    for (int i = 0; i < 300; ++i) {
        wide.Names << QStringLiteral("c%1").arg(i);
        wide.Types.push_back(ctInteger);
    }
    wide.Rows.push_back(std::vector<QVariant>(300, QVariant(7)));
    TSampleTable none;
    none.Names = {QStringLiteral("A")};
    none.Types = {ctString};
    for (TTableTypeExport type : {teWKS, teQuattro}) {
        auto w = Make(type);
        const QString file = dir.filePath(QStringLiteral("w") + w->Extension());
        Export(*w, wide, file);
        int cellCount = 0, lastCol = -1;
        for (const auto& [t, body] : Records(ReadAll(file))) {
            if (t == 6) {
                EXPECT_EQ(U16(body, 4), 254);
            }
            if (t == 13) {
                ++cellCount;
                lastCol = std::max(lastCol, U16(body, 1));
            }
        }
        // Columns 0 to 255 are written and the other 44 are left out without failing the run; they
        // show in the statistic instead.
        EXPECT_EQ(cellCount, 256);
        EXPECT_EQ(lastCol, 255);
        EXPECT_EQ(w->Statistic.TruncatedValues, 300 - 256); // the dropped values

        // No records: the range stays at A1 instead of wrapping to 65535.
        auto w2 = Make(type);
        const QString empty = dir.filePath(QStringLiteral("e") + w->Extension());
        Export(*w2, none, empty);
        for (const auto& [t, body] : Records(ReadAll(empty)))
            if (t == 6) {
                EXPECT_EQ(U16(body, 6), 0);
            }
    }
}

// WK1 fills the 16-bit row field (65,536 rows, read by gnumeric and
// LibreOffice); a Quattro file stops at 32,768 rows, the most its reader opens.
TEST(SylkDifWks, WorksheetRowLimitRaisesInsteadOfWrapping) {
    QTemporaryDir dir;
    for (auto [type, limit] : {std::pair{teWKS, 65536}, std::pair{teQuattro, 32768}}) {
        SCOPED_TRACE(limit);
        TSampleTable t;
        t.Names = {QStringLiteral("N")};
        t.Types = {ctInteger};
        // The remainder keeps the numbers within 16 bits, so every row yields a record of type 13
        // and counting these counts the rows.
        for (int i = 0; i < limit; ++i) t.Rows.push_back({i % 30000});
        // Exactly the limit: the last row is row limit - 1.
        {
            auto w = Make(type);
            const QString file = dir.filePath(QStringLiteral("full") + w->Extension());
            Export(*w, t, file);
            int maxRow = -1, count = 0;
            for (const auto& [rt, body] : Records(ReadAll(file)))
                if (rt == 13) {
                    maxRow = std::max(maxRow, U16(body, 3));
                    ++count;
                }
            EXPECT_EQ(maxRow, limit - 1);
            EXPECT_EQ(count, limit);
        }
        // One row more (a title row): the run fails with the row-limit
        // exception and leaves no file.
        {
            auto w = Make(type);
            const QString file = dir.filePath(QStringLiteral("over") + w->Extension());
            auto e = t.Engine();
            // Export is not used here, since it expects a completed run and Execute is meant to
            // throw.
            Configure(*w, t, e.get(), file);
            // The title takes a row of the sheet, so the same table now needs limit + 1 rows.
            w->AddTitle = true;
            try {
                w->Execute();
                ADD_FAILURE() << "no exception";
            } catch (const EQVXMaxRowCountException& ex) {
                EXPECT_TRUE(ex.Message().contains(QString::number(limit)))
                    << ex.Message().toStdString();
            }
            // The result must be set even though Execute left by an exception, so callers that
            // look at it afterwards see the failure.
            EXPECT_EQ(w->ExportResult(), erFailed);
            EXPECT_FALSE(QFile::exists(file));
        }
    }
}

// LibreOffice's Quattro reader opens a file of the most rows the writer
// allows, last row included.
TEST(SylkDifWks, QuattroFileOfTheMostRowsOpens) {
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("N"), QStringLiteral("S")};
    t.Types = {ctInteger, ctString};
    for (int i = 0; i < 32768; ++i) t.Rows.push_back({i % 30000, QStringLiteral("r%1").arg(i)});
    TQVExportToQuattro w;
    const QString file = dir.filePath(QStringLiteral("most.wq1"));
    Export(w, t, file);
    const auto read = ReadLibreOffice({file}, QStringLiteral("WPS_QPro_Calc"));
    ASSERT_EQ(read.size(), 1u);
    // An exact count: no title row was asked for, and a reader that stopped early would return
    // fewer. It is fatal because back() needs a row to exist.
    ASSERT_EQ(read[0].size(), 32768u);
    // The last index is 32767, and 32767 % 30000 is 2767, while the label keeps the full index.
    EXPECT_EQ(read[0].back(), (QStringList{QStringLiteral("2767"), QStringLiteral("r32767")}));
}

TEST(SylkDifWks, WorksheetNumberCellsWithoutNumbers) {
    // Text handed for a number cell (an OnGetCellParams handler, a value
    // beyond 32 bits) keeps its value instead of becoming 0.
    QTemporaryDir dir;
    TSampleTable t;
    t.Names = {QStringLiteral("I"), QStringLiteral("D")};
    t.Types = {ctInteger, ctDouble};
    t.Rows.push_back({QVariant(qint64(9000000000LL)), 1.5});
    t.Rows.push_back({3, 2.5});
    auto w = Make(teWKS);
    const QString file = dir.filePath(QStringLiteral("n.wk1"));
    auto e = t.Engine();
    Configure(*w, t, e.get(), file);
    w->OnGetCellParams = [](QObject*, TField*, QString& text, TFont&, TAlignment&, TColor&,
                            TCellType& type) {
        // The handler sees the formatted text, so the comparison with 2.5 relies on the decimal
        // point set in Configure. The first change puts text into an integer cell, the second
        // declares a fraction to be an integer.
        if (text == u"3") text = QStringLiteral("n/a");
        if (text == u"2.5") type = ctInteger;
    };
    w->Execute();
    ASSERT_EQ(w->ExportResult(), erCompleted);
    std::map<std::pair<int, int>, std::pair<int, QByteArray>> cells;
    for (const auto& [rt, body] : Records(ReadAll(file)))
        if (rt >= 12 && rt <= 15) cells[{U16(body, 3), U16(body, 1)}] = {rt, body};
    auto cell = [&](int r, int c) { return cells[std::make_pair(r, c)]; };
    EXPECT_EQ(cell(0, 0).first, 14);
    // The value needs more than 32 bits but is held exactly by a double.
    EXPECT_EQ(qFromLittleEndian<double>(cell(0, 0).second.constData() + 5), 9e9);
    EXPECT_EQ(cell(1, 0).first, 15);
    // Text that is no number becomes a label. Offset 6 skips the cell header and the prefix; Lotus
    // labels have no length byte.
    EXPECT_EQ(cell(1, 0).second.mid(6), QByteArray("n/a") + '\0');
    // Although the handler declared an integer, the fraction survives: the cell is a double
    // holding 2.5.
    EXPECT_EQ(cell(1, 1).first, 14);
    EXPECT_EQ(qFromLittleEndian<double>(cell(1, 1).second.constData() + 5), 2.5);
}
