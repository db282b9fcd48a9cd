// Tables fitted to the page (AutoFitColumns) in RTF, DOCX and PDF: paper by
// the locale, orientation by the table's width, columns by their texts; and
// the section properties every DOCX carries.
#include "TestUtil.h"
#include <QVExport/pdf/QVX2PDF.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/zip/QVX2DOCX.h>

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <numeric>

using namespace QVX;

namespace {

// Sets the default locale for one test.
struct TLocaleGuard {
    // The default locale belongs to the whole process, so a test creates the guard before the
    // writer. The destructor sets the system locale, not the one that was default before, so
    // guards are not meant to be nested.
    explicit TLocaleGuard(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~TLocaleGuard() { QLocale::setDefault(QLocale::system()); }
};

// Width of a column of Col() with its title, without padding.
double Natural(const TQVXFitColumn& c) {
    // A title is text whatever the column holds, so it is measured as ctString and in its own
    // size. The wider of the two estimates decides.
    return std::max(QVXEstimateTextWidth(c.Chars, c.Type, c.FontName, c.FontSize),
                    QVXEstimateTextWidth(c.TitleChars, ctString, c.FontName, c.TitleFontSize));
}

// Title length defaults to 4 characters, so a column with very short cells may get its natural
// width from the title instead of the cells.
TQVXFitColumn Col(int chars, TCellType type = ctString, int title = 4) {
    TQVXFitColumn c;
    c.Type = type;
    c.Chars = chars;
    c.TitleChars = title;
    c.FontName = QStringLiteral("Arial");
    c.FontSize = 8;
    c.TitleFontSize = 8;
    return c;
}

// Id, a long text, a name, a number, a date, a Boolean.
QVXTest::TSampleTable Orders(int rows = 5, bool longNote = true) {
    // Row index 3 carries the long note, so a table of fewer than four rows has none even with
    // longNote set. The day is r + 1 in January, which keeps the dates valid up to 31 rows.
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("id"),    QStringLiteral("note"), QStringLiteral("name"),
               QStringLiteral("price"), QStringLiteral("day"),  QStringLiteral("ok")};
    t.Types = {ctInteger, ctString, ctString, ctDouble, ctDate, ctBoolean};
    // The phrase has 27 characters and is added until the note reaches at least 320, so 12 rounds
    // give 324.
    QString note;
    while (note.size() < 320) note += QStringLiteral("lorem ipsum dolor sit amet ");
    for (int r = 0; r < rows; ++r)
        t.Rows.push_back({r + 1,
                          r == 3 && longNote ? note : QStringLiteral("short, \"quoted\" text"),
                          QStringLiteral("Supercalifragilisticexpialidocious"), 1234.5 * r,
                          QDate(2024, 1, r + 1), r % 2 == 0});
    return t;
}

// The writer gets the engine as a plain pointer, so the caller keeps the object returned by
// Engine() alive until Execute() has returned. Tests change PageSetup after this call and before
// Execute().
template <class W>
void Prepare(W& w, const QVXTest::TSampleTable& t, TQVXVirtualDataEngine* e, const QString& file,
             bool fitted) {
    w.AnimatedStatus = false;
    // Clears this one flag and leaves the writer's other default options as they are.
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataEngine;
    w.SetDataEngine(e);
    t.FillColumns(w.Columns);
    w.SetFileName(file);
    w.AddTitle = true;
    w.AutoFitColumns = fitted;
}

// A file that cannot be opened gives an empty array, which then fails the checks for expected
// content.
QByteArray ReadFile(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The marker for an absent part shows up in the failure output and tells it from a part that
// exists but is empty.
QByteArray DocxPart(const QString& file, const QString& name) {
    TZipArchive z;
    z.LoadFromFile(file);
    const int i = z.GetIndexByFileName(name);
    return i < 0 ? QByteArray("<missing>") : z.GetUncompressed(i);
}

} // namespace

TEST(PageFit, PaperFollowsTheLocalesMeasurementSystem) {
    // Sizes are in points, 72 to the inch: Letter is 8.5 * 72 = 612 by 11 * 72 = 792, and A4 is
    // 210 / 25.4 * 72 = 595.28 wide. Qt gives en_GB an imperial system of its own, which must
    // still lead to A4.
    const struct {
        const char* Locale;
        double Width, Height;
    } cases[] = {{"en_US", 612, 792},
                 {"de_DE", 595.28, 841.89},
                 {"en_GB", 595.28, 841.89},
                 {"C", 595.28, 841.89}};
    for (const auto& c : cases) {
        const TQVXPaper p = QVXLocalePaper(QLocale(QLatin1String(c.Locale)));
        EXPECT_NEAR(p.Width, c.Width, 0.01) << c.Locale;
        EXPECT_NEAR(p.Height, c.Height, 0.01) << c.Locale;
    }
}

TEST(PageFit, OrientationAndWidthsByTheTable) {
    TQVXFitPage a4;
    // The expected widths come from the default page's own paper and margins. Turning the page
    // swaps the paper's sides, but left and right margins stay the same two values.
    const double portraitText = a4.Paper.Width - a4.Left - a4.Right;
    const double landscapeText = a4.Paper.Height - a4.Left - a4.Right;
    const struct {
        const char* Name;
        std::vector<TQVXFitColumn> Cols;
        TQVXOrientation Orientation;
        bool Landscape;
        // False means the columns had to shrink, so their natural widths are then only an upper
        // limit. The same three columns appear with a free and a forced orientation: they fit
        // landscape unshrunk but not portrait.
        bool Natural; // every column as wide as its text
    } cases[] = {
        {"narrow", {Col(3, ctInteger), Col(20), Col(10, ctDate)}, emDefault, false, true},
        {"wider than portrait", {Col(60), Col(60), Col(40)}, emDefault, true, true},
        {"forced portrait", {Col(60), Col(60), Col(40)}, emPortrait, false, false},
        {"forced landscape", {Col(3)}, emLandscape, true, true},
        {"one long text",
         {Col(3, ctInteger), Col(340), Col(34), Col(10, ctDate)},
         emDefault,
         true,
         false},
        {"forty long texts", std::vector<TQVXFitColumn>(40, Col(300)), emDefault, true, false},
    };
    for (const auto& c : cases) {
        TQVXFitPage page;
        page.Orientation = c.Orientation;
        const TQVXTableFit f = QVXFitTable(c.Cols, page);
        EXPECT_EQ(f.Landscape, c.Landscape) << c.Name;
        // The text width must match the orientation that was chosen, so a landscape flag with
        // portrait measurements fails here.
        EXPECT_NEAR(f.TextWidth(), f.Landscape ? landscapeText : portraitText, 0.01) << c.Name;
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(f.Widths.size(), c.Cols.size()) << c.Name;
        EXPECT_LE(f.TableWidth(), f.TextWidth() + 0.001) << c.Name;
        for (size_t i = 0; i < c.Cols.size(); ++i) {
            // Natural() leaves padding out, while the fitted widths include it, so it is added
            // before comparing.
            const double natural = Natural(c.Cols[i]) + page.CellPadding;
            if (c.Natural)
                EXPECT_NEAR(f.Widths[i], natural, 0.001) << c.Name << " column " << i;
            else
                EXPECT_LE(f.Widths[i], natural + 0.001) << c.Name << " column " << i;
        }
    }
}

TEST(PageFit, ShortColumnsKeepTheirTextsBesideALongOne) {
    // The name would wrap inside its one word if the long text took an equal
    // share; it keeps its line, and the long text wraps in what is left.
    const std::vector<TQVXFitColumn> cols = {
        Col(2, ctInteger),   Col(338),          Col(34), Col(11, ctDouble), Col(10, ctDate),
        Col(19, ctDateTime), Col(5, ctBoolean), Col(50)};
    TQVXFitPage page;
    // Set explicitly because the expected widths below add the same 10 to each estimate.
    page.CellPadding = 10;
    const TQVXTableFit f = QVXFitTable(cols, page);
    ASSERT_TRUE(f.Landscape);
    // The table fills the text exactly: what the short columns leave over is used up and not left
    // blank.
    EXPECT_NEAR(f.TableWidth(), f.TextWidth(), 0.01);
    // Column 1 is the long text, and column 7 with its 50 characters may shrink too, so neither is
    // held to its natural width.
    for (size_t i : {0, 2, 3, 4, 5, 6})
        EXPECT_NEAR(f.Widths[i], Natural(cols[i]) + 10, 0.001) << "column " << i;
    // The long text still gets lines of more than 14 characters.
    EXPECT_GT(f.Widths[1], QVXEstimateTextWidth(14, ctString, cols[1].FontName, 8) + 10);
}

TEST(PageFit, DocxAlwaysNamesItsPage) {
    // Without the fitted layout: paper of the locale, margins of the page
    // setup or one inch, orientation of the page setup.
    const struct {
        // Expected sizes are in twips, 20 to the point: 612 * 20 = 12240, and 595.28 * 20 rounds
        // to 11906. The margins of the last case are centimetres times 1440 / 2.54, so 1, 1.5, 2
        // and 2.5 give 567, 850, 1134 and 1417.
        const char* Locale;
        bool UseDefault;
        TQVXOrientation Orientation;
        const char* PgSz;
        const char* PgMar;
    } cases[] = {
        {"en_US", true, emDefault, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>",
         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\""},
        {"de_DE", true, emLandscape, "<w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>",
         "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\""},
        {"de_DE", false, emPortrait, "<w:pgSz w:w=\"11906\" w:h=\"16838\"/>",
         "<w:pgMar w:top=\"567\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1417\""},
    };
    const auto t = Orders();
    for (const auto& c : cases) {
        TLocaleGuard locale(c.Locale);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.docx"));
        auto e = t.Engine();
        TQVExportToWordX w;
        Prepare(w, t, e.get(), file, false);
        // The margins below are set in all three cases. With UseDefault they must be ignored in
        // favour of one inch, while the orientation still counts, as the de_DE landscape case
        // shows.
        w.PageSetup.UseDefault = c.UseDefault;
        w.PageSetup.Orientation = c.Orientation;
        w.PageSetup.Measure = emCentimeters;
        w.PageSetup.TopMargin = 1;
        w.PageSetup.RightMargin = 1.5;
        w.PageSetup.BottomMargin = 2;
        w.PageSetup.LeftMargin = 2.5;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        const QByteArray doc = DocxPart(file, QStringLiteral("word/document.xml"));
        // Joining the strings also checks the order: the page size comes first in the section and
        // the margins follow directly. PgMar stops before the end of its tag, so further
        // attributes may follow.
        EXPECT_TRUE(doc.contains(QByteArray("<w:sectPr>") + c.PgSz + c.PgMar))
            << doc.right(400).constData();
        // WordprocessingML wants the section properties as the last child of the body.
        EXPECT_TRUE(doc.endsWith("</w:sectPr></w:body></w:document>"));
        // The grid of the table is as before.
        EXPECT_TRUE(doc.contains("<w:tblW w:w=\"0\" w:type=\"auto\"/>"));
    }
}

TEST(PageFit, PythonDocxReadsTheSectionOfAFittedTable) {
    TLocaleGuard locale("en_US");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.docx"));
    const auto t = Orders();
    auto e = t.Engine();
    TQVExportToWordX w;
    Prepare(w, t, e.get(), file, true);
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // The layout is read after Execute() and is a reference into the writer, so w has to stay
    // alive while f is used.
    const TQVXTableFit& f = w.TableFit();
    EXPECT_EQ(f.PageWidth, 792); // Letter; the long text needs the landscape page
    EXPECT_TRUE(f.Landscape);
    // Table row 0 holds the titles, so rows[4] is data row 3 with the long note. Python compares
    // that text itself and prints just True or False, which keeps the long string out of the
    // output.
    const auto r = QVXTest::Python(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "s = d.sections[0]\n"
        "print(s.page_width.twips, s.page_height.twips, s.left_margin.twips, s.right_margin.twips,"
        " s.top_margin.twips, s.bottom_margin.twips)\n"
        "t = d.tables[0]\n"
        "print(sum(c.width.twips for c in t.rows[0].cells))\n"
        "print(t.rows[4].cells[1].text == sys.argv[2], t.rows[1].cells[2].text)\n",
        {file, t.Rows[3][1].toString()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QStringList lines = QString::fromUtf8(r.Out).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    // Margins of 850 twips are 42.5 points, and the width of 792 points becomes 15840 twips.
    EXPECT_EQ(lines[0], QStringLiteral("15840 12240 850 850 850 850"));
    EXPECT_LE(lines[1].toInt(), 15840 - 2 * 850);
    // The text is 15840 - 1700 = 14140 twips wide. The cells may fall up to 8 twips short of it,
    // which leaves room for rounding six widths, but may not exceed it.
    EXPECT_GE(lines[1].toInt(), 15840 - 2 * 850 - 8);
    EXPECT_EQ(lines[2], QStringLiteral("True Supercalifragilisticexpialidocious"));
}

TEST(PageFit, RtfNamesPaperMarginsAndFixedCells) {
    const auto t = Orders();
    for (const char* loc : {"en_US", "de_DE"}) {
        TLocaleGuard locale(loc);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.rtf"));
        auto e = t.Engine();
        TQVExportToRTF w;
        Prepare(w, t, e.get(), file, true);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        const QString rtf = QString::fromLatin1(ReadFile(file));
        const bool letter = QLatin1String(loc) == QLatin1String("en_US");
        // Landscape: the long note does not fit the portrait page.
        const QString page =
            letter ? u"\\paperw15840\\paperh12240"_qs : u"\\paperw16838\\paperh11906"_qs;
        EXPECT_TRUE(rtf.contains(page + u"\\margl850\\margr850\\margt850\\margb850\\landscape"_qs))
            << loc;
        EXPECT_TRUE(rtf.startsWith(u"{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"_qs));
        EXPECT_TRUE(rtf.contains(u"{\\fonttbl{\\f0 Arial;}}"_qs));
        EXPECT_FALSE(rtf.contains(u"\\trautofit1"_qs));
        // The last cell ends inside the text; cells name their font and size.
        int last = 0;
        // In RTF the number after cellx is the right edge of a cell, not its width. The loop keeps
        // the last match, which is the right edge of the final row.
        const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
        for (auto m = cellx.globalMatch(rtf); m.hasNext();) last = m.next().captured(1).toInt();
        // Without any match last would stay 0 and pass the upper limit below.
        EXPECT_GT(last, 0);
        EXPECT_LE(last, (letter ? 15840 : 16838) - 2 * 850);
        // RTF gives font sizes in half points, so fs16 is 8 points. The indents of 30 twips are
        // 1.5 points on either side.
        EXPECT_TRUE(rtf.contains(u"\\pard\\intbl\\li30\\ri30{\\f0\\fs16 Supercalifragilistic"_qs));
    }
}

TEST(PageFit, RtfWithoutTheLayoutIsAsBefore) {
    const auto t = Orders(2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.rtf"));
    auto e = t.Engine();
    TQVExportToRTF w;
    Prepare(w, t, e.get(), file, false);
    w.Execute();
    const QString rtf = QString::fromLatin1(ReadFile(file));
    // With the layout off the font table stays empty and no default font is named, unlike the
    // header of the fitted file.
    EXPECT_TRUE(rtf.startsWith(u"{\\rtf1\\ansi\\ansicpg1252\\uc1\r\n{\\fonttbl}"_qs));
    EXPECT_TRUE(rtf.contains(u"\\trowd\\irow\\trautofit1\\trql\\trgaph0\\trleft36\r\n"_qs));
    EXPECT_FALSE(rtf.contains(u"\\paperw"_qs));
    EXPECT_TRUE(rtf.contains(u"\\cellx3166\r\n"_qs)); // 36 + 20 * 13 * 12 + 10
}

TEST(PageFit, PdfWordsStayInsideTheTextOfTheLocalesPaper) {
    for (const bool wide : {false, true}) {
        TLocaleGuard locale(wide ? "de_DE" : "en_US");
        // The wide table: twelve columns of long texts.
        // The narrow table fits the portrait page.
        QVXTest::TSampleTable t = Orders(5, false);
        // Without the long note these columns fit the portrait page, which the Letter size
        // expected below depends on.
        if (wide) {
            t = {};
            for (int c = 0; c < 12; ++c) {
                t.Names << QStringLiteral("column%1").arg(c);
                t.Types.push_back(ctString);
            }
            for (int r = 0; r < 3; ++r) {
                std::vector<QVariant> row;
                for (int c = 0; c < 12; ++c)
                    row.push_back(QStringLiteral("word%1 of row %2 in a text that wraps inside "
                                                 "its cell")
                                      .arg(c)
                                      .arg(r));
                t.Rows.push_back(row);
            }
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.pdf"));
        auto e = t.Engine();
        TQVExportToPDF w;
        Prepare(w, t, e.get(), file, true);
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        EXPECT_EQ(w.PageCount(), 1);
        // With -bbox pdftotext writes a page element and a box for each word, in points, with y
        // counted down from the top of the page.
        const auto r = QVXTest::Run(QStringLiteral("pdftotext"),
                                    {QStringLiteral("-bbox"), file, QStringLiteral("-")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        const QString out = QString::fromUtf8(r.Out);
        const auto page = QRegularExpression(QStringLiteral("<page width=\"([\\d.]+)\" "
                                                            "height=\"([\\d.]+)\""))
                              .match(out);
        ASSERT_TRUE(page.hasMatch());
        const double width = page.captured(1).toDouble(), height = page.captured(2).toDouble();
        if (wide) {
            EXPECT_NEAR(width, 841.89, 0.01); // A4 landscape
            EXPECT_NEAR(height, 595.28, 0.01);
        } else {
            EXPECT_NEAR(width, 612, 0.01); // Letter portrait
            EXPECT_NEAR(height, 792, 0.01);
        }
        int words = 0;
        const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"
            "([^<]*)</word>"));
        QStringList all;
        for (auto m = word.globalMatch(out); m.hasNext();) {
            const auto w = m.next();
            ++words;
            all << w.captured(5);
            // The margin is 42.5 points, the 850 twips of the other formats, with 0.01 allowed for
            // rounding in the printed numbers. Inside this loop w is the match and hides the
            // writer.
            EXPECT_GE(w.captured(1).toDouble(), 42.5 - 0.01) << w.captured(5).toStdString();
            EXPECT_LE(w.captured(3).toDouble(), width - 42.5 + 0.01) << w.captured(5).toStdString();
            EXPECT_LE(w.captured(4).toDouble(), height - 42.5 + 0.01);
        }
        // Guards the checks in the loop, which would not run at all if the pattern matched
        // nothing.
        EXPECT_GT(words, 20);
        // The list is searched for whole entries, so the long name passes only if it was not
        // broken across lines, and word1 is not satisfied by word10.
        if (!wide)
            EXPECT_TRUE(all.contains(QStringLiteral("Supercalifragilisticexpialidocious")));
        else
            for (int c = 0; c < 12; ++c) EXPECT_TRUE(all.contains(QStringLiteral("word%1").arg(c)));
    }
}
