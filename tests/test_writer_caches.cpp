// Writers that keep the markup of a column's cells between cells: fonts,
// colours and alignments changed per cell by OnGetCellParams, and rows of
// alternating colours, must still reach exactly their own cells.
#include "TestUtil.h"
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/writers/QVX2XML.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// With the title row the table has (14 + 1) × 4 = 60 cells, so the cycle of five looks in Setup
// runs twelve times.
constexpr int kRows = 14, kCols = 4;

// What OnGetCellParams left for one cell.
struct TCellLook {
    QString Text;
    TFont Font;
    TColor Background;
    TAlignment Align;
};

// A source of texts "rRcC" with cell parameters that change from cell to
// cell (a period prime to the column count, so a column sees every look).
struct TStyledRun {
    QTemporaryDir Dir;
    // The writer gets a pointer to this engine, so the run has to be declared before the writer
    // and outlive it. The handlers set in Setup capture this, so a run must stay where it is once
    // Setup has been called.
    TQVXVirtualDataEngine Engine;
    std::vector<TCellLook> Cells; // in call order: titles, then rows

    // Wires the writer to the engine and to the recorder, ready for Execute. soColorsFonts and the
    // alternating style are both switched on so that a cell's look comes from two places at once:
    // what the event changes and, where it leaves the background alone, the colour of the row.
    void Setup(TQVExportToCellFile& w, const QString& name) {
        Engine.OnCount = [](QObject*, int& n) { n = kRows; };
        // Rows and columns count from 0, so the first data cell is "r0c0". A text names its own
        // place, which tells a misplaced cell from one with a wrong look.
        Engine.OnGetValue = [this](QObject*, TQVXColumn* c, QVariant& v) {
            v = QStringLiteral("r%1c%2").arg(Engine.CurrentRow()).arg(c->Index());
        };
        w.Options &= ~TQVOptions(soShowMessage);
        w.Options |= soColorsFonts;
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(&Engine);
        w.AddTitle = true;
        w.CharacterSet = csUTF8;
        w.ExportStyle.SetStyle(esPriceList); // alternating row colours underneath
        for (int i = 0; i < kCols; ++i) {
            TQVXColumn* c = w.Columns.Add();
            c->FieldName = QStringLiteral("F%1").arg(i);
            c->Title.Caption = c->FieldName;
            c->DataType = ctString;
            c->Font.Name = QStringLiteral("Arial");
            c->Font.Size = 10;
        }
        w.OnGetCellParams = [this](QObject*, TField*, QString& Text, TFont& f, TAlignment& al,
                                   TColor& bg, TCellType&) {
            // The cells already recorded number the present one, titles included. With four
            // columns, column 0 gets cells 0, 4, 8, 12 and 16, whose remainders by 5 are 0, 4, 3,
            // 2 and 1: each look once before the sequence starts again.
            const int k = int(Cells.size());
            switch (k % 5) {
            case 1:
                bg = clYellow;
                f.Color = clRed;
                f.Style = fsBold;
                break;
            // Changes face, style, size, background and alignment together, and the next cell
            // keeps none of the five. Markup held over from this cell would therefore show in its
            // neighbour.
            case 2:
                bg = clLime;
                f.Name = QStringLiteral("Courier New");
                f.Style = fsItalic;
                f.Size = 14;
                al = taCenter;
                break;
            case 3:
                f.Color = clBlue;
                f.Style = fsUnderline;
                al = taRightJustify;
                break;
            default:
                break; // the column's font, the row's colour
            }
            // Copied after the switch, since the event's parameters are references and by now hold
            // what the writer is to use. Where a look leaves something alone, the copy holds the
            // column font or row colour that arrived.
            Cells.push_back({Text, f, bg, al});
        };
        w.SetFileName(Dir.filePath(name));
    }
};

// Puts a colour into the form both readers print, red first. ColorToRGB comes first because a
// system colour has no channels of its own; clRed, 0x0000FF with red in the low byte, gives
// "#ff0000".
QString Hex(TColor c) {
    c = ColorToRGB(c);
    return QString::asprintf("#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
}

// Cells of the page's table: text, cell attributes, the font element's
// attributes and the b/i/u elements inside it.
const char* kHTMLCells = R"PY(
import sys, json
try:
    import html5lib
except ImportError:
    print("MISSING python3-html5lib"); sys.exit(3)
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), treebuilder='etree',
                     namespaceHTMLElements=False)
