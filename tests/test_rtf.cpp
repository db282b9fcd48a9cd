// RTF writer: documents read back with unrtf and LibreOffice, escaping of
// values, font and colour tables, page setup, pictures and bad input.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2RTF.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// A file that cannot be opened gives an empty array, so a missing document shows up as failed
// content checks in the callers.
QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One export of a sample table to a temporary file. Members are destroyed in reverse order, so
// Table outlives the engine that reads it. Dir deletes the document with the object, so a test
// must keep the run alive until the outside readers are done with File.
struct TRTFRun {
    QTemporaryDir Dir;
    QString File;
    QVXTest::TSampleTable Table; // the engine reads this copy
    std::unique_ptr<TQVExportToRTF> W = std::make_unique<TQVExportToRTF>();
    std::unique_ptr<TQVXVirtualDataEngine> Engine;

    explicit TRTFRun(const QVXTest::TSampleTable& t, const QString& name = "out.rtf") : Table(t) {
        File = Dir.filePath(name);
        Engine = Table.Engine();
        QVXTest::UseTable(*W, Table, Engine.get(), File);
        W->AddTitle = true;
    }
    // A failed export is recorded but does not stop the caller, which still gets whatever bytes
    // the file holds.
    QByteArray Run() {
        W->Execute();
        EXPECT_EQ(W->ExportResult(), erCompleted);
        return ReadAll(File);
    }
};

