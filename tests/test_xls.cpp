// XLS writer and spreadsheet base: files read back by xlrd, gnumeric,
// LibreOffice and olefile, compared value by value with the source.
#include "TestUtil.h"

#include <QVExport/core/QVXConvert.h>
#include <QVExport/platform/SysUtils.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace QVX;
using namespace QVXTest;

namespace {

// Compares a file with the expected cells: argv = reader, file, expected
// JSON. Readers: xlrd, csv (a CSV file from ssconvert or LibreOffice).
const char* CompareScript = R"PY(
import sys, json, csv, datetime
kind, path, exp_path = sys.argv[1:4]
exp = json.load(open(exp_path, encoding='utf-8'))
errors = []
def cmp(r, c, e, got_type, got):
    t = e['t']
    if t == 'e':
        if got not in ('', None): errors.append((r, c, 'blank expected', got))
    elif t == 's':
        want = e['v']
        if kind == 'csv' and isinstance(got, str):  # LibreOffice keeps line feeds only
            got, want = got.replace('\r\n', '\n'), want.replace('\r\n', '\n')
        if got != want: errors.append((r, c, e['v'], got))
    elif t == 'n':
        try:
            ok = abs(float(got) - e['v']) <= (0 if kind == 'xlrd' else e.get('tol', 0.0051))
        except Exception:
            ok = False
        if not ok or (kind == 'xlrd' and got_type != 2): errors.append((r, c, e['v'], got, got_type))
    elif t == 'd':
        if kind == 'xlrd':
            if got_type != 3: errors.append((r, c, 'date cell', got_type, got)); return
            got = '%04d-%02d-%02d' % book_dt(got)[:3]
        else:
            got = got.replace('/', '-')
        if got != e['v']: errors.append((r, c, e['v'], got))
if kind == 'xlrd':
    import xlrd
    book = xlrd.open_workbook(path)
    book_dt = lambda v: xlrd.xldate_as_tuple(v, book.datemode)
    sh = book.sheet_by_index(0)
    for r, row in enumerate(exp):
        for c, e in enumerate(row):
            if r < sh.nrows and c < sh.ncols:
                cell = sh.cell(r, c); cmp(r, c, e, cell.ctype, cell.value if cell.ctype != 6 else '')
            else:
                cmp(r, c, e, 0, '')
    if sh.nrows > len(exp): errors.append(('extra rows', sh.nrows))
else:
    rows = list(csv.reader(open(path, encoding='utf-8', newline='')))
    for r, row in enumerate(exp):
        for c, e in enumerate(row):
            got = rows[r][c] if r < len(rows) and c < len(rows[r]) else ''
            cmp(r, c, e, None, got)
print(json.dumps(errors[:10], ensure_ascii=False))
sys.exit(1 if errors else 0)
)PY";

// Texts as the 8-bit versions keep them: Windows-1252 bytes, "?" for the rest.
QString Ansi(const QString& s, int max = 255) {
    // The cut comes before the conversion, and one byte stands for each character, so the result
    // has at most max characters. "é" and "€" come back as they were, "Ж" as "?".
    QString r;
    for (QChar c : s.left(max)) r += AnsiChar(uchar(UnicodeToAnsi(c.unicode())));
    return r;
}