cells = []
for c in doc.iter():
    if c.tag not in ('td', 'th'): continue
    f = c.find('font')
    inner = set(e.tag for e in f.iter()) if f is not None else set()
    cells.append({'text': ''.join(c.itertext()), 'attrs': dict(c.attrib),
                  'font': dict(f.attrib) if f is not None else {},
                  'b': 'b' in inner, 'i': 'i' in inner, 'u': 'u' in inner})
print(json.dumps(cells))
)PY";

TEST(WriterCaches, HTMLCellLooksFollowEveryCell) {
    TStyledRun run;
    TQVExportToHTML w;
    run.Setup(w, QStringLiteral("looks.htm"));
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    const auto r = QVXTest::Python(QString::fromUtf8(kHTMLCells), {w.FileName()});
    // The script keeps exit code 3 for an html5lib that can't be imported, so this check can name
    // the package, while the next one shows what Python printed on other failures.
    ASSERT_NE(r.ExitCode, 3) << "html5lib is not installed (package python3-html5lib)";
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QJsonArray cells = QJsonDocument::fromJson(r.Out).array();
    // The script lists td and th elements in document order and the event ran in writing order, so
    // index k means the same cell on both sides. That holds only while the counts agree, which is
    // why a difference ends the test here.
    ASSERT_EQ(size_t(cells.size()), run.Cells.size());
    ASSERT_EQ(cells.size(), (kRows + 1) * kCols);
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const QJsonObject c = cells[k].toObject();
        const TCellLook& e = run.Cells[size_t(k)];
        const QJsonObject attrs = c["attrs"].toObject(), font = c["font"].toObject();
        SCOPED_TRACE(QStringLiteral("cell %1 (%2)").arg(k).arg(e.Text).toStdString());
        EXPECT_EQ(c["text"].toString(), e.Text);
        // A black background is left out of the comparison; any other one, white included, must
        // appear as bgcolor.
        if ((ColorToRGB(e.Background) & 0xFFFFFF) != 0) {
            EXPECT_EQ(attrs["bgcolor"].toString(), Hex(e.Background));
        }
        // Left alignment is expected to leave no align attribute. A key absent from the JSON reads
        // as an empty string, which equals the default QString here; the colour of black text
        // below works the same way.
        const QString align = e.Align == taCenter         ? QStringLiteral("center")
                              : e.Align == taRightJustify ? QStringLiteral("right")
                                                          : QString();
        EXPECT_EQ(attrs["align"].toString(), align);
        EXPECT_EQ(font["face"].toString(), e.Font.Name);
        // The expected size comes from the writer's own conversion, so this checks that the cell's
        // size was followed, 14 against 10 points, and not the conversion itself.
        EXPECT_EQ(font["size"].toString(), TQVExportToHTML::GetHTMLFontSize(e.Font.Size));
        const bool black = (ColorToRGB(e.Font.Color) & 0xFFFFFF) == 0;
        EXPECT_EQ(font["color"].toString(), black ? QString() : Hex(e.Font.Color));
        EXPECT_EQ(c["b"].toBool(), e.Font.Bold());
        EXPECT_EQ(c["i"].toBool(), e.Font.Italic());
        EXPECT_EQ(c["u"].toBool(), e.Font.Underline());
    }
}

// Cells of unrtf's HTML rendering: text, face, background, colour, b/i/u.
const char* kRTFCells = R"PY(
import sys, json, subprocess, html.parser
out = subprocess.run(['unrtf', '--html', sys.argv[1]], capture_output=True).stdout
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True); self.cells = []; self.cur = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'td':
            self.cur = {'text': '', 'face': '', 'bg': '', 'color': '', 'b': False, 'i': False,
                        'u': False}
        elif self.cur is not None:
            if tag == 'font':
                if 'face' in a: self.cur['face'] = a['face']
                if 'color' in a: self.cur['color'] = a['color']
            elif tag == 'span' and 'background:' in a.get('style', ''):
                self.cur['bg'] = a['style'].split('background:')[1].strip()
            elif tag in ('b', 'i', 'u'):
                self.cur[tag] = True
    def handle_endtag(self, tag):
        if tag == 'td' and self.cur is not None:
            self.cells.append(self.cur); self.cur = None
    def handle_data(self, d):
        if self.cur is not None: self.cur['text'] += d
