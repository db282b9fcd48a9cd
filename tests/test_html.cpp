// HTML writer: pages read back with html5lib, escaping of every value,
// template handling, markup of fonts and colours, pictures and bad input.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2HTML.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Tables, cell texts and element names of a page as html5lib parses it.
const char* kParse = R"PY(
import sys, json
try:
    import html5lib
except ImportError:
    print("MISSING python3-html5lib"); sys.exit(3)
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), treebuilder='etree',
                     namespaceHTMLElements=False)
def text(e): return ''.join(e.itertext())
tables = []
for t in doc.iter('table'):
    rows = []
    for tr in t.iter('tr'):
        rows.append([{'tag': c.tag, 'text': text(c), 'attrs': dict(c.attrib)}
                     for c in tr if c.tag in ('td', 'th')])
    tables.append(rows)
imgs = [dict(i.attrib) for i in doc.iter('img')]
tags = sorted(set(e.tag for e in doc.iter() if isinstance(e.tag, str)))
print(json.dumps({'tables': tables, 'tags': tags, 'imgs': imgs,
                  'p': [text(p) for p in doc.iter('p')],
                  'h1': [text(h) for h in doc.iter('h1')],
                  'title': [text(x) for x in doc.iter('title')]}))
)PY";

// Runs kParse over the file and returns its JSON. The checks are non-fatal because ASSERT_ macros
// cannot be used in a function that returns a value; after a failed parse the object is empty, so
// callers assert the number of tables or images before they index into them.
QJsonObject ParseHTML(const QString& file) {
    const auto r = QVXTest::Python(QString::fromUtf8(kParse), {file});
    if (r.ExitCode == 3) ADD_FAILURE() << "html5lib is not installed (package python3-html5lib)";
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    return QJsonDocument::fromJson(r.Out).object();
}

// A file that cannot be opened gives an empty array, the same as an empty file, so a comparison
// with expected bytes fails instead of crashing.
QByteArray ReadAll(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An HTML parser turns CR LF and a lone CR into LF, so expected texts get the same treatment. The
// pair has to be replaced first: "a\r\nb" becomes "a\nb", while the other order would give two
// line feeds.
QString Normalised(QString s) {
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\r', u'\n');
    return s;
}

// The text a cell of the sample shows.
QString Expected(const QVariant& v, TCellType t) {
    // Tested before the type, so that a null boolean is expected as an empty cell and not as
    // False.
    if (VarIsNull(v) || !v.isValid()) return {};
    if (t == ctBoolean) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return Normalised(VarToStr(v));
}

// One export of a sample table into a temporary directory of its own. Tests change W between
// construction and Run(). The member order matters: members are destroyed in reverse, so Engine
// goes before the Table it reads, and Dir, which removes the files, goes last.
struct THTMLRun {
    QTemporaryDir Dir;
    QString File;
    QVXTest::TSampleTable Table; // the engine reads this copy
    std::unique_ptr<TQVExportToHTML> W = std::make_unique<TQVExportToHTML>();
    std::unique_ptr<TQVXVirtualDataEngine> Engine;

    // The engine is made from the member Table and not from the parameter, because callers pass
    // temporaries such as Small() that are gone once the constructor has returned.
    explicit THTMLRun(const QVXTest::TSampleTable& t, const QString& name = "out.htm") : Table(t) {
        File = Dir.filePath(name);
        Engine = Table.Engine();
        QVXTest::UseTable(*W, t, Engine.get(), File);
    }
    // Executes the export and returns the bytes of the output file. Each call exports again, and
    // so does each call of Text(), so tests keep the result in a variable when they need it more
    // than once.
    QByteArray Run() {
        W->Execute();
        EXPECT_EQ(W->ExportResult(), erCompleted);
        return ReadAll(File);
    }
    QString Text() { return QString::fromUtf8(Run()); }
};

// The empty string in the second row is there for the empty cell case of MarkupFragments; the
// other cases look at row one or at the titles.
QVXTest::TSampleTable Small() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctInteger, ctString};
    t.Rows = {{1, QStringLiteral("x")}, {2, QStringLiteral("")}};
    return t;
}