// Fixes the date format so that every reader prints dates alike.
class XlsTest : public ::testing::Test {
protected:
    // FormatSettings() hands out shared state, so the copy is taken before the first change, and
    // TearDown puts it back even when a test fails. If the directory can't be made, the fatal
    // check keeps the test body from running.
    void SetUp() override {
        saved = FormatSettings();
        FormatSettings().ShortDateFormat = QStringLiteral("yyyy-mm-dd");
        FormatSettings().DecimalSeparator = u'.';
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { FormatSettings() = saved; }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Runs the XLS component over the table; extra settings by Tweak.
    // Answers the number of values the run wrote cut.
    template <class F = void (*)(TQVExportToXLS&)>
    int Export(
        const TSampleTable& t, const QString& file, TQVExportXLSVersion v,
        F Tweak = [](TQVExportToXLS&) {}) {
        // The engine is declared before the writer, which gets a bare pointer to it, and so is
        // destroyed after it.
        auto engine = t.Engine();
        TQVExportToXLS x;
        x.AnimatedStatus = false;
        // Sets a known base for the run. Tests add to it in Tweak with |=, for example
        // soColorsFonts or soExportBlankValues.
        x.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
        x.SetDataEngine(engine.get());
        x.ColumnSource = csDataEngine;
        t.FillColumns(x.Columns);
        x.DataFormats.DateSeparator = u'-';
        x.DataFormats.DecimalSeparator = u'.';
        x.Version = v;
        x.SetFileName(file);
        // Runs last before Execute, so it can override what was set above. An exception from
        // Execute passes through Export to the caller, which the tests of the row limit and of the
        // XML versions count on.
        Tweak(x);
        x.Execute();
        return x.Statistic.TruncatedValues;
    }

    // Expected cells of a table: numbers, texts, dates, blanks.
    static QJsonArray Expected(const TSampleTable& t, bool unicode) {
        // Makes the rows that CompareScript reads: t is the kind of cell (e blank, n number, d
        // date, s text) and v the value. Types without a branch of their own, such as ctTime and
        // ctDateTime, count as text, so tests with such columns bring their own scripts.
        QJsonArray rows;
        for (const auto& r : t.Rows) {
            QJsonArray row;
            for (size_t c = 0; c < r.size(); ++c) {
                const QVariant& v = r[c];
                QJsonObject e;
                // Asked before the column type, since a null may stand in a column of any type and
                // would otherwise turn into 0 or an invalid date.
                if (VarIsEmptyOrNull(v)) {
                    e[u"t"] = u"e"_qs;
                } else if (t.Types[c] == ctInteger || t.Types[c] == ctDouble) {
                    e[u"t"] = u"n"_qs;
                    // xlrd must return exactly this double from a number cell. In a CSV the number
                    // has passed through its display format, so CompareScript allows a difference
                    // of 0.0051 there: 1.234 printed as 1.23 passes.
                    e[u"v"] = v.toDouble();
                } else if (t.Types[c] == ctDate) {
                    e[u"t"] = u"d"_qs;
                    // ISO form, which CompareScript also makes from xlrd's serial numbers and, by
                    // turning slashes into hyphens, from the texts of a CSV.
                    e[u"v"] = v.toDate().toString(u"yyyy-MM-dd"_qs);
                } else if (t.Types[c] == ctBoolean) {
                    e[u"t"] = u"s"_qs;
                    e[u"v"] = v.toBool() ? u"True"_qs : u"False"_qs;
                } else {
                    e[u"t"] = u"s"_qs;
                    // Before BIFF8 a text is both cut to 255 characters and reduced to
                    // Windows-1252, so the expectation goes through the same two steps.
                    e[u"v"] = unicode ? v.toString() : Ansi(v.toString());
                }
                row.append(e);
            }
            rows.append(row);
        }
        return rows;
    }

    void Compare(const QString& kind, const QString& file, const QJsonArray& exp) {
        // The expected cells travel in a file beside the workbook, because a table of 30000 rows
        // would not fit on a command line. The name grows from the workbook's, so two workbooks of
        // one test don't share it.
        const QString ep = file + u".expected.json"_qs;
        QFile f(ep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(exp).toJson());
        f.close();
        const TRunResult r = Python(QString::fromUtf8(CompareScript), {kind, file, ep});
        // The script exits with 1 after printing up to ten mismatches. This check is not fatal, so
        // the caller still goes on to the next reader or version.
        EXPECT_EQ(r.ExitCode, 0) << kind.toStdString() << " " << file.toStdString() << ": "
                                 << r.Out.toStdString() << r.Err.toStdString();
    }

    // CSV of the first sheet printed by gnumeric.
    QString Ssconvert(const QString& file) {
        const QString out = file + u".ss.csv"_qs;
        // Run is qualified because testing::Test has a Run of its own, which would be found first
        // inside the fixture.
        const TRunResult r =
            QVXTest::Run(u"ssconvert"_qs, {u"-T"_qs, u"Gnumeric_stf:stf_csv"_qs, file, out});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return out;
    }

    TFormatSettings saved;
    // Holds the workbooks and what the readers derive from them; each test has its own, removed
    // together with the fixture.
    QTemporaryDir dir;
};

// An absent program is a failure and not a skip, so a run can't pass without having used the
// reader.
void RequireReaders(std::initializer_list<const char*> programs) {
    for (const char* p : programs)
        ASSERT_TRUE(HaveProgram(QString::fromLatin1(p)))
            << p << " is missing: install the packages of scripts/packages/xls.txt";
}

void RequireModule(const char* m) {
    // Tries the import in a separate interpreter, started the same way as for the scripts, so an
    // absent module is named instead of showing up as a failed comparison.
    const TRunResult r = Python(QStringLiteral("import ") + QString::fromLatin1(m));
    ASSERT_EQ(r.ExitCode, 0) << "python3 module " << m
                             << " is missing: install the packages of scripts/packages/xls.txt";
}

QByteArray ReadAll(const QString& file) {
    QFile f(file);
    // A file that can't be opened gives an empty array, just like an empty file. Where two results
    // are compared with each other, check first that one of them has bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records of a bare BIFF stream: (type, body).
std::vector<std::pair<int, QByteArray>> Records(const QByteArray& d) {
    // A record is a 2-byte type and a 2-byte length, low byte first, then the body: 09 04 06 00 is
    // type 0x0409 with 6 bytes, and p moves on by 10. The uchar casts keep bytes from 0x80 up from
    // turning negative. Fewer than 4 bytes at the end are left alone, and mid() shortens a body
    // that would reach past the end.
    std::vector<std::pair<int, QByteArray>> r;
    for (qsizetype p = 0; p + 4 <= d.size();) {
        const int type = uchar(d[p]) | uchar(d[p + 1]) << 8;
        const int len = uchar(d[p + 2]) | uchar(d[p + 3]) << 8;
        r.emplace_back(type, d.mid(p + 4, len));
        p += 4 + len;
    }
    return r;
}

} // namespace

// Every version read back by xlrd, and by gnumeric where it reads it; the
// non-ASCII texts survive whole from BIFF8 on, as Windows-1252 before.
TEST_F(XlsTest, EveryVersionReadsBackValueByValue) {
    RequireReaders({"ssconvert"});
    RequireModule("xlrd");
    const TSampleTable t = HostileSample();
    // Dates come back as dates from every version (ssconvert prints them
    // through their number format).
    struct Case {
        TQVExportXLSVersion v;
        const char* name;
        // Picks the expectation: whole texts, or Windows-1252 texts of at most 255 characters.
        bool unicode;
    } cases[] = {{exvExcel2, "b2", false}, {exvExcel3, "b3", false}, {exvExcel4, "b4", false},
                 {exvExcel5, "b5", false}, {exvExcel7, "b7", false}, {exvExcel8, "b8", true},
                 {exvExcel9, "b9", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromLatin1(c.name) + u".xls"_qs);
        Export(t, file, c.v);
        const QJsonArray exp = Expected(t, c.unicode);
        // Both readers are held to one expectation. xlrd checks cell types and exact numbers in
        // the file; gnumeric's CSV adds how a second program displays the same cells, number
        // formats included.
        Compare(u"csv"_qs, Ssconvert(file), exp);
        Compare(u"xlrd"_qs, file, exp);
    }
}

// Every version in one LibreOffice call.
TEST_F(XlsTest, LibreOfficeReadsEveryVersion) {
    RequireReaders({"soffice"});
    const TSampleTable t = HostileSample();
    const TQVExportXLSVersion versions[] = {exvExcel2, exvExcel3, exvExcel4, exvExcel5,
                                            exvExcel7, exvExcel8, exvExcel9};
    // A profile inside the test's directory keeps LibreOffice away from the user's settings and
    // from an instance already running, which might take over the call.
    const QString profile = QUrl::fromLocalFile(Path(u"lo-profile"_qs)).toString();
    // Compare reads comma-separated, double-quoted UTF-8, so the export filter is told to write
    // just that.
    QStringList args{
        u"-env:UserInstallation="_qs + profile,         u"--headless"_qs, u"--convert-to"_qs,
        u"csv:Text - txt - csv (StarCalc):44,34,76"_qs, u"--outdir"_qs,   dir.path()};
    // All seven workbooks are written first, then a single start of soffice converts them, as each
    // start is slow. An input lo<n>.xls comes back as lo<n>.csv, so the version number in the name
    // keeps the results apart.
    for (TQVExportXLSVersion v : versions) {
        const QString file = Path(QStringLiteral("lo%1.xls").arg(int(v)));
        Export(t, file, v);
        args << file;
    }
    const TRunResult r = QVXTest::Run(u"soffice"_qs, args);
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    for (TQVExportXLSVersion v : versions) {
        SCOPED_TRACE(int(v));
        Compare(u"csv"_qs, Path(QStringLiteral("lo%1.csv").arg(int(v))),
                Expected(t, v >= exvExcel8));
    }
}

// Checks the OLE container around the workbook at both ends of its size range. Streams under 4096
// bytes are stored in the mini stream, larger ones in ordinary sectors, and the two have separate
// allocation tables.
TEST_F(XlsTest, CompoundFileDirectoryAndMiniStream) {
    RequireModule("olefile");
    TSampleTable small = HostileSample();
    // Two rows keep the workbook stream below 4096 bytes; the script prints True for that, which
    // is expected of both small files.
    small.Rows.resize(2);
    TSampleTable big;
    big.Names = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"G"_qs, u"H"_qs};
    big.Types.assign(8, ctDouble);
    // Makes 520000 numbers. A FAT sector of 512 bytes holds 128 entries, so the 109 FAT sectors
    // listed in the file header cover 109 × 128 × 512 = 7143424 bytes; a larger file needs extra
    // sectors that list the rest.
    for (int i = 0; i < 65000; ++i) {
        std::vector<QVariant> row;
        // No number repeats, so a value also tells its place. The last one is 64999 × 8 + 7 + 0.5
        // = 519999.5, which is checked below.
        for (int c = 0; c < 8; ++c) row.push_back(i * 8.0 + c + 0.5);
        big.Rows.push_back(row);
    }
    // Small stream in the mini stream; 9 MB needs more than 109 FAT sectors.
    struct Case {
        const TSampleTable* t;
        const char* name;
        TQVExportXLSVersion v;
        // The name depends on the version: "Book" before BIFF8, "Workbook" from BIFF8 on.
        const char* stream;
    } cases[] = {{&small, "small8.xls", exvExcel8, "Workbook"},
                 {&small, "small5.xls", exvExcel5, "Book"},
                 {&big, "big8.xls", exvExcel8, "Workbook"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = Path(QString::fromLatin1(c.name));
        Export(*c.t, file, c.v);
        // Reading the stream to its end follows the whole sector chain, and the assert in the
        // script catches a chain whose length differs from the size in the directory. xlrd then
        // opens the same bytes as a workbook.
        const TRunResult r =
            Python(u"import olefile,sys,xlrd\n"
                   "o=olefile.OleFileIO(sys.argv[1])\n"
                   "print(o.listdir(), o.get_size(sys.argv[2]) < 4096)\n"
                   "data=o.openstream(sys.argv[2]).read()\n"
                   "assert len(data)==o.get_size(sys.argv[2])\n"
                   "b=xlrd.open_workbook(file_contents=open(sys.argv[1],'rb').read())\n"
                   "s=b.sheet_by_index(0)\n"
                   "print(s.nrows, s.cell_value(s.nrows-1, s.ncols-1))\n"_qs,
                   {file, QString::fromLatin1(c.stream)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QStringList lines = QString::fromUtf8(r.Out).trimmed().split(u'\n');
        ASSERT_EQ(lines.size(), 2);
        // The list has a single entry, so the container holds no second stream next to the
        // workbook.
        EXPECT_EQ(lines[0], QStringLiteral("[['%1']] %2")
                                .arg(QString::fromLatin1(c.stream),
                                     c.t == &small ? u"True"_qs : u"False"_qs));
        if (c.t == &big) {
            EXPECT_EQ(lines[1], u"65000 519999.5"_qs);
        }
    }
}

// Texts longer than a cell holds: cut to 255 before BIFF8, whole through the
// shared strings (split over CONTINUE records) from BIFF8 on.
TEST_F(XlsTest, LongTexts) {
    RequireModule("xlrd");
    RequireReaders({"ssconvert"});
    TSampleTable t;
    t.Names = {u"Text"_qs};
    t.Types = {ctString};
    const QString l300 = QString(300, u'x');
    QString huge;
    // Every third character is "Ж", giving "Жbc", "Жef" and so on. In BIFF8 such a text needs two
    // bytes a character, 40000 in all, and therefore several records; in the earlier versions "Ж"
    // turns into "?".
    for (int i = 0; i < 20000; ++i) huge += QChar(i % 3 == 0 ? u'Ж' : char16_t(u'a' + i % 26));
    // One byte a character, but at 9003 bytes still longer than the 8224 a BIFF8 record holds; the
    // "end" shows that the tail came through.
    const QString ascii9000 = QString(9000, u'q') + u"end"_qs;
    t.Rows = {{l300}, {huge}, {u"short"_qs}, {ascii9000}};
    for (TQVExportXLSVersion v : {exvExcel2, exvExcel4, exvExcel7, exvExcel8}) {
        SCOPED_TRACE(int(v));
        const QString file = Path(QStringLiteral("long%1.xls").arg(int(v)));
        // Three of the four texts exceed 255 characters: 300, 20000 and 9003.
        EXPECT_EQ(Export(t, file, v), v >= exvExcel8 ? 0 : 3);
        QJsonArray exp;
        for (const auto& r : t.Rows) {
            const QString s = r[0].toString();
            const QString want = v >= exvExcel8 ? s : Ansi(s, 255);
            exp.append(QJsonArray{QJsonObject{{u"t"_qs, u"s"_qs}, {u"v"_qs, want}}});
        }
        Compare(u"xlrd"_qs, file, exp);
        Compare(u"csv"_qs, Ssconvert(file), exp);
    }
}

// Each text cut counts once: two texts over 255 characters before BIFF8,
// none from BIFF8 on; 255 characters fit.
TEST_F(XlsTest, CutTextsAreCounted) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"A"_qs, u"B"_qs};
    t.Types = {ctString, ctMEMO};
    // The lengths lie on both sides of the limit: 300 and 256 are cut, the two of 255 are not, so
    // the count is 2. One cut text is in a ctString column and the other in a ctMEMO column, and
    // the null must not count.
    t.Rows = {{QString(300, u'x'), QString(255, u'y')},
              {u"short"_qs, VarNull()},
              {QString(255, u'z'), QString(256, u'w')}};
    for (TQVExportXLSVersion v : {exvExcel2, exvExcel4, exvExcel5, exvExcel7, exvExcel8}) {
        SCOPED_TRACE(int(v));
        const QString file = Path(QStringLiteral("cut%1.xls").arg(int(v)));
        EXPECT_EQ(Export(t, file, v), v >= exvExcel8 ? 0 : 2);
        // The counter alone would not show where the texts were cut, so the two long ones are
        // measured in the file.
        const TRunResult r = Python(u"import sys,xlrd\n"
                                    "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                    "print(len(s.cell_value(0,0)), len(s.cell_value(2,1)))\n"_qs,
                                    {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(),
                  v >= exvExcel8 ? u"300 256"_qs : u"255 255"_qs);
    }
}

// Number, date and time columns whose text is no such value keep the text
// instead of becoming 0 (or 30 December 1899).
TEST_F(XlsTest, TextsOfNumberAndDateColumnsStayTexts) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"I"_qs, u"F"_qs, u"D"_qs, u"DT"_qs, u"T"_qs};
    t.Types = {ctInteger, ctDouble, ctDate, ctDateTime, ctTime};
    // The first row puts a text into each typed column. "2.5" is no integer but still a number, so
    // it comes back as the number 2.5, printed without quotes, and not as 2; the other four stay
    // texts.
    t.Rows = {{u"2.5"_qs, u"n/a"_qs, u"soon"_qs, u"later"_qs, u"noon"_qs},
              {7, 1.5, QDate(2000, 1, 1), VarNull(), VarNull()}};
    for (TQVExportXLSVersion v : {exvExcel4, exvExcel8}) {
        SCOPED_TRACE(int(v));
        const QString file = Path(QStringLiteral("texts%1.xls").arg(int(v)));
        EXPECT_EQ(Export(t, file, v), 0);
        const TRunResult r =
            Python(u"import sys,xlrd\n"
                   "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                   "print('|'.join(repr(s.cell_value(0,c)) for c in range(5)))\n"
                   "print(s.cell_value(1,0), s.cell_value(1,1), s.cell_value(1,2))\n"_qs,
                   {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // 36526.0 is the serial number of 1 January 2000: real values in the same columns are
        // still written as numbers.
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(),
                  u"2.5|'n/a'|'soon'|'later'|'noon'\n7.0 1.5 36526.0"_qs);
    }
}

TEST_F(XlsTest, SharedStringBlocksMatchTheRecordsWritten) {
    for (TQVExportXLSVersion v : {exvExcel7, exvExcel8}) {
        TQVExportToXLS x;
        x.Version = v;
        // The writer is driven by hand, without Execute, so the test makes the string table that
        // WriteSST writes out. It is told whether the version is BIFF8 and how large a record may
        // be.
        x.lstSST = std::make_unique<TQVXXLSSST>(v >= exvExcel8, x.GetMaxBuffSize());
        QStringList texts = {QString(5000, u'a'), QString(300, u'b'), QString(7000, u'Ж'),
                             QString(1, u'c'), QString(20000, u'd')};
        // The lengths run from 260 to 299 and then repeat, so 300 additions bring only 40
        // different texts. Repeats have to be treated alike when sizes are counted and when
        // records are written.
        for (int i = 0; i < 300; ++i) texts << QString(260 + i % 40, u'e');
        for (const QString& s : texts) x.lstSST->AddString(QChar(0) + s);
        // BlockSizes holds the blocks already closed; the one still being filled is known only by
        // CurPosInSSTBlock and is added by hand. The list is copied before WriteSST, so it has the
        // sizes counted while the texts were added.
        std::vector<qint32> blocks = x.lstSST->BlockSizes;
        blocks.push_back(qint32(x.lstSST->CurPosInSSTBlock));
        x.WriteSST();
        const auto recs = Records(x.TempFontStream()->buffer());
        ASSERT_EQ(recs.size(), blocks.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            // The first block goes out as the SST record, each later one as CONTINUE. If a length
            // differed from its body by one byte, a reader would look for the next header at the
            // wrong place.
            EXPECT_EQ(recs[i].first, i == 0 ? 0x00FC : 0x003C);
            EXPECT_EQ(recs[i].second.size(), blocks[i]) << i;
            EXPECT_LE(recs[i].second.size(), x.GetMaxBuffSize());
        }
    }
}

// Days before 1900-03-01 read a day off as serials (readers take 1900 for a
// leap year): they are their texts in every version, typed values and texts
// alike; from 1900-03-01 on dates are dates.
TEST_F(XlsTest, DaysBeforeMarch1900AreTexts) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"D"_qs, u"DT"_qs, u"T"_qs};
    t.Types = {ctDate, ctDateTime, ctTime};
    // Serials count days from 30 December 1899. 28 February 1900 is day 60, which readers show as
    // 29 February; 1 March is day 61 for both. 30 December 1899 at noon would be 0.5, the same as
    // the time 12:00, and would lose its day as a number. A ctTime value is such a fraction by
    // nature and stays one.
    t.Rows = {{QDate(1899, 12, 31), QDateTime(QDate(1899, 12, 30), QTime(12, 0)), QTime(6, 0)},
              {QDate(1900, 2, 28), QDateTime(QDate(1900, 2, 28), QTime(23, 30)), QTime(18, 0)},
              {QDate(1900, 3, 1), QDateTime(QDate(1900, 3, 1), QTime(0, 30)), QTime(0, 0, 1)},
              {u"1900-01-01"_qs, u"1800-06-15"_qs, u"12:00"_qs},
              {QDate(1066, 10, 14), QDateTime(QDate(2024, 5, 6), QTime(8, 0)), QTime(23, 59)}};
    const TQVExportXLSVersion versions[] = {exvExcel2, exvExcel3, exvExcel4,
                                            exvExcel5, exvExcel7, exvExcel8};
    for (TQVExportXLSVersion v : versions) {
        SCOPED_TRACE(int(v));
        const QString file = Path(QStringLiteral("early%1.xls").arg(int(v)));
        Export(t, file, v);
        // Texts as themselves (in the run's date and time formats), dates and
        // times as date cells in ISO form.
        const TRunResult r = Python(
            u"import sys,xlrd\n"
            "b=xlrd.open_workbook(sys.argv[1]);s=b.sheet_by_index(0)\n"
            "def show(c):\n"
            "  if c.ctype==xlrd.XL_CELL_TEXT: return 'text:'+c.value\n"
            "  if c.ctype!=xlrd.XL_CELL_DATE: return 'other:%r'%c.value\n"
            "  y,m,d,H,M,S=xlrd.xldate_as_tuple(c.value,b.datemode)\n"
            "  return 'date:%04d-%02d-%02d %02d:%02d:%02d'%(y,m,d,H,M,S)\n"
            "for r in range(s.nrows): print('|'.join(show(s.cell(r,c)) for c in range(3)))\n"_qs,
            {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // xlrd returns 0 for year, month and day when a serial is below 1, hence the 0000-00-00
        // before the times.
        EXPECT_EQ(r.Out.trimmed().toStdString(),
                  "text:1899-12-31|text:1899-12-30 12:00:00 PM|date:0000-00-00 06:00:00\n"
                  "text:1900-02-28|text:1900-02-28 11:30:00 PM|date:0000-00-00 18:00:00\n"
                  "date:1900-03-01 00:00:00|date:1900-03-01 00:30:00|date:0000-00-00 00:00:01\n"
                  "text:1900-01-01|text:1800-06-15|date:0000-00-00 12:00:00\n"
                  "text:1066-10-14|date:2024-05-06 08:00:00|date:0000-00-00 23:59:00");
    }
}

// A shared string table of many CONTINUE records, built through the
// temporary file (no record bytes kept in memory) and all in memory: the
// same bytes, every value read back. Distinct, repeated, UTF-16 and long
// texts cross the record boundaries at every kind of place.
TEST_F(XlsTest, LargeSharedStringTableReadsBackFromTheTemporaryFile) {
    RequireModule("xlrd");
    RequireModule("olefile");
    TSampleTable t;
    t.Names = {u"Distinct"_qs, u"Repeated"_qs};
    t.Types = {ctString, ctString};
    for (int i = 0; i < 30000; ++i) {
        // A different text for each row; in every seventh one the characters added below don't fit
        // one byte, so the whole text takes two bytes a character.
        QString a = QStringLiteral("text %1 of the run").arg(i);
        if (i % 7 == 0) a += u" Жизнь €"_qs;
        QString b = QStringLiteral("shared %1").arg(i % 100);
        // Twelve rows of each kind get a text longer than one record: 9000 or more one-byte
        // characters, or 5000 or more "Ж" at two bytes each. The i % 13 and i % 11 vary the
        // lengths, so the texts that follow start at different places in their records.
        if (i % 2500 == 1) b = QString(9000 + i % 13, QChar(u'a' + i % 26));
        if (i % 2500 == 2) b = QString(5000 + i % 11, u'Ж') + QString::number(i);
        t.Rows.push_back({a, b});
    }
    const QString onDisk = Path(u"sst_file.xls"_qs), inMemory = Path(u"sst_memory.xls"_qs);
    // A limit of 0 keeps no record bytes in memory, and 1 << 40 is far more than this table needs,
    // so the two runs take the two storage paths with equal input. The shift is done on a qint64
    // because its result does not fit an int.
    Export(t, onDisk, exvExcel8, [](TQVExportToXLS& x) { x.SetSharedStringMemory(0); });
    Export(t, inMemory, exvExcel8,
           [](TQVExportToXLS& x) { x.SetSharedStringMemory(qint64(1) << 40); });
    const QByteArray bytes = ReadAll(onDisk);
    // Two unreadable files would compare as equal, so one of them must have content first.
    ASSERT_FALSE(bytes.isEmpty());
    // Compared as a bool, since EXPECT_EQ would print both workbooks on a difference.
    EXPECT_TRUE(bytes == ReadAll(inMemory)) << "the temporary file changed the bytes";
    // The Workbook stream holds one SST record and its CONTINUE records.
    const TRunResult r = Python(u"import sys,olefile,struct\n"
                                "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
                                "p=0;n={}\n"
                                "while p+4<=len(d):\n"
                                "  t,l=struct.unpack_from('<HH',d,p);n[t]=n.get(t,0)+1;p+=4+l\n"
                                "print(n.get(0xFC,0), n.get(0x3C,0)>50)\n"_qs,
                                {onDisk});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // More than 50 CONTINUE records prove that the table was large enough to cross many record
    // boundaries.
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), u"1 True"_qs);
    Compare(u"xlrd"_qs, onDisk, Expected(t, true));
}