// Plain text of RTF files by LibreOffice, converted in one call.
QStringList LibreOfficeText(const QStringList& files) {
    // The result has one text per file, in the order given, even when a conversion yields nothing.
    // It is empty only when soffice is missing, which is why callers check its size before they
    // index it.
    QStringList out;
    if (!QVXTest::HaveProgram("soffice")) {
        ADD_FAILURE() << "soffice is missing (package libreoffice-writer-nogui)";
        return out;
    }
    // A profile of its own keeps the conversion apart from a LibreOffice already running for the
    // user, which would otherwise take over the call.
    QTemporaryDir profile, outDir;
    QStringList args = {
        "--headless",   "-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
        "--convert-to", "txt:Text (encoded):UTF8",
        "--outdir",     outDir.path()};
    args += files;
    const auto r = QVXTest::Run("soffice", args, {}, 240000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    for (const QString& f : files) {
        // The output is named after the input without its last extension, plain.rtf giving
        // plain.txt, so files converted in one call need different base names.
        const QString txt = outDir.filePath(QFileInfo(f).completeBaseName() + ".txt");
        QByteArray b = ReadAll(txt);
        EXPECT_FALSE(b.isEmpty()) << "no text from LibreOffice for " << f.toStdString();
        // The UTF-8 export may begin with a byte order mark, which would spoil a check of how the
        // text starts.
        if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
        out << QString::fromUtf8(b);
    }
    return out;
}

QString UnrtfText(const QString& file) {
    if (!QVXTest::HaveProgram("unrtf")) {
        ADD_FAILURE() << "unrtf is missing (package unrtf)";
        return {};
    }
    const auto r = QVXTest::Run("unrtf", {"--text", file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    return QString::fromUtf8(r.Out);
}

// Table rows of a document as unrtf's HTML rendering shows them (its text
// mode prints "?" for every character outside ASCII).
const char* kUnrtfRows = R"PY(
import sys, json, subprocess, html.parser
out = subprocess.run(['unrtf', '--html', sys.argv[1]], capture_output=True).stdout
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        elif tag == 'td': self.cell = []
        elif tag == 'br' and self.cell is not None: self.cell.append('\n')
    def handle_endtag(self, tag):
        if tag == 'td' and self.cell is not None:
            self.rows[-1].append(''.join(self.cell)); self.cell = None
    def handle_data(self, d):
        if self.cell is not None: self.cell.append(d)
p = P(); p.feed(out.decode('latin-1')); p.close()
def fix(s):  # unrtf writes the halves of a surrogate pair as two references
    return s.encode('utf-16', 'surrogatepass').decode('utf-16')
print(json.dumps([[fix(c) for c in r] for r in p.rows]))
)PY";

// The script prints the rows as a JSON array of arrays of strings. Output that does not parse
// gives no rows, so callers assert the row count before looking at cells.
QList<QStringList> UnrtfRows(const QString& file) {
    QList<QStringList> rows;
    if (!QVXTest::HaveProgram("unrtf")) {
        ADD_FAILURE() << "unrtf is missing (package unrtf)";
        return rows;
    }
    const auto r = QVXTest::Python(QString::fromUtf8(kUnrtfRows), {file});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    for (const auto& row : QJsonDocument::fromJson(r.Out).array()) {
        QStringList cells;
        for (const auto& c : row.toArray()) cells << c.toString();
        rows << cells;
    }
    return rows;
}

// The text a reader should show for a value: nothing for a null, True or False for a boolean
// column, and line breaks as a bare line feed, the form the tests also bring LibreOffice's text
// to.
QString Expected(const QVariant& v, TCellType t) {
    if (VarIsNull(v) || !v.isValid()) return {};
    if (t == ctBoolean) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    QString s = VarToStr(v);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Every cell text of the table, in order, in a reader's plain text.
void ExpectCellsInOrder(const QString& text, const QVXTest::TSampleTable& t, const char* reader) {
    // The search resumes behind the previous match, so two equal cells need two occurrences and a
    // swapped pair fails: a 2-character match at 40 makes the next search start at 42. An empty
    // cell matches at once and moves nothing.
    qsizetype pos = 0;
    for (const QString& n : t.Names) {
        const qsizetype k = text.indexOf(n, pos);
        ASSERT_GE(k, 0) << reader << ": title " << n.toStdString();
        pos = k + n.size();
    }
    for (size_t r = 0; r < t.Rows.size(); ++r)
        for (size_t c = 0; c < t.Rows[r].size(); ++c) {
            const QString e = Expected(t.Rows[r][c], t.Types[c]);
            const qsizetype k = text.indexOf(e, pos);
            ASSERT_GE(k, 0) << reader << ": row " << r << " col " << c << " \"" << e.toStdString()
                            << "\"";
            pos = k + e.size();
        }
}

} // namespace

TEST(RTFWriter, ReadersGiveBackEveryCellText) {
    const auto t = QVXTest::HostileSample();
    TRTFRun plain(t, "plain.rtf"), styled(t, "styled.rtf");
    // The styled run adds fonts and colours to the same values; both documents must read back as
    // the same texts.
    styled.W->Options |= soColorsFonts;
    styled.W->Columns[1]->Color = clYellow;
    styled.W->Columns[1]->Font.Style = fsBold | fsItalic;
    for (TRTFRun* run : {&plain, &styled}) {
        // Braces and backslashes are RTF syntax. Unescaped, this line would open a group and end a
        // paragraph instead of appearing as text.
        run->W->Header = QStringList{QStringLiteral("Head {x} \\y \\par")};
        run->Run();
    }
    const QStringList lo = LibreOfficeText({plain.File, styled.File});
    ASSERT_EQ(lo.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QString text = lo[i];
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("Head {x} \\y \\par"))) << text.toStdString();
        ExpectCellsInOrder(text, t, "LibreOffice");
    }
    for (TRTFRun* run : {&plain, &styled}) {
        const QList<QStringList> rows = UnrtfRows(run->File);
        // The title row comes on top of the records, so record r is found at row r + 1.
        ASSERT_EQ(rows.size(), qsizetype(t.Rows.size() + 1));
        EXPECT_EQ(rows[0], t.Names);
        // unrtf drops text after \tab, doubles line breaks and moves a
        // leading \u character in front of its cell; those cells are left to
        // LibreOffice.
        for (size_t r = 0; r < t.Rows.size(); ++r) {
            const QStringList got = rows.value(qsizetype(r + 1));
            ASSERT_EQ(got.size(), qsizetype(t.Rows[r].size())) << "row " << r;
            for (size_t c = 0; c < t.Rows[r].size(); ++c) {
                const QString e = Expected(t.Rows[r][c], t.Types[c]);
                // The last condition skips texts that begin with a character beyond ASCII, since ~
                // is its last printable one.
                if (e.contains(u'\t') || e.contains(u'\n') || (!e.isEmpty() && e[0] > u'~'))
                    continue;
                EXPECT_EQ(got[qsizetype(c)], e) << "row " << r << " col " << c;
            }
        }
    }
    // unrtf's text mode for the ASCII values.
    const QString text = UnrtfText(plain.File);
    for (const char* v : {"back\\slash {brace} }{", "'); DROP TABLE x; --",
                          "<b>&amp; 'x' \"y\"</b><script>alert(1)</script>"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(v))) << v;
}