// A 2 x 1 pixel 24-bit bitmap file.
QByteArray TinyBmp(uchar red) {
    // The file is a 14-byte file header, a 40-byte info header and one row of pixels. Two pixels
    // of 3 bytes are 6 bytes, padded to 8 because BMP rows end on a multiple of four, so the whole
    // is 62 bytes and the pixels start at offset 54.
    QByteArray b("BM");
    // BMP numbers are little-endian, so the low byte goes first: 62 is appended as 3E 00 00 00.
    auto p32 = [&b](quint32 v) {
        for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto p16 = [&b](quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    p32(14 + 40 + 8);
    p32(0);
    p32(54);
    p32(40);
    p32(2);
    p32(1);
    p16(1);
    p16(24);
    p32(0);
    p32(8);
    p32(2835);
    p32(2835);
    p32(0);
    p32(0);
    // The red value is the one thing that differs between two of these bitmaps, which lets a test
    // tell from the bytes which record a picture came from.
    b.append(char(0)).append(char(0)).append(char(red)); // blue green red
    b.append(char(255)).append(char(255)).append(char(255));
    // The two padding bytes of the pixel row; without them the data would be shorter than the
    // sizes given in the headers.
    b.append(char(0)).append(char(0));
    return b;
}

} // namespace

// 1 MB of text with markup characters at both ends.
QString BigMemo() {
    // The markup at the ends takes 4 + 4 characters, which is why 8 are subtracted: the text is
    // exactly 1,048,576 characters long. A cut at the end or a missed escape at either end shows
    // in the comparison.
    return QStringLiteral("<b>&") + QString((1 << 20) - 8, u'm') + QStringLiteral("</b>");
}

struct THTMLCase {
    TCharacterSet Charset;
    bool ColorsFonts;
    bool HeaderFooterWithHTML;
};

class HTMLRoundTrip : public ::testing::TestWithParam<THTMLCase> {};

// The expected texts do not depend on the parameter: a value has to come back the same from an
// ANSI page as from a UTF-8 one, with or without font markup.
TEST_P(HTMLRoundTrip, EveryValueComesBackAsTextAndNothingIsInjected) {
    const THTMLCase c = GetParam();
    const auto t = QVXTest::HostileSample();
    THTMLRun run(t);
    run.W->CharacterSet = c.Charset;
    run.W->HeaderFooterWithHTML = c.HeaderFooterWithHTML;
    if (c.ColorsFonts) run.W->Options |= soColorsFonts;
    run.Run();
    const QJsonObject page = ParseHTML(run.File);
    const QJsonArray tables = page["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    const QJsonArray rows = tables[0].toArray();
    // One row more than the records, for the titles. This is fatal because the loops below index
    // the rows.
    ASSERT_EQ(rows.size(), qsizetype(t.Rows.size() + 1));
    const QJsonArray titles = rows[0].toArray();
    ASSERT_EQ(titles.size(), t.Names.size());
    for (int k = 0; k < t.Names.size(); ++k) {
        EXPECT_EQ(titles[k].toObject()["tag"].toString(), QStringLiteral("th"));
        EXPECT_EQ(titles[k].toObject()["text"].toString(), t.Names[k]);
    }
    for (size_t r = 0; r < t.Rows.size(); ++r) {
        const QJsonArray cells = rows[qsizetype(r + 1)].toArray();
        ASSERT_EQ(cells.size(), t.Names.size()) << "row " << r;
        for (int k = 0; k < t.Names.size(); ++k) {
            QString got = cells[k].toObject()["text"].toString();
            // The no-break space is dropped from every cell before comparing, so a sample value
            // that contains U+00A0 itself could not match here.
            got.replace(QChar(0xA0), QString()); // "&nbsp" of an empty cell
            EXPECT_EQ(got, Expected(t.Rows[r][size_t(k)], t.Types[size_t(k)]))
                << "row " << r << " col " << k;
        }
    }
    // The parser adds html, head, body and tbody by itself, and font comes with soColorsFonts. Any
    // other element must stem from a value that was not escaped. As br is missing from the list, a
    // line break in the sample may not turn into one either.
    const QStringList allowed = {"body",  "font", "head", "html",  "meta",  "table",
                                 "tbody", "td",   "th",   "thead", "title", "tr"};
    for (const auto& tag : page["tags"].toArray())
        EXPECT_TRUE(allowed.contains(tag.toString()))
            << "injected <" << tag.toString().toStdString() << ">";
}

INSTANTIATE_TEST_SUITE_P(Charsets, HTMLRoundTrip,
                         ::testing::Values(THTMLCase{csUnicode, false, false},
                                           THTMLCase{csUTF8, true, false},
                                           THTMLCase{csANSI_WINDOWS, false, false},
                                           THTMLCase{csANSI_WINDOWS, true, true},
                                           THTMLCase{csUTF8, false, true}));

// LibreOffice's HTML import (an HTML 4 reader, as are the HTML engines of
// mail programs) shows every text as written: apostrophes are &#39;, since
// such readers print &apos; literally.
TEST(HTMLWriter, LibreOfficeShowsEveryText) {
    // A missing LibreOffice fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    ASSERT_TRUE(QVXTest::HaveProgram("soffice"))
        << "LibreOffice missing (libreoffice-writer-nogui)";
    const auto t = QVXTest::HostileSample();
    THTMLRun run(t);
    run.W->CharacterSet = csUTF8;
    // This expectation also performs the export; without it there would be no file for LibreOffice
    // to convert below.
    EXPECT_FALSE(run.Run().contains("&apos;"));
    // A fresh profile keeps the conversion apart from the user's settings and from a LibreOffice
    // that is already running, which could otherwise take over the call.
    QTemporaryDir profile, out;
    const auto r = QVXTest::Run("soffice", {"-env:UserInstallation=file://" + profile.path(),
                                            "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                            "--outdir", out.path(), run.File});
    // LibreOffice names its result after the input, so out.htm becomes out.txt. The exit code is
    // not looked at; a failed conversion shows as a missing file, with the program's error output
    // in the message.
    QFile f(out.filePath("out.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << r.Err.constData();
    const QString text = QString::fromUtf8(f.readAll());
    // Texts with tabs or line breaks are laid out by LibreOffice's text export.
    for (const auto& row : t.Rows)
        for (size_t c = 0; c < row.size(); ++c) {
            // Trimmed because HTML layout drops blanks at the ends of a cell, so they cannot be
            // expected in the converted text.
            const QString want = row[c].toString().trimmed();
            if (t.Types[c] != ctString || want.isEmpty() || want.contains(u'\n') ||
                want.contains(u'\t'))
                continue;
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << " in\n" << text.toStdString();
        }
}

// With the option off, the header and footer lines arrive as two paragraphs that show their tags
// as text. With it on, they become real h1 elements and no paragraph is written around them.
TEST(HTMLWriter, OnlyHeaderAndFooterLinesAreBareWithHeaderFooterWithHTML) {
    const auto t = QVXTest::HostileSample();
    for (const bool bare : {false, true}) {
        THTMLRun run(t);
        run.W->CharacterSet = csUTF8;
        run.W->HeaderFooterWithHTML = bare;
        run.W->Header = QStringList{QStringLiteral("<h1>Top & more</h1>")};
        run.W->Footer = QStringList{QStringLiteral("<h1>End</h1>")};
        run.Run();
        const QJsonObject page = ParseHTML(run.File);
        const QJsonArray h1 = page["h1"].toArray();
        const QJsonArray p = page["p"].toArray();
        if (bare) {
            ASSERT_EQ(h1.size(), 2);
            EXPECT_EQ(h1[0].toString(), QStringLiteral("Top & more"));
            EXPECT_EQ(p.size(), 0);
        } else {
            EXPECT_EQ(h1.size(), 0);
            ASSERT_EQ(p.size(), 2);
            EXPECT_EQ(p[0].toString(), QStringLiteral("<h1>Top & more</h1>"));
        }
        // Checked in both modes: the option frees the header and footer lines from escaping, but
        // cell values must stay escaped.
        EXPECT_FALSE(page["tags"].toArray().contains(QStringLiteral("script")));
        EXPECT_FALSE(page["tags"].toArray().contains(QStringLiteral("b")));
    }
}

TEST(HTMLWriter, GeneratedTemplateIsUtf8WithBomAndIsDroppedAfterTheRun) {
    THTMLRun run(Small());
    run.W->CharacterSet = csUTF8;
    const QByteArray b = run.Run();
    // The literal can go on after \xBF because < is not a hexadecimal digit and so ends the
    // escape.
    EXPECT_TRUE(b.startsWith("\xEF\xBB\xBF<html>"));
    EXPECT_TRUE(b.contains("charset=UTF-8"));
    EXPECT_TRUE(b.contains("<meta name=\"GENERATOR\" content=\"QVExport"));
    EXPECT_TRUE(b.trimmed().endsWith("</body>\r\n</html>"));
    // The generated template must not stay in the property, where it would look like one set by
    // the caller. A template of the caller's own is kept, as the next test checks.
    EXPECT_TRUE(run.W->HTMLPattern.isEmpty());
}

// The lines up to the closing body tag go before the table, and the tag with all that follows goes
// after it. The line "mid</Body>after" is therefore cut in two, and the tag keeps its spelling.
TEST(HTMLWriter, TemplateIsSplitAtItsClosingBodyTagInAnyCase) {
    THTMLRun run(Small());
    run.W->CharacterSet = csUTF8;
    run.W->HTMLPattern = QStringList{QStringLiteral("<html><body><div>before"),
                                     QStringLiteral("mid</Body>after"), QStringLiteral("</html>")};
    const QString s = run.Text();
    const qsizetype table = s.indexOf(QStringLiteral("<table "));
    // indexOf gives -1 when there is no table, which would make the position comparisons below
    // meaningless, so the test stops here.
    ASSERT_GT(table, 0);
    EXPECT_LT(s.indexOf(QStringLiteral("mid\r\n")), table);
    EXPECT_GT(s.indexOf(QStringLiteral("</Body>after\r\n</html>")), s.indexOf("</table>"));
    EXPECT_EQ(run.W->HTMLPattern.size(), 3) << "an own template is kept";
}

TEST(HTMLWriter, MarkupFragments) {
    struct TCase {
        // Setup changes the writer before it runs, Contains must occur in the page, and Absent
        // must not; a null Absent means there is nothing to exclude.
        const char* What;
        std::function<void(THTMLRun&)> Setup;
        const char* Contains;
        const char* Absent;
    } cases[] = {
        {"empty cell", [](THTMLRun&) {}, "<td width=\"192\">&nbsp;</td>", nullptr},
        {"no grid lines", [](THTMLRun& r) { r.W->Options &= ~TQVOptions(soColLines | soRowLines); },
         "<table border=\"0\">", nullptr},
        {"grid lines", [](THTMLRun&) {}, "<table border=\"1\">", nullptr},
        {"black background",
         [](THTMLRun& r) {
             // Black as a column colour is expected to give no bgcolor attribute at all, unlike
             // the red of the next case.
             r.W->Options |= soColorsFonts;
             r.W->Columns[1]->Color = clBlack;
         },
         "<td width=\"192\"><font face=\"Arial\" size=2>x</font>", "bgcolor=\"#000000\""},
        {"font of 12 points bold red Arial",
         [](THTMLRun& r) {
             r.W->Options |= soColorsFonts;
             // The expected fragment shows the mapping: 12 points become size=3, bold becomes a b
             // element inside font, and the font and column colours become separate color and
             // bgcolor attributes.
             TFont& f = r.W->Columns[1]->Font;
             f.Name = QStringLiteral("Arial");
             f.Size = 12;
             f.Style = fsBold;
             f.Color = clRed;
             r.W->Columns[1]->Color = clRed;
         },
         "<td bgcolor=\"#ff0000\" width=\"192\"><font face=\"Arial\" size=3 "
         "color=\"#ff0000\"><b>x</b></font></td>",
         nullptr},
        {"right alignment", [](THTMLRun& r) { r.W->Columns[0]->Alignment = taRightJustify; },
         "<td width=\"192\" align=\"right\">1</td>", nullptr},
        {"header paragraph before the table",
         [](THTMLRun& r) { r.W->Header = QStringList{QStringLiteral("Head")}; },
         "<p >Head</p>\r\n<table ", "<tbody>\r\n<table"},
        {"title row in thead", [](THTMLRun&) {}, "<thead>\r\n<tr>\r\n  <th width=\"192\">A</th>",
         nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets a new writer, so that options and fonts set by one Setup do not reach the
        // next.
        THTMLRun run(Small());
        run.W->CharacterSet = csUTF8;
        c.Setup(run);
        const QString s = run.Text();
        EXPECT_TRUE(s.contains(QString::fromUtf8(c.Contains))) << c.What << "\n" << s.toStdString();
        if (c.Absent) {
            EXPECT_FALSE(s.contains(QString::fromUtf8(c.Absent))) << c.What;
        }
    }
}

// In a memo the line feed is replaced by br, not followed by it, so "one\ntwo" appears on one line
// of the page.
TEST(HTMLWriter, MemoLinesAreSeparatedByBr) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("M")};
    t.Types = {ctMEMO};
    t.Rows = {{QStringLiteral("one\ntwo")}};
    THTMLRun run(t);
    run.W->CharacterSet = csUTF8;
    EXPECT_TRUE(run.Text().contains(QStringLiteral(">one<br>two</td>")));
}

TEST(HTMLWriter, EventsChangeTableRowAndCellMarkupOfTheRightColumn) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("Hidden"), QStringLiteral("B")};
    t.Types = {ctInteger, ctString, ctString};
    t.Rows = {{1, QStringLiteral("h"), QStringLiteral("x")}};
    THTMLRun run(t);
    run.W->CharacterSet = csUTF8;
    // The hidden column lies between the two visible ones, so a writer that mixed up visible
    // positions and column indexes would hand the event Hidden in place of B.
    run.W->Columns[1]->Visible = false;
    QStringList seen;
    // Assigning replaces the writer's own attributes, so the expected table tag has no border. The
    // row handler's text starts with a blank and this one does not, yet both tags must come out
    // with a single blank.
    run.W->OnGetExtHTMLTableParamsEvent = [](QObject*, QString& a) { a = "class=\"grid\""; };
    run.W->OnGetExtHTMLRowParamsEvent = [](QObject*, QString& a) { a = " class=\"r\""; };
    run.W->OnGetExtHTMLCellParamsEvent = [&](QObject*, TQVXColumn* c, QString& tag, QString& a) {
        if (c) seen << c->FieldName;
        if (c && c->FieldName == u"B") {
            tag = "td";
            // Appending keeps the width that the writer has already put into the attributes;
            // assigning, as the table handler does, would lose it.
            a += "class=\"b\"";
        }
    };
    const QString s = run.Text();
    EXPECT_TRUE(s.contains("<table class=\"grid\">"));
    EXPECT_TRUE(s.contains("<tr class=\"r\">"));
    EXPECT_TRUE(s.contains("<td width=\"192\" class=\"b\">x</td>"));
    EXPECT_FALSE(seen.contains(QStringLiteral("Hidden")));
    // Only the first two calls are compared, so later calls for the remaining cells do not matter;
    // what counts is that the visible columns come in order.
    EXPECT_EQ(seen.mid(0, 2), QStringList({"A", "B"}));
}

namespace {

// A dataset of n pictures with red values 40, 80, 120 and so on, followed by one record whose
// picture is null, so it holds n + 1 records.
struct TPictureSource {
    TMemDataSet ds;
    TPictureSource(int n) {
        ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
        ds.AddFieldDef(QStringLiteral("PIC"), ftGraphic);
        ds.Open();
        for (int i = 1; i <= n; ++i) ds.AppendRecord({i, TinyBmp(uchar(i * 40))});
        ds.AppendRecord({n + 1, VarNull()});
    }
};

} // namespace

// The run is stopped by an exception after its second record, when records with pictures have
// already been handled. Neither the page nor any picture may remain.
TEST(HTMLWriter, AFailedRunLeavesNoPictureFiles) {
    TPictureSource src(3);
    QTemporaryDir dir;
    TQVExportToHTML w;
    // With soShowMessage set, a failure can end in a message box and a normal return of Execute;
    // switched off, the exception reaches the EXPECT_THROW below.
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&src.ds);
    w.SetFileName(dir.filePath("pics.htm"));
    int records = 0;
    w.OnAfterRecord = [&](QObject*, bool&) {
        if (++records == 2) throw Exception(QStringLiteral("stop"));
    };
    EXPECT_THROW(w.Execute(), Exception);
    EXPECT_EQ(w.ExportResult(), erFailed);
    // Hidden files are listed as well, so a leftover temporary file with a hidden name would also
    // be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(HTMLWriter, EmbeddedPicturesAreDataUris) {
    TPictureSource src(1);
    QTemporaryDir dir;
    TQVExportToHTML w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&src.ds);
    w.EmbeddedImages = true;
    w.CharacterSet = csUTF8;
    w.SetFileName(dir.filePath("pics.htm"));
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const QJsonArray imgs = ParseHTML(dir.filePath("pics.htm"))["imgs"].toArray();
    // The source has two records but one image is expected: the null picture gives no img element.
    ASSERT_EQ(imgs.size(), 1);
    const QJsonObject img = imgs[0].toObject();
    EXPECT_EQ(img["width"].toString(), "2");
    EXPECT_EQ(img["height"].toString(), "1");
    const QString prefix = QStringLiteral("data:image/bmp;base64,");
    ASSERT_TRUE(img["src"].toString().startsWith(prefix));
    // The decoded data must equal the source bitmap byte for byte, so the picture is embedded as
    // it is and not encoded anew.
    EXPECT_EQ(QByteArray::fromBase64(img["src"].toString().mid(prefix.size()).toLatin1()),
              TinyBmp(40));
}

TEST(HTMLWriter, PictureFilesBelongToTheirOutputFileAndAreLinkedRelatively) {
    TPictureSource src(2);
    QTemporaryDir dir;
    TQVExportToHTML w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&src.ds);
    // One record per file turns the three records into out.htm, out001.htm and out002.htm. The
    // picture number starts again at 1 in each page, and the page's own name in front keeps the
    // files apart.
    w.RowsPerFile = 1;
    w.CharacterSet = csUTF8;
    w.SetFileName(dir.filePath("out.htm"));
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const struct {
        const char* Page;
        const char* Picture;
        uchar Red;
    } expect[] = {{"out.htm", "out_img1.bmp", 40}, {"out001.htm", "out001_img1.bmp", 80}};
    for (const auto& e : expect) {
        const QJsonArray imgs = ParseHTML(dir.filePath(e.Page))["imgs"].toArray();
        ASSERT_EQ(imgs.size(), 1) << e.Page;
        // The link is the bare file name without a directory, so pages and pictures can be moved
        // together.
        EXPECT_EQ(imgs[0].toObject()["src"].toString(), QString::fromLatin1(e.Picture));
        EXPECT_EQ(ReadAll(dir.filePath(e.Picture)), TinyBmp(e.Red)) << e.Picture;
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("out002.htm"))) << "the record with a null picture";
}

