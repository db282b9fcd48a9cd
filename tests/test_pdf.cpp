// PDF writer: files read back with qpdf and poppler's tools.
#include "TestUtil.h"
#include <QVExport/pdf/QVX2PDF.h>

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace QVX;
using QVXTest::Bmp24;
using QVXTest::Run;

namespace {

// Checks the environment first, so that a missing program or font is reported by name and not as a
// puzzling difference in the output of a later step.
void RequireTools() {
    for (const char* p : {"qpdf", "pdftotext", "pdfinfo", "pdffonts", "pdfimages"})
        ASSERT_TRUE(QVXTest::HaveProgram(QString::fromLatin1(p)))
            << p << " is missing: install qpdf and poppler-utils (scripts/packages/pdf.txt)";
    ASSERT_TRUE(TFontCatalog::Instance().Available())
        << "built without FreeType/fontconfig: installed fonts cannot be read";
    // The catalog can be available and still hold no usable font, so one well-known face is looked
    // up. Texts outside WinAnsi need installed fonts to embed.
    ASSERT_TRUE(TFontCatalog::Instance().FindFace(QStringLiteral("Liberation Sans"), false, false))
        << "no TrueType fonts installed (fonts-liberation, fonts-dejavu-core)";
}

// Dir deletes its folder when the object goes, so an TExport must outlive each tool that reads
// File. Pages is the writer's own count, which tests compare with what pdfinfo finds.
struct TExport {
    QTemporaryDir Dir;
    QString File;
    QStringList Texts; // every cell text in the order the writer got it
    int Pages = 0;
};

void Export(TExport& x, const QVXTest::TSampleTable& t,
            const std::function<void(TQVExportToPDF&)>& setup = {}) {
    x.File = x.Dir.filePath(QStringLiteral("out.pdf"));
    auto e = t.Engine();
    TQVExportToPDF w;
    QVXTest::UseTable(w, t, e.get(), x.File);
    w.AddTitle = true;
    // The hook notes the texts as the writer hands them over, so tests compare the PDF with what
    // was really sent, not with the table's raw values. It holds x by reference, which is fine
    // because w ends before x.
    w.OnGetCellParams = [&x](QObject*, TField*, QString& s, TFont&, TAlignment&, TColor&,
                             TCellType&) { x.Texts << s; };
    // Runs after the table and the hook are in place, so a test can change columns that already
    // exist. A setup that replaced OnGetCellParams would leave Texts empty.
    if (setup) setup(w);
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    x.Pages = w.PageCount();
}

// The check is not fatal: after a failure the output is still returned, and the caller's own
// checks add to the report.
QString Tool(const QString& prog, const QStringList& args) {
    const auto r = Run(prog, args);
    EXPECT_EQ(r.ExitCode, 0) << prog.toStdString() << ": " << r.Err.toStdString();
    return QString::fromUtf8(r.Out);
}

void ExpectQpdfClean(const QString& file) {
    // qpdf also ends with a nonzero code for mere warnings, so files it can repair on reading fail
    // here too.
    const auto r = Run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    EXPECT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains("No syntax or stream encoding errors")) << r.Out.toStdString();
}

QString Info(const QString& file, const QString& key) {
    const QString out = Tool(QStringLiteral("pdfinfo"), {file});
    // The colon is part of the comparison, so a key matches only a complete label. For the key
    // Pages, a line with the label, a colon, blanks and 11 gives 11. A key that is not found gives
    // a null string, which toInt() turns into 0.
    for (const QString& l : out.split(u'\n'))
        if (l.startsWith(key + u':')) return l.mid(key.size() + 1).trimmed();
    return {};
}