// With soColorsFonts: fonts, fill colours and number formats through xlrd's
// formatting info, for the XF records of BIFF3, BIFF4, BIFF5 (Excel 5 and 7)
// and BIFF8.
TEST_F(XlsTest, ColorsFontsAndNumberFormats) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"N"_qs, u"D"_qs, u"S"_qs};
    t.Types = {ctDouble, ctDate, ctString};
    t.Rows = {{1.25, QDate(2024, 5, 6), u"red"_qs}, {2.5, QDate(2001, 1, 2), u"x"_qs}};
    for (TQVExportXLSVersion v : {exvExcel3, exvExcel4, exvExcel5, exvExcel7, exvExcel8}) {
        SCOPED_TRACE(int(v));
        const QString file = Path(QStringLiteral("fmt%1.xls").arg(int(v)));
        // The third column gets a look of its own, the first only a system colour and the second
        // nothing, so the line printed for the second shows the defaults.
        Export(t, file, v, [](TQVExportToXLS& x) {
            x.Options |= soColorsFonts;
            x.Columns[2]->Font.Name = u"Courier New"_qs;
            x.Columns[2]->Font.Style = fsBold | fsItalic;
            x.Columns[2]->Font.Color = clRed;
            x.Columns[2]->Font.Size = 12;
            x.Columns[2]->Color = clYellow;
            x.Columns[0]->Color = clWindow; // system colour: resolved to white
        });
        // xlrd goes from the cell to its XF record and from there to font, fill and number format,
        // so one wrong index along that chain changes the printed line.
        const TRunResult r = Python(
            u"import xlrd,sys\n"
            "b=xlrd.open_workbook(sys.argv[1],formatting_info=True)\n"
            "s=b.sheet_by_index(0)\n"
            "def fmt(r,c):\n"
            "  xf=b.xf_list[s.cell_xf_index(r,c)]\n"
            "  f=b.font_list[xf.font_index]\n"
            "  return "
            "[f.name,f.bold,f.italic,f.height,f.colour_index,xf.background.pattern_colour_index,"
            "b.format_map[xf.format_key].format_str, s.cell_type(r,c)]\n"
            "print(fmt(0,2)); print(fmt(0,0)); print(fmt(1,1))\n"_qs,
            {file});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const QStringList l = QString::fromUtf8(r.Out).trimmed().split(u'\n');
        ASSERT_EQ(l.size(), 3);
        // Heights are in twentieths of a point: 12 points give 240, and 160 is 8 points. The
        // colours are palette indexes (10 red, 13 yellow, 9 white), 32767 stands for the automatic
        // text colour, and the last number is the cell type: 1 text, 2 number, 3 date.
        EXPECT_EQ(l[0], u"['Courier New', 1, 1, 240, 10, 13, 'General', 1]"_qs);
        EXPECT_EQ(l[1], u"['Arial', 0, 0, 160, 32767, 9, '0.00', 2]"_qs);
        EXPECT_EQ(l[2], u"['Arial', 0, 0, 160, 32767, 9, 'yyyy-mm-dd', 3]"_qs);
    }
}