TEST(HTMLWriter, BytesThatAreNoPictureGiveAClearError) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("PIC"), ftGraphic);
    ds.Open();
    ds.AppendRecord({QByteArray("not a picture")});
    QTemporaryDir dir;
    TQVExportToHTML w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    w.SetFileName(dir.filePath("bad.htm"));
    EXPECT_THROW(w.Execute(), EInvalidGraphic);
    EXPECT_EQ(w.ExportResult(), erFailed);
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.htm")));
    // The generated template is dropped after a failed run too, not just after a completed one.
    EXPECT_TRUE(w.HTMLPattern.isEmpty());
}

TEST(HTMLWriter, BadInputGivesValidPages) {
    struct TCase {
        const char* What;
        QVXTest::TSampleTable Table;
        TQVXLayout Layout;
        // The title row is counted: an empty source gives 1 and two records without columns give
        // 3. The count for the reversed layout is tied to HostileSample and may have to change
        // with it.
        int Rows; // expected table rows
    };
    QVXTest::TSampleTable empty = Small();
    empty.Rows.clear();
    QVXTest::TSampleTable noCols;
    noCols.Rows = {{}, {}};
    QVXTest::TSampleTable memo;
    memo.Names = {QStringLiteral("M"), QStringLiteral("N")};
    memo.Types = {ctMEMO, ctString};
    memo.Rows = {{BigMemo(), VarNull()}};
    const TCase cases[] = {
        {"empty source", empty, elColumnar, 1},
        {"zero columns", noCols, elColumnar, 3},
        {"1 MB memo and NULL", memo, elColumnar, 2},
        {"reversed layout", QVXTest::HostileSample(), elReversedColumnar, 12},
    };
    for (const auto& c : cases) {
        THTMLRun run(c.Table);
        run.W->Layout = c.Layout;
        // Two header lines that must add neither a table nor a row to the counts below.
        run.W->Header = QStringList{QStringLiteral("h1"), QStringLiteral("h2")};
        run.W->CharacterSet = csUTF8;
        run.Run();
        const QJsonArray tables = ParseHTML(run.File)["tables"].toArray();
        ASSERT_EQ(tables.size(), 1) << c.What;
        const QJsonArray rows = tables[0].toArray();
        EXPECT_EQ(rows.size(), c.Rows) << c.What;
        // Picks out the memo case by its column types. The size is compared first, so that
        // Types[0] is not read in the case without columns.
        if (c.Table.Types.size() == 2 && c.Table.Types[0] == ctMEMO) {
            EXPECT_EQ(rows[1].toArray()[0].toObject()["text"].toString(), BigMemo());
        }
    }
}