p = P(); p.feed(out.decode('latin-1')); p.close()
print(json.dumps(p.cells))
)PY";

TEST(WriterCaches, RTFCellLooksFollowEveryCell) {
    ASSERT_TRUE(QVXTest::HaveProgram("unrtf")) << "unrtf is missing (package unrtf)";
    TStyledRun run;
    TQVExportToRTF w;
    run.Setup(w, QStringLiteral("looks.rtf"));
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // The script runs unrtf itself and parses the HTML it prints, so the looks compared are those
    // a reader resolves from the RTF.
    const auto r = QVXTest::Python(QString::fromUtf8(kRTFCells), {w.FileName()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QJsonArray cells = QJsonDocument::fromJson(r.Out).array();
    ASSERT_EQ(size_t(cells.size()), run.Cells.size());
    for (qsizetype k = 0; k < cells.size(); ++k) {
        const QJsonObject c = cells[k].toObject();
        const TCellLook& e = run.Cells[size_t(k)];
        SCOPED_TRACE(QStringLiteral("cell %1 (%2)").arg(k).arg(e.Text).toStdString());
        EXPECT_EQ(c["text"].toString().trimmed(), e.Text);
        EXPECT_EQ(c["face"].toString(), e.Font.Name);
        // White cells are expected without a background span. The text colour, by contrast, is
        // compared for each cell, black included.
        const bool white = (ColorToRGB(e.Background) & 0xFFFFFF) == clWhite;
        EXPECT_EQ(c["bg"].toString(), white ? QString() : Hex(e.Background));
        EXPECT_EQ(c["color"].toString(), Hex(e.Font.Color));
        EXPECT_EQ(c["b"].toBool(), e.Font.Bold());
        EXPECT_EQ(c["i"].toBool(), e.Font.Italic());
        EXPECT_EQ(c["u"].toBool(), e.Font.Underline());
    }
}

// Dates of the typed dialect in the tabular layout are schema dates too
// (their value used to be looked up in the wrong column).
TEST(WriterCaches, MSSQLTabularDatesAreTyped) {
    QTemporaryDir dir;
    TQVXVirtualDataEngine e;
    e.OnCount = [](QObject*, int& n) { n = 3; };
    // Column N gets the row numbers 0, 1 and 2, column D three days in a row. A date taken from
    // column N would be built from a small integer and could not match.
    e.OnGetValue = [&e](QObject*, TQVXColumn* c, QVariant& v) {
        if (c->Index() == 0)
            v = e.CurrentRow();
        else
            v = QDate(2001, 2, 3).addDays(e.CurrentRow());
    };
    TQVExportToXML x;
    x.Options &= ~TQVOptions(soShowMessage);
    x.ColumnSource = csDataEngine;
    x.SetDataEngine(&e);
    x.Format = xmlMSSQL;
    x.Layout = elTabularForm;
    x.CharacterSet = csUTF8;
    for (const char* n : {"N", "D"}) {
        TQVXColumn* c = x.Columns.Add();
        c->FieldName = QString::fromLatin1(n);
        c->DataType = c->FieldName == u"N" ? ctInteger : ctDate;
    }
    x.SetFileName(dir.filePath(QStringLiteral("tab.xml")));
    x.Execute();
    ASSERT_EQ(x.ExportResult(), erCompleted);
    // Prints the element texts with exactly two hyphens, in document order. Row numbers have none
    // and drop out; a date with a time part would still pass the filter and then fail the
    // comparison below.
    const auto r = QVXTest::Python(
        QStringLiteral("import sys, xml.etree.ElementTree as T\n"
                       "r = T.parse(sys.argv[1]).getroot()\n"
                       "print(' '.join(e.text or '' for e in r.iter() if e.text and "
                       "e.text.count('-') == 2))"),
        {x.FileName()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(), u"2001-02-03 2001-02-04 2001-02-05"_qs);
}

} // namespace