TEST_F(XlsTest, RowLimit) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"I"_qs};
    t.Types = {ctInteger};
    for (int i = 0; i < 65536; ++i) t.Rows.push_back({i});
    // 65536 rows fill indexes 0..65535.
    const QString ok = Path(u"full.xls"_qs);
    Export(t, ok, exvExcel8);
    const TRunResult r =
        Python(u"import xlrd,sys\ns=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
               "print(s.nrows, s.cell_value(65535,0))"_qs,
               {ok});
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), u"65536 65535.0"_qs) << r.Err.toStdString();
    // One more row raises; an existing file stays as it was.
    for (TQVExportXLSVersion v : {exvExcel4, exvExcel8}) {
        const QString file = Path(QStringLiteral("over%1.xls").arg(int(v)));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        try {
            // The title takes a row of its own, so 65536 data rows become 65537 and pass the
            // limit.
            Export(t, file, v, [](TQVExportToXLS& x) { x.AddTitle = true; });
            // Reached only when Export returns; without it a run that raised nothing would pass.
            FAIL() << "no exception";
        } catch (const EQVXMaxRowCountException& e) {
            EXPECT_EQ(e.Message(), u"MS Excel spreadsheet can not contain more than 65536 rows"_qs);
        }
        EXPECT_EQ(ReadAll(file), QByteArray("old"));
        // Just one file may have a name that begins like the target's: the target itself. A partly
        // written file left beside it would raise the count.
        EXPECT_EQ(
            QDir(dir.path()).entryList({QStringLiteral("over%1*").arg(int(v))}, QDir::Files).size(),
            1);
    }
}