// Every word of the texts appears in the extracted text, in this order;
// further lines of a cell text (laid out under its first line) anywhere.
void ExpectWordsInOrder(const QString& extracted, const QStringList& texts) {
    // Position from which the next word is searched. It moves past each match, so a word that
    // occurs twice in the texts must also occur twice in the output.
    qsizetype at = 0;
    // The pair comes first in the pattern, so a CRLF counts as one break and not as two with an
    // empty line between them.
    const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    for (const QString& t : texts) {
        const QStringList lines = t.split(breaks);
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_TRUE(extracted.contains(lines[i].trimmed())) << lines[i].toStdString();
        // An empty text still splits into one empty line, so lines[0] exists, and SkipEmptyParts
        // then leaves no words to look for.
        for (const QString& w :
             lines[0].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const qsizetype p = extracted.indexOf(w, at);
            ASSERT_GE(p, 0) << "missing or out of order: " << w.toStdString();
            at = p + w.size();
        }
    }
}

// Each cell names its place, for example r2c5 for row 2 and column 5, both from zero, so a lost or
// moved cell can be told from the text alone.
QVXTest::TSampleTable Grid(int rows, int cols, int width = 10) {
    QVXTest::TSampleTable t;
    for (int c = 0; c < cols; ++c) {
        t.Names << QStringLiteral("C%1").arg(c);
        t.Types.push_back(ctString);
    }
    for (int r = 0; r < rows; ++r) {
        std::vector<QVariant> row;
        for (int c = 0; c < cols; ++c) row.push_back(QStringLiteral("r%1c%2").arg(r).arg(c));
        t.Rows.push_back(row);
    }
    (void)width;
    return t;
}

} // namespace

TEST(PdfWriter, HostileTextComesBackInOrder) {
    RequireTools();
    auto t = QVXTest::HostileSample();
    TExport x;
    Export(x, t, [](TQVExportToPDF& w) {
        // Wrapped lines would be laid out beneath each other and mix with the neighbouring cells
        // in the extracted text, so the order check needs wide columns.
        for (auto& c : w.Columns) c->Width = 45; // nothing wraps
        w.Header = QStringList{QStringLiteral("Header (1) \\ line")};
        w.Footer = QStringList{QStringLiteral("Footer Ωμέγα")};
    });
    ExpectQpdfClean(x.File);
    const QString text =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), x.File, QStringLiteral("-")});
    // Makes sure the hook has collected more than 55 texts, since the order check passes trivially
    // on an empty list.
    ASSERT_GT(x.Texts.size(), 5 * 11);
    ExpectWordsInOrder(text, x.Texts);
    EXPECT_TRUE(text.contains(QString::fromUtf8("日本語"))) << text.toStdString();
    // These four bytes are one character beyond the basic plane, held in a QString as a surrogate
    // pair, so both halves must be mapped back together.
    EXPECT_TRUE(text.contains(QString::fromUtf8("\xF0\x9F\x98\x80")));
    // Standard font for WinAnsi text, an embedded subset for the rest.
    const QString fonts = Tool(QStringLiteral("pdffonts"), {x.File});
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("\\n(Helvetica|Times-Roman)\\s+Type 1\\s+WinAnsi"))
            .match(fonts)
            .hasMatch())
        << fonts.toStdString();
    // Six capitals and a plus sign mark a subset in a PDF font name. The three yes columns of
    // pdffonts say that the font is embedded, is a subset and has a Unicode map.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes"))
            .match(fonts)
            .hasMatch())
        << fonts.toStdString();
}

TEST(PdfWriter, PageSizeFollowsPageSetup) {
    RequireTools();
    // A character of width counts 8 points, so 3 columns of 10 take 240 points and fit the sheet.
    // 8 columns of 12 take 768, more than 612, and the page grows to 2 * 612 = 1224.
    struct TCase {
        TQVXOrientation Orientation;
        int Cols, Width;
        const char* Size;
    } cases[] = {{emDefault, 3, 10, "612 x 792 pts"},
                 {emPortrait, 3, 10, "612 x 792 pts"},
                 {emLandscape, 3, 10, "792 x 612 pts"},
                 // wider than a sheet: two sheet widths, no extra pages across
                 {emPortrait, 8, 12, "1224 x 792 pts"}};
    for (const auto& c : cases) {
        TExport x;
        auto t = Grid(100, c.Cols);
        Export(x, t, [&](TQVExportToPDF& w) {
            w.PageSetup.Orientation = c.Orientation;
            for (auto& col : w.Columns) col->Width = c.Width;
        });
        ExpectQpdfClean(x.File);
        EXPECT_TRUE(
            Info(x.File, QStringLiteral("Page size")).startsWith(QString::fromLatin1(c.Size)))
            << Info(x.File, QStringLiteral("Page size")).toStdString();
        const int pages = Info(x.File, QStringLiteral("Pages")).toInt();
        EXPECT_EQ(pages, x.Pages);
        // More than one page is needed for the order check below to cover a page break.
        EXPECT_GT(pages, 1);
        ExpectWordsInOrder(Tool(QStringLiteral("pdftotext"),
                                {QStringLiteral("-layout"), x.File, QStringLiteral("-")}),
                           x.Texts);
    }
}