TEST(RTFWriter, MarkupFragments) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    t.Types = {ctString, ctString, ctString};
    t.Rows = {{QStringLiteral("{x}"), QStringLiteral("y"), QString::fromUtf8("Ω")}};
    struct TCase {
        const char* What;
        std::function<void(TRTFRun&)> Setup;
        std::vector<const char*> Contains;
        // A fragment the document must not hold, or nullptr for no such check.
        const char* Absent;
    } cases[] = {
        {"plain",
         [](TRTFRun&) {},
         {"{\\fonttbl}\r\n{\\colortbl;}\r\n", "{\\{x\\}}\\cell", "{\\u937\\'3f}\\cell",
          "\\cellx3166\r\n", "\\row\r\n"},
         "\\f0"},
        {"alignment",
         [](TRTFRun& r) {
             r.W->Columns[0]->Alignment = taRightJustify;
             r.W->Columns[1]->Alignment = taCenter;
         },
         {"\\li30\\ri30\\qr{\\{x\\}}", "\\li30\\ri30\\qc{y}"},
         nullptr},
        {"fonts and colours",
         [](TRTFRun& r) {
             r.W->Options |= soColorsFonts;
             r.W->Columns[0]->Font.Name = QStringLiteral("Arial");
             // Font names match without regard to case: arial shares entry \f0 with Arial, and
             // Courier New becomes \f1, so three columns need two entries.
             r.W->Columns[1]->Font.Name = QStringLiteral("arial");
             r.W->Columns[2]->Font.Name = QStringLiteral("Courier New");
             r.W->Columns[1]->Color = clRed;
             r.W->Columns[2]->Font.Style = fsBold | fsUnderline;
         },
         {"{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}", "\\red255\\green0\\blue0;",
          "{\\f0\\fs16\\highlight", "{\\f1\\fs16\\b\\ul\\cf2 \\u937\\'3f}"},
         nullptr},
        {"header lines",
         [](TRTFRun& r) {
             // Both lines end in \par, and one empty paragraph parts them from the first table
             // row.
             r.W->Header = QStringList{QStringLiteral("One"), QStringLiteral("Two")};
         },
         {"One \\par\r\nTwo \\par\r\n\\par\r\n\\trowd"},
         nullptr},
        {"margins in centimetres",
         [](TRTFRun& r) {
             r.W->PageSetup.UseDefault = false;
             r.W->PageSetup.Measure = emCentimeters;
             // The expected margins show the measure rounded to whole centimetres, halves to the
             // even number, before it is multiplied by 567 twips: 2.5 gives 2 * 567 = 1134 and 3.5
             // gives 4 * 567 = 2268.
             r.W->PageSetup.LeftMargin = 2.5f;
             r.W->PageSetup.RightMargin = 3.5f;
             r.W->PageSetup.TopMargin = 1;
             r.W->PageSetup.BottomMargin = 0;
             // In landscape the longer side of the page is written as the width.
             r.W->PageSetup.Orientation = emLandscape;
         },
         {"\\margl1134\\margr2268\\margt567\\margb0\r\n\\paperw16840\\paperh11907\r\n"},
         nullptr},
    };
    for (const auto& c : cases) {
        // A fresh run per case keeps the settings of one Setup out of the next.
        TRTFRun run(t);
        c.Setup(run);
        const QByteArray b = run.Run();
        EXPECT_TRUE(b.startsWith("{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n{\\fonttbl")) << c.What;
        EXPECT_TRUE(b.endsWith("\\pard\r\n\\par}")) << c.What;
        for (const char* f : c.Contains)
            EXPECT_TRUE(b.contains(f)) << c.What << ": " << f << "\n" << b.constData();
        if (c.Absent) {
            EXPECT_FALSE(b.contains(c.Absent)) << c.What;
        }
    }
}

TEST(RTFWriter, TwipsPerMeasure) {
    // A twip is a twentieth of a point: 20 to the point, 240 to the pica, 1440 to the inch and
    // about 567 to the centimetre. Halves round to even before the multiplication, so 2.5 points
    // give 2 * 20 = 40.
    const struct {
        TQVXMeasure Measure;
        double Value;
        int Twips;
    } cases[] = {{emPoint, 10, 200}, {emPoint, 2.5, 40},         {emPicas, 1, 240},
                 {emInch, 1, 1440},  {emCentimeters, 2.5, 1134}, {emCentimeters, 3.5, 2268}};
    TQVExportToRTF w;
    for (const auto& c : cases) {
        // GetTwips converts by the measure set on the writer, so it has to be set before the call.
        w.PageSetup.Measure = c.Measure;
        EXPECT_EQ(w.GetTwips(c.Value), c.Twips) << c.Measure << " " << c.Value;
    }
}