TEST_F(XlsTest, XmlGenerationsFailInsteadOfWritingAnEmptyWorkbook) {
    TSampleTable t;
    t.Names = {u"I"_qs};
    t.Types = {ctInteger};
    t.Rows = {{1}};
    for (TQVExportXLSVersion v : {exvExcel12, exvExcel12Bin}) {
        const QString file = Path(QStringLiteral("xml%1.xls").arg(int(v)));
        // Besides the exception, no file may be left behind, not even an empty one.
        EXPECT_THROW(Export(t, file, v), EQVXExcelException);
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST_F(XlsTest, RowsPerFileGivesCompleteWorkbooks) {
    RequireModule("xlrd");
    TSampleTable t = HostileSample();
    const QString file = Path(u"split.xls"_qs);
    // The sample has 11 rows, so at six a file the first workbook holds rows 1 to 6 and
    // split001.xls the other 5, beginning with the value 7. The script opens both, which shows
    // that each is finished.
    Export(t, file, exvExcel8, [](TQVExportToXLS& x) { x.RowsPerFile = 6; });
    const TRunResult r = Python(
        u"import xlrd,sys\nfor f in sys.argv[1:]:\n  s=xlrd.open_workbook(f).sheet_by_index(0)\n"
        "  print(s.nrows, s.cell_value(0,0))"_qs,
        {file, Path(u"split001.xls"_qs)});
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), u"6 1.0\n5 7.0"_qs) << r.Err.toStdString();
}