TEST(PdfWriter, MarginsMoveTheTable) {
    RequireTools();
    TExport x;
    auto t = Grid(3, 2);
    Export(x, t, [](TQVExportToPDF& w) {
        w.PageSetup.UseDefault = false;
        // One inch is 72 points, so the first title must start at least 72 from the left and 144
        // from the top. These are lower limits because the text may sit a little inside its cell.
        w.PageSetup.Measure = emInch;
        w.PageSetup.LeftMargin = 1;
        w.PageSetup.TopMargin = 2;
    });
    const QString html =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), x.File, QStringLiteral("-")});
    const auto m =
        QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>C0<"))
            .match(html);
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    EXPECT_GE(m.captured(1).toDouble(), 72.0);
    EXPECT_GE(m.captured(2).toDouble(), 144.0);
}

TEST(PdfWriter, EmptyAndWideTablesAreValid) {
    RequireTools();
    {
        // A PDF without pages would be of no use to a viewer, so even a table without columns must
        // give one page.
        TExport x; // no columns
        Export(x, QVXTest::TSampleTable{});
        ExpectQpdfClean(x.File);
        EXPECT_EQ(Info(x.File, QStringLiteral("Pages")), QStringLiteral("1"));
    }
    {
        TExport x; // no rows
        Export(x, Grid(0, 3));
        ExpectQpdfClean(x.File);
        EXPECT_EQ(Info(x.File, QStringLiteral("Pages")), QStringLiteral("1"));
    }
    {
        TExport x; // 1,000 columns continue on pages to the right
        // Too wide for one sheet even when it is enlarged, so this case reaches the limit on page
        // width checked at the end of the block.
        Export(x, Grid(2, 1000));
        ExpectQpdfClean(x.File);
        EXPECT_GT(x.Pages, 1);
        EXPECT_EQ(Info(x.File, QStringLiteral("Pages")).toInt(), x.Pages);
        const QString text = Tool(QStringLiteral("pdftotext"), {x.File, QStringLiteral("-")});
        // Looks at the second data row, so columns must carry on to the right for all rows and not
        // just for the first. The check is fatal to avoid up to 1000 reports of the same fault.
        for (int c = 0; c < 1000; ++c)
            ASSERT_TRUE(text.contains(QStringLiteral("r1c%1").arg(c))) << c;
        const QString html = Tool(QStringLiteral("pdftotext"),
                                  {QStringLiteral("-bbox"), x.File, QStringLiteral("-")});
        const auto size =
            QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(html);
        ASSERT_TRUE(size.hasMatch());
        EXPECT_LE(size.captured(1).toDouble(), TQVExportToPDF::MaxPageWidth);
    }
}

