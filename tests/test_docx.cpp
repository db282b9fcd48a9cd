// DOCX writer: read back with python-docx (every table cell, nested tables)
// and LibreOffice, package checks, chunks and bookmarks, markup details.
#include "TestUtil.h"
#include <QVExport/zip/QVX2DOCX.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Holds one export from start to finish: a temporary folder, a copy of the sample table, the
// engine made from it and the writer. A test changes W first, then calls Run, then reads the file
// through Part or an outside reader. Members are destroyed in reverse order, so W goes before the
// Engine it was given and the folder is removed last.
struct TDocxRun {
    QTemporaryDir Dir;
    QString File;
    QVXTest::TSampleTable Table;
    std::unique_ptr<TQVXVirtualDataEngine> Engine;
    TQVExportToWordX W;
    // Texts handed to the cells, row by row (what the file must show).
    std::vector<QStringList> Cells;

    // The engine is built from the member Table, not from t, so a test may pass a temporary
    // sample. AddTitle puts the column names into row 0 of the table, which moves record n to
    // table row n + 1 in the checks below.
    explicit TDocxRun(const QVXTest::TSampleTable& t) : Table(t) {
        File = Dir.filePath("out.docx");
        Engine = Table.Engine();
        QVXTest::UseTable(W, Table, Engine.get(), File);
        W.AddTitle = true;
    }
    // ASSERT_EQ leaves only Run when it fails; the test that called it goes on and reads whatever
    // file is there.
    void Run() {
        W.Execute();
        ASSERT_EQ(W.ExportResult(), erCompleted);
    }
    // Opens the archive anew for each call, so it needs a finished Run. An absent part gives the
    // marker text instead of an empty array, which keeps it apart from a part that exists but is
    // empty.
    QByteArray Part(const QString& name) {
        TZipArchive z;
        z.LoadFromFile(File);
        const int i = z.GetIndexByFileName(name);
        return i < 0 ? QByteArray("<missing>") : z.GetUncompressed(i);
    }
};

// Tables of the document as JSON: [[rows of [cell text, nested tables]]].
QJsonArray ReadTables(const QString& file) {
    // The script calls itself for tables inside cells. It walks the tc elements of a row rather
    // than row.cells, so each cell element is listed once even where cells are merged. A cell's
    // text covers its own paragraphs and leaves out nested tables, so nested text is not counted
    // twice.
    const auto r = QVXTest::Python("import sys, json, docx\n"
                                   "from docx.table import _Cell\n"
                                   "def tab(t):\n"
                                   "  return [[[c.text, [tab(n) for n in c.tables]] for c in "
                                   "[_Cell(tc, t) for tc in row._tr.tc_lst]]\n"
                                   "          for row in t.rows]\n"
                                   "d = docx.Document(sys.argv[1])\n"
                                   "print(json.dumps({'tables': [tab(t) for t in d.tables], "
                                   "'paras': [p.text for p in d.paragraphs]}))\n",
                                   {file});
    // After a failed script the output does not parse, the object is empty and the result holds
    // just one null element; the size checks of the callers then fail too.
    EXPECT_EQ(r.ExitCode, 0) << "python3-docx cannot read the document: " << r.Err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.Out).object();
    QJsonArray out = o.value("tables").toArray();
    // The paragraph list is added as one last element, so the size is the number of tables plus
    // one: 2 for a single table. Loops over the tables must stop before it.
    out.append(o.value("paras"));
    return out;
}