// The bytes of the bare stream where the layout is fixed. BIFF2 cell records
// in a BIFF2 stream; BIFF3 and BIFF4 streams take their own cell records,
// whose 16-bit XF index every reader expects there.
TEST_F(XlsTest, BareStreamRecords) {
    TSampleTable t;
    t.Names = {u"I"_qs, u"S"_qs, u"D"_qs, u"B"_qs};
    t.Types = {ctInteger, ctString, ctDate, ctString};
    // 65535 is the largest number the 16-bit INTEGER record of BIFF2 holds; 65536 and -1 lie just
    // outside on either side. The three nulls and the empty text make the four blank cells counted
    // below.
    t.Rows = {{65535, QString(300, u'y'), QDate(2000, 1, 1), VarNull()},
              {65536, u"a"_qs, QDate(2000, 1, 1), u""_qs},
              {-1, u"b"_qs, VarNull(), VarNull()}};
    struct Case {
        TQVExportXLSVersion v;
        // The record numbers and sizes expected of each version. An integer of -1 means that no
        // integer record is expected, so whole numbers must come as NUMBER; lenBytes is the width
        // of a label's length field.
        int bof, format, xf, blank, blankLen, integer, number, label, lenBytes;
    } cases[] = {
        {exvExcel2, 0x0009, 0x001E, 0x0043, 0x0001, 7, 0x0002, 0x0003, 0x0004, 1},
        {exvExcel3, 0x0209, 0x001E, 0x0243, 0x0201, 6, -1, 0x0203, 0x0204, 2},
        {exvExcel4, 0x0409, 0x041E, 0x0443, 0x0201, 6, -1, 0x0203, 0x0204, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.v));
        const QString file = Path(QStringLiteral("bare%1.xls").arg(int(c.v)));
        // The long text and the header are cut.
        EXPECT_EQ(Export(t, file, c.v,
                         [](TQVExportToXLS& x) {
                             // Asks for blank cells to be written, which the count of BLANK
                             // records below relies on.
                             x.Options |= soExportBlankValues;
                             x.Columns[0]->Width = 10;
                             x.Columns[1]->Width = 0;
                             x.PageHeader = QStringList{QString(300, u'h')};
                         }),
                  2);
        const auto recs = Records(ReadAll(file));
        ASSERT_FALSE(recs.empty());
        // The stream opens with the BOF record of its version and closes with EOF. These versions
        // have no container around the stream, so the bytes of the file are the records
        // themselves.
        EXPECT_EQ(recs.front().first, c.bof);
        EXPECT_EQ(recs.back().first, 0x000A);
        int formats = 0, xfs = 0, colw = 0, blanks = 0, cellXFs = 0;
        std::vector<QByteArray> ints, nums, labels;
        std::set<int> xfUsed;
        for (const auto& [type, body] : recs) {
            if (type == c.format) ++formats;
            if (type == c.xf) ++xfs;
            if (type == 0x00E0) ++cellXFs;
            if (type == 0x0024) {
                ++colw;
                // The first two bytes name the columns, the next two give the width in 1/256 of a
                // character: 3072 is 12 characters.
                EXPECT_EQ(uchar(body[2]) | uchar(body[3]) << 8, 3072);
            }
            if (type == 0x0014) {
                // One length byte and the 255 characters left of the 300 in PageHeader.
                EXPECT_EQ(body.size(), 256);
            }
            if (type == c.blank) {
                ++blanks;
                // Row and column take 4 bytes. Then come 3 attribute bytes in BIFF2, 7 in all, or
                // a 2-byte XF index in BIFF3 and BIFF4, 6 in all.
                EXPECT_EQ(body.size(), c.blankLen);
            }
            if (type == c.integer) ints.push_back(body);
            if (type == c.number) nums.push_back(body);
            if (type == c.label) labels.push_back(body);
            // Collects the XF index that follows row and column. It is checked after the loop,
            // when the number of XF records in the stream is known.
            if (c.v != exvExcel2 && (type == 0x0201 || type == 0x0203 || type == 0x0204))
                xfUsed.insert(uchar(body[4]) | uchar(body[5]) << 8);
            // No BIFF2 cell record in a later stream.
            if (c.v != exvExcel2) {
                EXPECT_FALSE(type >= 0x0001 && type <= 0x0004) << type;
            }
        }
        EXPECT_EQ(formats, 36);
        EXPECT_EQ(cellXFs, 0);
        EXPECT_EQ(colw, 3); // width 0 writes none
        EXPECT_EQ(blanks, 4);
        // Every cell names an XF record of the stream.
        for (int x : xfUsed) EXPECT_LT(x, xfs);
        auto u16 = [](const QByteArray& b, int at) { return uchar(b[at]) | uchar(b[at + 1]) << 8; };
        double d = 0;
        // In BIFF2 the value starts at byte 7, behind row, column and the three attribute bytes.
        // The two dates are INTEGER records as well, since their serial number 36526 fits 16 bits.
        if (c.integer > 0) {
            ASSERT_EQ(ints.size(), 3u); // 65535 and the two dates
            EXPECT_EQ(u16(ints[0], 7), 65535);
            EXPECT_EQ(u16(ints[1], 7), 36526);
            ASSERT_EQ(nums.size(), 2u); // 65536 and -1
            // Copied byte by byte, because a value at byte 7 of a record need not be aligned for a
            // double.
            std::memcpy(&d, nums[0].constData() + 7, 8);
            EXPECT_EQ(d, 65536.0);
        } else {
            // Five NUMBER records in row order: 65535, a date, 65536, a date and -1. The value
            // starts at byte 6 here, behind the 2-byte XF index.
            ASSERT_EQ(nums.size(), 5u); // integers and dates alike
            std::memcpy(&d, nums[0].constData() + 6, 8);
            EXPECT_EQ(d, 65535.0);
            std::memcpy(&d, nums[1].constData() + 6, 8);
            EXPECT_EQ(d, 36526.0);
        }
        // The length field starts at byte 7 in BIFF2 and at byte 6 later, and is 1 or 2 bytes
        // wide, so both layouts come to the same size: 7 + 1 + 255 = 6 + 2 + 255 = 263 bytes.
        const int at = 6 + (c.lenBytes == 1 ? 1 : 0);
        EXPECT_EQ(c.lenBytes == 1 ? uchar(labels[0][at]) : u16(labels[0], at), 255);
        EXPECT_EQ(labels[0].size(), at + c.lenBytes + 255);
    }
}