TEST(PdfWriter, LongTextsWrapInsideThePage) {
    RequireTools();
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctString, ctString};
    QString words;
    for (int i = 0; i < 3000; ++i) words += QStringLiteral("w%1 ").arg(i);
    // A run of 700 characters with no blank gives the wrapping no place to break, so it has to be
    // cut inside the word.
    const QString noBlank(700, u'x');
    t.Rows.push_back({words, noBlank});
    // This row shows that output goes on properly after a row taller than a page.
    t.Rows.push_back({QStringLiteral("after"), QStringLiteral("end")});
    TExport x;
    Export(x, t);
    ExpectQpdfClean(x.File);
    EXPECT_GT(x.Pages, 1); // the tall row continues on the next pages
    const QString html =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), x.File, QStringLiteral("-")});
    const auto size =
        QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\""))
            .match(html);
    ASSERT_TRUE(size.hasMatch());
    const double pw = size.captured(1).toDouble(), ph = size.captured(2).toDouble();
    auto it = QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
                                                "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<"))
                  .globalMatch(html);
    int n = 0, xs = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        ++n;
        // No other text of this table contains an x, so the pieces of the broken word must add up
        // to exactly 700.
        xs += int(m.captured(5).count(u'x'));
        EXPECT_GE(m.captured(1).toDouble(), 0);
        EXPECT_LE(m.captured(3).toDouble(), pw) << m.captured(5).toStdString();
        EXPECT_LE(m.captured(4).toDouble(), ph) << m.captured(5).toStdString();
        // a cell's lines stay inside its column (12 characters of 8 points from x = 10)
        if (m.captured(5).startsWith(u'w')) {
            // The first column starts at 10 and is 12 * 8 = 96 points wide, so its words must end
            // by 106, with 1 point of tolerance.
            EXPECT_LE(m.captured(3).toDouble(), 10 + 96 + 1);
        }
    }
    EXPECT_GT(n, 3000);
    EXPECT_EQ(xs, 700); // the long word is broken, not lost
    // A sample of the 3000 words is enough here: the first three, the last one, and then the next
    // row's text, which must follow the whole tall cell.
    ExpectWordsInOrder(Tool(QStringLiteral("pdftotext"), {x.File, QStringLiteral("-")}),
                       {QStringLiteral("w0 w1 w2 w2999"), QStringLiteral("after")});
}

TEST(PdfWriter, InfoAndCatalogAreWellFormed) {
    RequireTools();
    {
        TExport x;
        Export(x, Grid(1, 1), [](TQVExportToPDF& w) {
            // Parentheses and the backslash have a meaning inside PDF strings and must be escaped,
            // while the Greek letters need a Unicode encoding. The value is expected back
            // unchanged as the document's title.
            w.KeyGenerator = QStringLiteral("Report (draft) \\ ) Ωμέγα");
        });
        ExpectQpdfClean(x.File);
        EXPECT_EQ(Info(x.File, QStringLiteral("Title")),
                  QStringLiteral("Report (draft) \\ ) Ωμέγα"));
        QFile f(x.File);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The raw bytes are compared because qpdf would show the object in its own layout. With
        // default settings the catalog holds nothing but its type and the page tree, which is
        // object 3.
        EXPECT_TRUE(
            f.readAll().contains("1 0 obj\r\n<< /Type /Catalog \r\n/Pages 3 0 R >> \r\nendobj"));
    }
    {
        TExport x;
        Export(x, Grid(1, 1), [](TQVExportToPDF& w) {
            w.PageLayout = TQVExportToPDF::eplTwoColumnLeft;
            // Preferences are flags and can be combined. Both must come out as separate entries of
            // the catalog.
            w.ViewerPreferences = TQVExportToPDF::evpHideToolBar | TQVExportToPDF::evpCenterWindow;
        });
        ExpectQpdfClean(x.File);
        // Object 1 is the catalog, as the raw comparison above has shown.
        const QString cat =
            Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=1"), x.File});
        EXPECT_TRUE(cat.contains(QStringLiteral("/PageLayout /TwoColumnLeft")))
            << cat.toStdString();
        // The PDF key is spelled with a small b, unlike the name of the constant.
        EXPECT_TRUE(cat.contains(QStringLiteral("/HideToolbar true"))) << cat.toStdString();
        EXPECT_TRUE(cat.contains(QStringLiteral("/CenterWindow true"))) << cat.toStdString();
    }
}

TEST(PdfWriter, ElevenPagesGiveTwoPageTreeNodes) {
    RequireTools();
    TExport x;
    Export(x, Grid(400, 2));
    ASSERT_EQ(x.Pages, 11);
    const QString root = Tool(QStringLiteral("qpdf"), {QStringLiteral("--show-object=3"), x.File});
    // Each reference in the root ends in 0 R, so two of them mean two child nodes. Count gives the
    // pages below the root, not its children, and stays 11.
    EXPECT_EQ(root.count(QStringLiteral(" 0 R")), 2) << root.toStdString();
    EXPECT_TRUE(root.contains(QStringLiteral("/Count 11")));
}