// The page as people export it (UTF-8 without byte-order mark, declared in
// the page): html5lib finds the encoding in the page and pandas.read_html
// reads every hostile value of a dataset back; empty cells are "&nbsp;".
TEST(HTMLWriter, Utf8PageWithoutMarkReadsBackInHtml5libAndPandas) {
    QTemporaryDir dir;
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("id"), ftInteger);
    ds.AddFieldDef(QStringLiteral("note"), ftString, 0);
    ds.Open();
    // Each note is a trap of its own: an entity that must come back as typed and not as a plain
    // ampersand, quotes, several scripts with a character that takes two QString units, a text of
    // 323 characters whose END shows any cut, and common separators.
    const QStringList notes = {
        QStringLiteral("<b>&amp;</b> \"q\" 'a' 100%"), QStringLiteral("'); DROP TABLE x; --"),
        QString::fromUtf8("Ωμέγα Привет 日本語 \xF0\x9F\x98\x80 © ± ¶ °"),
        QString(320, u'y') + QStringLiteral("END"), QStringLiteral("a,b;c|d")};
    int id = 0;
    for (const QString& n : notes) ds.AppendRecord({++id, n});
    ds.AppendRecord({++id, VarNull()});
    TQVExportToHTML w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(&ds);
    const QString file = dir.filePath(QStringLiteral("p.html"));
    w.SetFileName(file);
    w.CharacterSet = csUTF8;
    // Without the mark, the charset declared in the page is what tells a reader the encoding; the
    // script below asserts that html5lib arrives at utf-8.
    w.ByteOrderMark = false;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const QByteArray bytes = ReadAll(file);
    EXPECT_TRUE(bytes.startsWith("<html>"));
    EXPECT_TRUE(bytes.contains("charset=UTF-8"));
    EXPECT_TRUE(bytes.contains(">&nbsp;</td>"));
    // The entity has to end with its semicolon; this catches one that runs straight into the next
    // tag.
    EXPECT_FALSE(bytes.contains("&nbsp<"));
    QJsonArray want;
    for (const QString& n : notes) want << n;
    // The expected notes travel as a JSON argument, so the comparison is made in Python on parsed
    // values. The null note is checked through html5lib as a no-break space; in pandas only the
    // first five notes are compared, while the ids must run from 1 to 6 and so cover that record
    // too.
    const auto r = QVXTest::Python(
        QStringLiteral("import sys, json, html5lib, pandas as pd\n"
                       "path, want = sys.argv[1], json.loads(sys.argv[2])\n"
                       "p = html5lib.HTMLParser(namespaceHTMLElements=False)\n"
                       "doc = p.parse(open(path, 'rb'))\n"
                       "assert p.documentEncoding == 'utf-8', p.documentEncoding\n"
                       "rows = [[''.join(c.itertext()) for c in tr] for tr in doc.iter('tr')]\n"
                       "assert rows[0] == ['id', 'note'], rows[0]\n"
                       "assert [r[1] for r in rows[1:]] == want + ['\\xa0'], rows\n"
                       "df = pd.read_html(path, encoding='utf-8')[0]\n"
                       "assert list(df.columns) == ['id', 'note'], df.columns\n"
                       "assert list(df['note'][:len(want)]) == want, list(df['note'])\n"
                       "assert list(df['id']) == list(range(1, len(want) + 2))\n"
                       "print('ok')\n"),
        {file, QString::fromUtf8(QJsonDocument(want).toJson(QJsonDocument::Compact))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
}