TEST(XlsUnit, DimensionsWithoutColumnsDoNotUnderflow) {
    TQVExportToXLS x;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    // No Execute runs here, so the test attaches the output itself, both the stream and the device
    // behind Out().
    x.OutputStream = &buf;
    x.Out().SetDevice(&buf);
    for (TQVExportXLSVersion v : {exvExcel4, exvExcel5, exvExcel8}) {
        buf.buffer().clear();
        // Clearing the bytes leaves the position where it was; without the seek the next record
        // would not start at byte 0.
        buf.seek(0);
        x.Version = v;
        // With no columns, a last column worked out as the count minus one would wrap to 65535 in
        // the unsigned 16-bit field.
        x.WriteDimensions(5, 0);
        x.Out().Flush();
        const auto recs = Records(buf.buffer());
        ASSERT_EQ(recs.size(), 1u);
        const QByteArray& b = recs[0].second;
        // The field read here follows two row numbers and the first column: 2 + 2 + 2 = 6 bytes,
        // or 4 + 4 + 2 = 10 in BIFF8 with its 4-byte rows.
        const int at = v >= exvExcel8 ? 10 : 6;
        EXPECT_EQ(uchar(b[at]) | uchar(b[at + 1]) << 8, 0) << int(v);
    }
    // buf was declared after x and is destroyed first, so the writer has to let go of it before
    // the test ends.
    x.OutputStream = nullptr;
    x.Out().SetDevice(nullptr);
}

TEST(XlsUnit, FormatTableFontTableAndPalette) {
    TQVExportToXLS x;
    // Made by hand, as no Execute runs; GetXF and GetFontFromTable enter their results in this
    // table.
    x.Styles = std::make_unique<TQVXSheetStyles>(x.DefaultFont, x.GetMaxFontCount());
    TFont a = x.DefaultFont;
    // The first call adds a format and the same call again finds it. The four calls after that
    // change one argument each, which shows that colour, number format, alignment and the last
    // flag all take part in the lookup.
    const int f0 = x.GetXF(&a, clRed, -1, taLeftJustify, false);
    EXPECT_EQ(x.GetXF(&a, clRed, -1, taLeftJustify, false), f0);
    EXPECT_NE(x.GetXF(&a, clBlue, -1, taLeftJustify, false), f0);
    EXPECT_NE(x.GetXF(&a, clRed, 2, taLeftJustify, false), f0);
    EXPECT_NE(x.GetXF(&a, clRed, -1, taCenter, false), f0);
    EXPECT_NE(x.GetXF(&a, clRed, -1, taLeftJustify, true), f0);
    // Font 0 is the default font; four fonts at most.
    EXPECT_EQ(x.Styles->Fonts[0], x.DefaultFont);
    std::vector<int> idx;
    for (int i = 0; i < 5; ++i) {
        TFont f;
        f.Size = 20 + i;
        idx.push_back(x.GetFontFromTable(&f));
    }
    // Slot 0 belongs to the default font, so sizes 20, 21 and 22 fill slots 1 to 3; sizes 23 and
    // 24 find the table full and get -1.
    EXPECT_EQ(idx, (std::vector<int>{1, 2, 3, -1, -1}));
    TFont f5;
    f5.Size = 30;
    // A format is still made when its font finds no room, with -1 as its font index.
    EXPECT_EQ(x.Styles->Formats[size_t(x.GetXF(&f5, 0, -1, taLeftJustify, false))].FontIndex, -1);
    struct {
        TColor c;
        int idx;
    } colours[] = {{0x123456, 8}, {clRed, 10}, {clBlue, 12}, {clWhite, 9}, {0x000000, 8}};
    // Two colours may share an index: 0x123456 gets 8, the same as black.
    for (const auto& c : colours) EXPECT_EQ(TQVExportToCustomXLS::GetXLSIndexByColor(c.c), c.idx);
    EXPECT_EQ(TQVExportToCustomXLS::GetXLSIndexByColor(ColorToRGB(clWindow)), 9);
}