QString LibreOfficeText(const QString& file) {
    EXPECT_TRUE(QVXTest::HaveProgram("soffice"))
        << "LibreOffice missing (libreoffice-writer-nogui)";
    // A fresh user profile for each call keeps the conversion away from the settings and the lock
    // of any LibreOffice already running under this account.
    QTemporaryDir profile, out;
    const auto r = QVXTest::Run("soffice", {"-env:UserInstallation=file://" + profile.path(),
                                            "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                            "--outdir", out.path(), file});
    // The converter names its result after the input, so out.docx becomes out.txt. Whether that
    // file opens is the test of success here, and the program's own output is shown if it does
    // not.
    QFile f(out.filePath(QFileInfo(file).completeBaseName() + ".txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << r.Out.constData() << r.Err.constData();
    return QString::fromUtf8(f.readAll());
}

// Pairs are replaced first; with the steps swapped, one "\r\n" would turn into two line feeds.
QString Norm(QString s) {
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

} // namespace

TEST(Docx, EveryCellReadsBackWithPythonDocxAndLibreOffice) {
    TDocxRun run(QVXTest::HostileSample());
    run.W.Header = QStringList{"Header line <1> & \"q\""};
    run.W.Footer = QStringList{"Footer line"};
    // Records the text of each cell as the writer hands it over, which gives the expected table
    // without repeating the writer's formatting of numbers and dates.
    run.W.OnGetCellParams = [&](QObject*, TField*, QString& text, TFont&, TAlignment&, TColor&,
                                TCellType&) {
        // Only title and data cells are kept. The header and footer lines are looked up among the
        // paragraphs further down.
        if (run.W.Statistic.CurrentSection != esData && run.W.Statistic.CurrentSection != esTitle)
            return;
        // Column 0 opens a new row. This relies on the cells of a row arriving from left to right,
        // because back() needs a row to exist.
        if (run.W.Statistic.CurrentCol == 0) run.Cells.emplace_back();
        run.Cells.back().append(text);
    };
    run.Run();
    const QJsonArray all = ReadTables(run.File);
    ASSERT_EQ(all.size(), 2); // exactly one table, then the paragraphs
    const QJsonArray rows = all[0].toArray();
    // The row and cell counts are asserted, not just expected, since the loops use the indexes of
    // the file to reach into Cells.
    ASSERT_EQ(size_t(rows.size()), run.Cells.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray cells = rows[r].toArray();
        ASSERT_EQ(cells.size(), run.Cells[size_t(r)].size()) << r;
        for (int c = 0; c < cells.size(); ++c)
            EXPECT_EQ(Norm(cells[c].toArray()[0].toString()), Norm(run.Cells[size_t(r)][c]))
                << r << "," << c;
    }
    // Fixed texts back up the recorded ones: had the handler already received a damaged text, the
    // file and Cells would agree and the loop above would pass.
    EXPECT_EQ(rows[0].toArray()[1].toArray()[0].toString(), "Name");
    EXPECT_EQ(rows[5].toArray()[1].toArray()[0].toString(),
              "<b>&amp; 'x' \"y\"</b><script>alert(1)</script>");
    // The last character lies outside the basic plane, so QString holds it as two code units that
    // must end up as one four-byte UTF-8 sequence.
    EXPECT_EQ(rows[6].toArray()[1].toArray()[0].toString(),
              QString::fromUtf8("Żółć Ωμέγα Привет € © ± ¶ 日本語 \xF0\x9F\x98\x80"));
    const QJsonArray paras = all[1].toArray();
    EXPECT_TRUE(paras.contains(QJsonValue("Header line <1> & \"q\"")));
    EXPECT_TRUE(paras.contains(QJsonValue("Footer line")));
    const QString text = LibreOfficeText(run.File);
    EXPECT_TRUE(text.contains("Header line <1> & \"q\"")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Żółć Ωμέγα Привет"))) << text.toStdString();
    EXPECT_TRUE(text.contains("'); DROP TABLE x; --"));
    EXPECT_TRUE(text.contains("Footer line"));
}

TEST(Docx, PackageIsSoundForZipReadersAndNamesItsPartsOnce) {
    QVXTest::TSampleTable t;
    t.Names = {"A"};
    t.Types = {ctString};
    t.Rows = {{QString("x")}};
    TDocxRun run(t);
    run.Run();
    // testzip returns None when each entry unpacks and matches its checksum; otherwise it names
    // the first bad one and the assert ends the script with an error.
    const auto r = QVXTest::Python("import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1])\n"
                                   "assert z.testzip() is None\n"
                                   "print(' '.join(z.namelist()))\n",
                                   {run.File});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    // Comparing the whole list pins the order as well, and a part written twice would show up as a
    // repeated name.
    EXPECT_EQ(
        r.Out.trimmed(),
        "_rels _rels/.rels docProps docProps/app.xml docProps/core.xml word word/_rels word/theme "
        "word/theme/theme1.xml word/settings.xml word/webSettings.xml word/styles.xml "
        "[Content_Types].xml word/document.xml word/_rels/document.xml.rels word/fontTable.xml");
    // A part needs both entries: the content type tells a reader how to treat it, and the
    // relationship is how the reader finds it from the document.
    EXPECT_TRUE(run.Part("[Content_Types].xml").contains("PartName=\"/word/webSettings.xml\""));
    EXPECT_TRUE(run.Part("word/_rels/document.xml.rels").contains("Target=\"webSettings.xml\""));
    const QByteArray core = run.Part("docProps/core.xml");
    EXPECT_TRUE(core.contains("<dc:subject>QVExport 5.0 (b17)</dc:subject>"));
    EXPECT_TRUE(core.contains("<dc:creator>QVExport suite</dc:creator>"));
    EXPECT_TRUE(run.Part("word/fontTable.xml").contains("<w:font w:name=\"Calibri\">"));
    // Every part but the 0-byte folder entries passes unzip's test.
    const auto u = QVXTest::Run("unzip", {"-t", run.File});
    // The 16 names listed above are 5 folders (_rels, docProps, word, word/_rels, word/theme) and
    // 11 files, hence the two counts.
    EXPECT_EQ(QString::fromUtf8(u.Out).count("invalid compressed data"), 5) << u.Out.constData();
    EXPECT_EQ(QString::fromUtf8(u.Out).count(" OK"), 11) << u.Out.constData();
}

TEST(Docx, DetailLevelsBecomeTablesAfterOrInsideTheirRows) {
    QVXTest::TSampleTable master;
    master.Names = {"M1", "M2", "M3"};
    master.Types = {ctInteger, ctString, ctString};
    master.Rows = {{1, QString("one"), QString("a")}, {2, QString("two"), QString("b")}};
    QVXTest::TSampleTable detail;
    detail.Names = {"D1", "D2"};
    detail.Types = {ctString, ctInteger};
    detail.Rows = {{QString("d-x"), 10}, {QString("d-y"), 20}};
    for (bool embedded : {true, false}) {
        TDocxRun run(master);
        auto de = detail.Engine();
        TQVXDataLevel* L = run.W.DetailSources.Add();
        L->Caption = "Lines";
        L->Options |= dloShowCaption;
        L->ColumnSource = csDataEngine;
        L->SetDataEngine(de.get());
        detail.FillColumns(L->Columns);
        // The bit is set or cleared explicitly in both passes, so the result does not depend on
        // the level's default options.
        L->Options = embedded ? (L->Options | dloEmbededInParentLevel)
                              : (L->Options & ~TQVXDataLevelOptions(dloEmbededInParentLevel));
        run.Run();
        const QJsonArray all = ReadTables(run.File);
        QStringList detailTexts, masterTexts;
        // A lambda cannot name itself while its type is deduced, so the recursion goes through a
        // std::function captured by reference.
        std::function<void(const QJsonArray&, bool)> walk = [&](const QJsonArray& table,
                                                                bool nested) {
            for (const auto& row : table)
                for (const auto& cell : row.toArray()) {
                    const QString s = cell.toArray()[0].toString();
                    // Once inside a nested table the flag stays true for deeper levels, so
                    // everything below a master cell counts as detail text.
                    for (const auto& n : cell.toArray()[1].toArray()) walk(n.toArray(), true);
                    if (!s.isEmpty()) (nested ? detailTexts : masterTexts).append(s);
                }
        };
        // Stops one short of the end, because the last element is the paragraph list and not a
        // table.
        for (int i = 0; i + 1 < all.size(); ++i) walk(all[i].toArray(), false);
        if (embedded) {
            // One table; each master row holds a nested detail table.
            EXPECT_EQ(all.size(), 2);
            // The two detail rows are repeated under each of the two master rows, so each detail
            // text and the caption are found twice.
            EXPECT_EQ(detailTexts.count("d-x"), 2) << detailTexts.join("|").toStdString();
            EXPECT_EQ(detailTexts.count("Lines"), 2);
            EXPECT_EQ(detailTexts.count("20"), 2);
        } else {
            // Master, detail, master continued, detail, master continued.
            EXPECT_EQ(all.size(), 6);
            EXPECT_EQ(masterTexts.count("d-y"), 2);
        }
        EXPECT_TRUE(masterTexts.contains("two")) << embedded;
        // Every table has a grid and every cell a paragraph.
        const QByteArray doc = run.Part("word/document.xml");
        // The blank in "<w:tbl " matters: without it the search would also match w:tblGrid and
        // w:tblPr.
        EXPECT_EQ(doc.count("<w:tbl "), doc.count("<w:tblGrid>"));
        // A table cell has to end with a paragraph, even after a nested table, or Word refuses the
        // file. Both ways of writing that last paragraph are counted against the number of cells.
        EXPECT_EQ(doc.count("<w:tc>"), doc.count("</w:p></w:tc>") + doc.count("<w:p/></w:tc>"));
        EXPECT_FALSE(LibreOfficeText(run.File).isEmpty());
    }
}

TEST(Docx, OnlyRegisteredChunksAndBookmarksBecomeMarkup) {
    QVXTest::TSampleTable t;
    t.Names = {"A"};
    t.Types = {ctString};
    // Two pairs of look-alikes: rRTFId1 and bookmark 7 are registered below, while rId99 and
    // bookmark 8 are not and must stay plain text, closing tags included.
    t.Rows = {{QString("<w:altChunk r:id=\"rRTFId1\"/>")},
              {QString("<w:altChunk r:id=\"rId99\"/><w:t>raw")},
              {QString("<w:bookmarkStart w:id=\"7\" w:name=\"_TOCpart\"/>Part one")},
              {QString("<w:bookmarkStart w:id=\"8\" w:name=\"x\"/></w:t></w:r>")}};
    TDocxRun run(t);
    run.W.OnBeforeExecute = [&](QObject*) {};
    run.W.OnBeforeRecord = [&](QObject*, bool&) {
        // The handler can run for more than one record, and the objects may be added only once; a
        // second chunk would get markup and a part of its own.
        if (!run.W.Objects().empty()) return;
        auto* rtf = new TDOCRTF;
        rtf->Data = "{\\rtf1\\ansi Embedded RTF text\\par}";
        run.W.AddObjectToDocument(rtf);
        auto* b = new TDOCBookmark;
        // The id and name must agree with the cell text: 7 with w:id="7", and "part" with the name
        // after "_TOC".
        b->TocID = 7;
        b->Name = "part";
        run.W.AddObjectToDocument(b);
    };
    run.Run();
    EXPECT_EQ(run.Part("word/rtf1.rtf"), "{\\rtf1\\ansi Embedded RTF text\\par}");
    EXPECT_TRUE(
        run.Part("word/_rels/document.xml.rels")
            .contains("<Relationship Id=\"rRTFId1\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/aFChunk\" Target=\"rtf1.rtf\" "
                      "TargetMode=\"Internal\"/>"));
    const QByteArray doc = run.Part("word/document.xml");
    // The chunk stands directly in the cell, outside any run or text element, with an empty
    // paragraph after it to close the cell.
    EXPECT_TRUE(doc.contains("<w:altChunk r:id=\"rRTFId1\"/><w:p/></w:tc>")) << doc.constData();
    EXPECT_FALSE(doc.contains("<w:t><w:altChunk"));
    // The bookmark's start and end enclose the run and share id 7; only the start comes from the
    // cell text, so the writer has to add the end.
    EXPECT_TRUE(doc.contains(
        "<w:bookmarkStart w:id=\"7\" w:name=\"_TOCpart\"/><w:r><w:t>Part one</w:t></w:r>"
        "<w:bookmarkEnd w:id=\"7\"/></w:p>"));
    const QJsonArray rows = ReadTables(run.File)[0].toArray();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[2].toArray()[0].toArray()[0].toString(), "<w:altChunk r:id=\"rId99\"/><w:t>raw");
    EXPECT_EQ(rows[3].toArray()[0].toArray()[0].toString(), "Part one");
    EXPECT_EQ(rows[4].toArray()[0].toArray()[0].toString(),
              "<w:bookmarkStart w:id=\"8\" w:name=\"x\"/></w:t></w:r>");
    // LibreOffice opens the document (it does not render chunks in cells).
    EXPECT_TRUE(LibreOfficeText(run.File).contains("Part one"));
}

TEST(Docx, ShadingFontsAndPictureCells) {
    QVXTest::TSampleTable t;
    t.Names = {"Pic", "Txt"};
    t.Types = {ctGraphic, ctString};
    const QByteArray bmp = QVXTest::Bmp24(3, 2);
    // The signature alone makes it look like a bitmap, but the zeroed sizes give nothing to draw.
    QByteArray broken(58, '\0'); // "BM" and no header
    broken[0] = 'B';
    broken[1] = 'M';
    // An enhanced metafile header whose frame is 1 x 0.5 inch (0.01 mm units).
    QByteArray emf(88, '\0');
    // Writes little-endian whatever the host's byte order, as the metafile header requires.
    auto put32 = [&](int at, qint32 v) { qToLittleEndian(v, emf.data() + at); };
    put32(0, 1);
    put32(4, 88);
    // Right and bottom edges of the frame, with left and top still 0: 2540 x 0.01 mm is 25.4 mm,
    // or one inch, and 1270 is half of that.
    put32(32, 2540);
    put32(36, 1270);
    emf.replace(40, 4, " EMF");
    // Latin-1 maps each byte to the character of the same code, so binary data passes through a
    // QString and back unchanged.
    t.Rows = {{QString::fromLatin1(bmp), QString("after picture")},
              {QString::fromLatin1(broken), QString("no picture")},
              {QString::fromLatin1(emf), QString("metafile")}};
    TDocxRun run(t);
    run.W.Options |= soColorsFonts;
    run.W.Columns[1]->Color = clRed;
    run.W.Columns[1]->Font.Name = "Arial";
    run.W.Columns[1]->Font.Size = 12;
    run.W.Columns[1]->Font.Style = fsBold;
    run.W.Columns[1]->Font.Color = clBlue;
    // White is expected to leave no shading at all, which is why this column adds nothing to the
    // fill count below.
    run.W.Columns[0]->Color = clWhite;
    run.W.Columns[0]->Font.Size = 8;
    run.Run();
    const QByteArray doc = run.Part("word/document.xml");
    EXPECT_TRUE(doc.contains("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"ff0000\" />"));
    EXPECT_EQ(doc.count("w:fill="), 3 + 2); // the red cells and the two grey titles
    // Word stores font sizes in half points, so 12 points become 24.
    EXPECT_TRUE(
        doc.contains("<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\"/><w:b/>"
                     "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:color w:val=\"0000ff\"/>"));
    // The bitmap is an inline picture of its size; the broken one leaves an
    // empty paragraph.
    EXPECT_TRUE(
        doc.contains("<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>"));
    // Drawing sizes count 914400 units to the inch, so the 1 x 0.5 inch frame gives 914400 by
    // 457200.
    EXPECT_TRUE(doc.contains("<wp:extent cx=\"914400\" cy=\"457200\"/>"));
    // Pictures are numbered as they are stored, not by row: the broken one in the second record
    // uses no number, so the third record gets 2.
    EXPECT_EQ(run.Part("word/media/image2.emf"), emf); // the second picture
    EXPECT_TRUE(run.Part("[Content_Types].xml")
                    .contains("<Default Extension=\"emf\" ContentType=\"image/x-emf\"/>"));
    const QJsonArray rows = ReadTables(run.File)[0].toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].toArray()[1].toArray()[0].toString(), "after picture");
    // Prints one text line and then the raw picture. The flush is needed because the bytes go to
    // the underlying buffer and would otherwise come out ahead of the text. The first figure is
    // the picture count less one, so 1 means two pictures.
    const auto r =
        QVXTest::Python("import sys, docx\n"
                        "d = docx.Document(sys.argv[1])\n"
                        "s = d.inline_shapes\n"
                        "print(len(s) - 1, s[0].width, s[0].height)\n"
                        "rid = s[0]._inline.graphic.graphicData.pic.blipFill.blip.embed\n"
                        "sys.stdout.flush()\n"
                        "sys.stdout.buffer.write(d.part.related_parts[rid].blob)\n",
                        {run.File});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    // Splits at the first line feed only, since the bitmap's bytes may contain more of them.
    const qsizetype eol = r.Out.indexOf('\n');
    // One pixel is 914400 / 96 = 9525 units, so 3 x 9525 = 28575 and 2 x 9525 = 19050.
    EXPECT_EQ(r.Out.left(eol), "1 28575 19050"); // 3 x 2 pixels at 96 per inch
    EXPECT_EQ(r.Out.mid(eol + 1), bmp);
}

// LibreOffice lays the table out readably (the grid in twips, fitted to the
// page) and shows the pictures: its PDF holds every cell text and the image.
TEST(Docx, LibreOfficeShowsCellsAndPictures) {
    QVXTest::TSampleTable t = QVXTest::HostileSample();
    t.Names << "Pic";
    t.Types.push_back(ctGraphic);
    // Each record gets its own picture, so the images in the PDF can be counted against the number
    // of rows.
    for (auto& row : t.Rows) row.push_back(QString::fromLatin1(QVXTest::Bmp24(8, 8)));
    TDocxRun run(t);
    run.Run();
    ASSERT_TRUE(QVXTest::HaveProgram("soffice"))
        << "LibreOffice missing (libreoffice-writer-nogui)";
    QTemporaryDir profile, out;
    const auto c =
        QVXTest::Run("soffice", {"-env:UserInstallation=file://" + profile.path(), "--headless",
                                 "--convert-to", "pdf", "--outdir", out.path(), run.File});
    const QString pdf = out.filePath("out.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << c.Err.constData();
    // Texts wrap inside their cells: compared without white space and
    // hyphens (pdftotext joins a "-" at a line end with the next line).
    QString text = QString::fromUtf8(QVXTest::Run("pdftotext", {pdf, "-"}).Out);
    text.remove(QRegularExpression(QStringLiteral("[\\s-]")));
    for (const auto& row : t.Rows)
        for (size_t c = 0; c + 1 < row.size(); ++c) {
            // Only strings are compared; numbers and dates are formatted on the way out and need
            // not match toString.
            if (t.Types[c] != ctString || row[c].isNull()) continue;
            QString want = row[c].toString();
            want.remove(QRegularExpression(QStringLiteral("[\\s-]")));
            EXPECT_TRUE(text.contains(want)) << want.toStdString() << " in " << text.toStdString();
        }
    const QString images = QString::fromUtf8(QVXTest::Run("pdfimages", {"-list", pdf}).Out);
    // Matches only listing lines that start with two numbers and have the type "image"; the
    // heading and entries of other types, such as masks, are not counted.
    EXPECT_EQ(images.count(QRegularExpression(QStringLiteral("\\n\\s+\\d+\\s+\\d+\\s+image\\s"))),
              qsizetype(t.Rows.size()))
        << images.toStdString();
}