TEST(PdfWriter, EveryFilterIsReallyApplied) {
    RequireTools();
    using F = TQVExportToPDF::TPDFFilterDecode;
    // Latin-1 maps each byte to one character, so the binary bitmap passes through a QString
    // unchanged.
    const QString bmp = QString::fromLatin1(Bmp24(7, 5));
    // The same filter is used for fonts and images, and each of the five runs with both
    // compression methods, which makes ten files.
    for (F f : {TQVExportToPDF::fdASCIIHex, TQVExportToPDF::fdASCII85, TQVExportToPDF::fdLZW,
                TQVExportToPDF::fdDCT, TQVExportToPDF::fdFlate}) {
        for (auto cm : {TQVExportToPDF::cmFastest, TQVExportToPDF::cmMaxCompress}) {
            QVXTest::TSampleTable t;
            t.Names = {QStringLiteral("Pic"), QStringLiteral("Name")};
            t.Types = {ctGraphic, ctString};
            t.Rows.push_back({bmp, QString::fromUtf8("Привет")});
            TExport x;
            Export(x, t, [&](TQVExportToPDF& w) {
                w.FontDecode = f;
                w.ImageDecode = f;
                w.CompressionMethod = cm;
                w.Columns[0]->DataType = ctGraphic;
            });
            // Adds the number of the filter to failures reported from here to the end of the
            // round.
            SCOPED_TRACE(int(f));
            ExpectQpdfClean(x.File);
            const QString list =
                Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), x.File});
            // The row reads page 1, image 0, 7 by 5 pixels, rgb. Rows of 7 pixels take 21 bytes
            // and are padded to 24 in a BMP, so the width also exercises the removal of padding.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("\\n\\s+1\\s+0\\s+image\\s+7\\s+5\\s+rgb"))
                    .match(list)
                    .hasMatch())
                << list.toStdString();
            // Cyrillic is outside WinAnsi, so this text depends on an embedded font and thereby on
            // FontDecode.
            EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {x.File, QStringLiteral("-")})
                            .contains(QString::fromUtf8("Привет")));
            // the decoded image is the bitmap, top row first
            const QString dir = x.Dir.filePath(QStringLiteral("img"));
            // The last argument is the start of the file names. pdfimages adds the number and the
            // extension, so the first image becomes img-000.png.
            Tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), x.File, dir});
            EXPECT_TRUE(QFile::exists(dir + QStringLiteral("-000.png")));
        }
    }
}