namespace {

// A bitmap of 2 by 1 pixels at 24 bits. The file header takes 14 bytes and the info header 40, so
// pixels start at 54; the row's 6 bytes are padded to 8, a multiple of four, which makes 62 in
// all.
QByteArray TinyBmp() {
    QByteArray b("BM");
    // BMP numbers are stored lowest byte first: 62 becomes 3E 00 00 00.
    auto p32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto p16 = [&b](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    p32(62), p32(0), p32(54), p32(40), p32(2), p32(1), p16(1), p16(24);
    p32(0), p32(8), p32(2835), p32(2835), p32(0), p32(0);
    // The length is passed because the data begins with a zero byte, where a plain C string would
    // end.
    b.append(QByteArray("\x00\x00\xff\xff\xff\xff\x00\x00", 8));
    return b;
}

} // namespace

TEST(RTFWriter, PictureCellsStayInsideTheTable) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("PIC"), ftGraphic);
    ds.AddFieldDef(QStringLiteral("AFTER"), ftString, 10);
    ds.Open();
    ds.AppendRecord({1, TinyBmp(), QStringLiteral("behind")});
    // A null picture must still leave its cell in the row, or the text behind it would move one
    // column to the left.
    ds.AppendRecord({2, VarNull(), QStringLiteral("next")});
    QTemporaryDir dir;
    for (const bool metafile : {false, true}) {
        TQVExportToRTF w;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataSet;
        w.SetDataSet(&ds);
        w.AddTitle = true;
        w.RTFOptions.CreateUnlikedPictureType = metafile;
        const QString f = dir.filePath(metafile ? "wmf.rtf" : "pic.rtf");
        w.SetFileName(f);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        const QByteArray b = ReadAll(f);
        // The picture data begins with 28000000, the 40 of the info header in hex, lowest byte
        // first, followed by the width 2. The 14 bytes of the file header are therefore left out.
        EXPECT_TRUE(b.contains(metafile
                                   ? "\\pard\\intbl{{\\*\\shppict{\\pict\\picw2\\pich1\\dibitmap "
                                   : "\\pard\\intbl{\\pict\\picw2\\pich1\\dibitmap \r\n2800000002"))
            << b.constData();
        // Comparing with the flag checks both ways: the metafile copy is there when asked for and
        // absent otherwise.
        EXPECT_EQ(b.contains("\\wmetafile8\\blipupi-96 \r\n0100090000"), metafile);
        const QList<QStringList> rows = UnrtfRows(f);
        ASSERT_EQ(rows.size(), 3);
        // A picture that broke out of its cell would change the number of cells or shift the text
        // expected at index 2.
        EXPECT_EQ(rows[1].size(), 3);
        EXPECT_EQ(rows[1].value(2), QStringLiteral("behind"));
        EXPECT_EQ(rows[2].value(2), QStringLiteral("next"));
    }
}

TEST(RTFWriter, BadInputGivesReadableDocuments) {
    QVXTest::TSampleTable empty;
    empty.Names = {QStringLiteral("A")};
    empty.Types = {ctString};
    QVXTest::TSampleTable noCols;
    // Two records without a single column, so the writer has rows but no cells to put in them.
    noCols.Rows = {{}, {}};
    QVXTest::TSampleTable memo;
    memo.Names = {QStringLiteral("M"), QStringLiteral("N")};
    memo.Types = {ctMEMO, ctString};
    // The text has 4 + 1048568 + 1 = 1048573 characters. Escaping the two braces and the backslash
    // adds three, which makes exactly 1 << 20 in the document.
    const QString big =
        QStringLiteral("{\\b ") + QString((1 << 20) - 8, u'm') + QStringLiteral("}");
    // The nulls put an empty cell behind the long text and another in front of the last value.
    memo.Rows = {{big, VarNull()}, {VarNull(), QStringLiteral("last")}};
    TRTFRun a(empty, "empty.rtf"), b(noCols, "nocols.rtf"), c(memo, "memo.rtf");
    for (TRTFRun* r : {&a, &b, &c}) {
        // The footer follows the table, so a text that ends in Foot shows that the reader got
        // through the whole document.
        r->W->Footer = QStringList{QStringLiteral("Foot")};
        r->Run();
    }
    const QStringList lo = LibreOfficeText({a.File, b.File, c.File});
    ASSERT_EQ(lo.size(), 3);
    for (const QString& s : lo)
        EXPECT_TRUE(s.trimmed().endsWith(QStringLiteral("Foot"))) << s.left(200).toStdString();
    EXPECT_TRUE(lo[2].contains(big));
    EXPECT_TRUE(lo[2].contains(QStringLiteral("last")));
}