TEST_F(XlsTest, NumberFormatCodesStayLocaleIndependent) {
    TQVExportToXLS x;
    // Changes the shared settings, which is why the test runs in the fixture: TearDown restores
    // them.
    FormatSettings().DecimalSeparator = u',';
    FormatSettings().ThousandSeparator = u'.';
    x.DataFormats.DecimalSeparator = u',';
    x.DataFormats.ThousandSeparator = u'.';
    // The codes keep "." for decimals and "," for thousands whatever the settings say, so the
    // swapped separators above must leave no trace in them.
    EXPECT_EQ(x.BuiltInFormat(39), u"(#,##0.00_);(#,##0.00)"_qs);
    EXPECT_EQ(x.BuiltInFormat(10), u"0.00%"_qs);
    // A format that does use the decimal comma of DataFormats is turned into the neutral form.
    EXPECT_EQ(x.ApplyDataFormat(u"1,5"_qs, false), u"1.5"_qs);
    FormatSettings().ShortTimeFormat = u"h:nn AMPM"_qs;
    // The settings write minutes as nn and the half of the day as AMPM; a format code needs mm and
    // AM/PM.
    EXPECT_EQ(x.BuiltInFormat(18), u"h:mm AM/PM"_qs);
    x.DataFormats.CustomDateTimeFormat.clear();
    // With the custom date and time format empty, code 22 falls back to the date format of code
    // 14.
    EXPECT_EQ(x.BuiltInFormat(22), x.BuiltInFormat(14));
    x.DataFormats.CustomDateTimeFormat = u"dd.mm.yyyy hh:nn"_qs;
    // Only nn is replaced; the mm of the month stays as it is.
    EXPECT_EQ(x.BuiltInFormat(22), u"dd.mm.yyyy hh:mm"_qs);
}

// The picture size is the size of the bytes kept and written.
TEST(XlsUnit, PicturesFromBitmapTexts) {
    TQVExportToXLS x;
    x.lstObjects = std::make_unique<std::vector<std::unique_ptr<TXLSObject>>>();
    // The smallest bitmap: a 14-byte file header, a 40-byte info header and one 24-bit pixel,
    // whose 3 bytes are padded to a row of 4, which makes 58 bytes. The pixels start at 14 + 40 =
    // 54, the value put at byte 10.
    QByteArray bmp(14 + 40 + 4, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[2] = char(bmp.size());
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
    bmp[54] = char(0x80), bmp[55] = char(0x9F), bmp[56] = char(0xFF); // bytes cp1252 lacks
    // fromLatin1 gives each byte the character of the same code, so bytes above 0x7F stay distinct
    // on their way through a text.
    EXPECT_TRUE(x.AddPicture(nullptr, ctGraphic, 2, 3, QString::fromLatin1(bmp)));
    // Neither of these calls may add an object: one text holds no bitmap, the other comes with a
    // type other than ctGraphic.
    EXPECT_FALSE(x.AddPicture(nullptr, ctGraphic, 2, 4, u"not a picture"_qs));
    EXPECT_FALSE(x.AddPicture(nullptr, ctString, 2, 4, QString::fromLatin1(bmp)));
    ASSERT_EQ(x.lstObjects->size(), 1u);
    auto* p = static_cast<TXLSPicture*>((*x.lstObjects)[0].get());
    EXPECT_EQ(p->GetPictureType(), 7);
    EXPECT_EQ(p->GetPictureExt(), u".bmp"_qs);
    EXPECT_EQ(p->Size, bmp.size());
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    p->WriteToStream(&out);
    // Size and GetAsString cover the whole 58 bytes, while the 14-byte file header is left out on
    // writing, so the stream and GetPictureSize come to 44.
    EXPECT_EQ(out.buffer(), bmp.mid(14));
    EXPECT_EQ(p->GetPictureSize(), out.buffer().size());
    EXPECT_EQ(p->GetAsString(false), bmp);
}

TEST_F(XlsTest, GraphicCellThatIsNoPictureIsWrittenAsText) {
    RequireModule("xlrd");
    TSampleTable t;
    t.Names = {u"G"_qs};
    t.Types = {ctGraphic};
    t.Rows = {{u"no bitmap"_qs}};
    const QString file = Path(u"g.xls"_qs);
    // Such a text is turned down by AddPicture, and the cell must then arrive as plain text rather
    // than vanish.
    Export(t, file, exvExcel8);
    Compare(u"xlrd"_qs, file,
            QJsonArray{QJsonArray{QJsonObject{{u"t"_qs, u"s"_qs}, {u"v"_qs, u"no bitmap"_qs}}}});
}

TEST(XlsUnit, CellBeyondTheLastColumnIsDroppedWithoutEvent) {
    TQVExportToXLS x;
    int events = 0;
    x.OnGetCellParams = [&](QObject*, TField*, QString&, TFont&, TAlignment&, TColor&, TCellType&) {
        ++events;
    };
    TFont f;
    TQVXCell cell;
    // Columns run from 0 to 255, so 256 is the first one past the sheet.
    cell.Col = 256;
    cell.Text = u"x"_qs;
    cell.Font = &f;
    x.WriteData(cell);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(x.Statistic.TruncatedValues, 1); // the value is lost
    // The last column that fits: the event runs now, and the count of lost values stays at 1.
    cell.Col = 255;
    x.WriteData(cell);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(x.Statistic.TruncatedValues, 1);
}

TEST_F(XlsTest, WorkbookWriter) {
    RequireModule("olefile");
    RequireModule("xlrd");
    const QString file = Path(u"wb.xls"_qs);
    // The existing file shows that a refused version leaves the target alone: SaveToWorkbook has
    // to raise before it replaces anything.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    TQVExportToXLSWorkBook w;
    w.SetFileName(file);
    w.Version = exvExcel4;
    try {
        w.SaveToWorkbook();
        FAIL() << "no exception";
    } catch (const EQVXExcelException& e) {
        EXPECT_EQ(e.Message(), u"Version number for MS Excel workbook must be greater than 5"_qs);
    }
    EXPECT_EQ(ReadAll(file), QByteArray("old"));
    // A user name longer than the record is cut, never overflows it.
    w.UserName = QString(300, u'u');
    w.PageHeader = QStringList{u"Head"_qs};
    // The same writer saves twice to one path, so the second workbook must fully replace the
    // first.
    for (TQVExportXLSVersion v : {exvExcel5, exvExcel8}) {
        w.Version = v;
        w.SaveToWorkbook();
        const char* stream = v == exvExcel5 ? "Book" : "Workbook";
        // The script walks the records and prints the length of record 0x5C, which holds the user
        // name: 112 bytes in both versions, although the name has 300 characters. A length that
        // did not match its body would throw the walk off the record headers.
        const TRunResult r =
            Python(u"import olefile,sys,xlrd,struct\n"
                   "o=olefile.OleFileIO(sys.argv[1]); print(o.listdir())\n"
                   "d=o.openstream(sys.argv[2]).read(); p=0\n"
                   "while p<len(d):\n"
                   "  t,l=struct.unpack('<HH',d[p:p+4])\n"
                   "  if t==0x5C: print(l)\n"
                   "  p+=4+l\n"
                   "b=xlrd.open_workbook(sys.argv[1]); print(b.nsheets, b.sheet_names())\n"_qs,
                   {file, QString::fromLatin1(stream)});
        EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(),
                  QStringLiteral("[['%1']]\n112\n1 ['Sheet1']").arg(QString::fromLatin1(stream)))
            << r.Err.toStdString();
    }
}