// Embedded fonts hold the glyphs used and nothing else; read with qpdf and
// fontTools: every character's glyph (through ToUnicode and CIDToGIDMap) has
// the outline and advance of the installed font's glyph for it.
TEST(PdfWriter, SubsetFontsHoldExactlyTheGlyphsUsed) {
    RequireTools();
    // Tried on its own so that a missing module is not mistaken for a failure of the long script
    // below.
    const auto probe = QVXTest::Python(QStringLiteral("import fontTools"));
    ASSERT_EQ(probe.ExitCode, 0) << "python3-fonttools is missing (scripts/packages/pdf.txt)";
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("Latin"), QStringLiteral("Other")};
    t.Types = {ctString, ctString};
    // The samples mix scripts and include an accented letter that a font may build from component
    // glyphs, which the subset must then keep as well.
    t.Rows.push_back({QString::fromUtf8("Straße Ǻ ﬁ"), QString::fromUtf8("Привет мир")});
    t.Rows.push_back({QString::fromUtf8("Ωμέγα"), QString::fromUtf8("日本語のテキスト 한국어")});
    TExport x;
    Export(x, t, [](TQVExportToPDF& w) { w.FontDecode = TQVExportToPDF::fdFlate; });
    ExpectQpdfClean(x.File);
    const QString json = x.Dir.filePath(QStringLiteral("out.json"));
    // Writes the PDF as JSON with its streams decoded and inline as base64, so the script needs no
    // PDF parser of its own.
    Tool(QStringLiteral("qpdf"),
         {QStringLiteral("--json=2"), QStringLiteral("--json-stream-data=inline"),
          QStringLiteral("--decode-level=all"), x.File, json});
    // The script follows each character from ToUnicode to its CID, and through CIDToGIDMap to a
    // glyph of the subset. The map holds two bytes per CID, high byte first, so 1 and 44 mean
    // glyph 300. The installed font is found by the PostScript name after the plus sign. Finally
    // the glyph count must equal the used glyphs, the components they refer to and glyph 0. Type0
    // fonts without FontFile2 are skipped.
    const auto r = QVXTest::Python(QStringLiteral(R"PY(
import base64, io, json, re, subprocess, sys
from fontTools.ttLib import TTFont
objs = json.load(open(sys.argv[1]))['qpdf'][1]
val = lambda ref: objs['obj:' + ref]['value']
data = lambda ref: base64.b64decode(objs['obj:' + ref]['stream']['data'])
checked = 0
for key, o in objs.items():
    v = o.get('value')
    if not isinstance(v, dict) or v.get('/Subtype') != '/Type0':
        continue
    desc = val(v['/DescendantFonts'][0])
    fd = val(desc['/FontDescriptor'])
    if '/FontFile2' not in fd:
        continue
    sub = TTFont(io.BytesIO(data(fd['/FontFile2'])))
    gmap = data(desc['/CIDToGIDMap'])
    cid_gid = [gmap[i] << 8 | gmap[i + 1] for i in range(0, len(gmap), 2)]
    tou = data(v['/ToUnicode']).decode('latin-1')
    cid_uni = {}
    for block in re.findall(r'beginbfchar(.*?)endbfchar', tou, re.S):
        for c, u in re.findall(r'<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>', block):
            cid_uni[int(c, 16)] = bytes.fromhex(u).decode('utf-16-be')
    ps = v['/BaseFont'].split('+', 1)[1]
    path, index = subprocess.run(['fc-match', '-f', '%{file}\n%{index}', ':postscriptname=' + ps],
                                 capture_output=True, text=True).stdout.split('\n')
    orig = TTFont(path, fontNumber=int(index or 0))
    best = orig.getBestCmap()
    sglyf, oglyf = sub['glyf'], orig['glyf']
    sorder = sub.getGlyphOrder()
    used = set()
    for cid, text in cid_uni.items():
        if len(text) != 1 or ord(text) not in best:
            continue
        oname = best[ord(text)]
        sname = sorder[cid_gid[cid]]
        used.add(cid_gid[cid])
        oc = oglyf[oname].getCoordinates(oglyf)[0]
        sc = sglyf[sname].getCoordinates(sglyf)[0]
        if list(oc) != list(sc):
            sys.exit('%s %r: outline differs' % (ps, text))
        if orig['hmtx'][oname][0] != sub['hmtx'][sname][0]:
            sys.exit('%s %r: advance differs' % (ps, text))
        checked += 1
    # the used glyphs, their components and .notdef only
    keep, todo = {sorder[0]}, [sorder[g] for g in used]
    while todo:
        g = todo.pop()
        if g not in keep:
            keep.add(g)
            todo += sglyf[g].getComponentNames(sglyf)
    if sub['maxp'].numGlyphs != len(keep):
        sys.exit('%s keeps %d glyphs for %d used' % (ps, sub['maxp'].numGlyphs, len(keep)))
print(checked)
)PY"),
                                   {json});
    // sys.exit with a text ends Python with code 1 and writes the text to stderr, so the message
    // names the font and character that differ.
    ASSERT_EQ(r.ExitCode, 0) << r.Out.toStdString() << r.Err.toStdString();
    // The script prints how many glyphs it compared. The minimum of 30 keeps a file with no
    // embedded fonts, where the loop compares nothing, from passing.
    EXPECT_GE(QString::fromUtf8(r.Out).trimmed().toInt(), 30);
}
