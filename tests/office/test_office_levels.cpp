// Detail levels and band captions of the word-processor writer: the detail
// rows under their master row in the document's one table, shifted right by
// the level's shift, and captions in one cell across the columns they head.
#include "OfficeTestUtil.h"
#include <QVExport/office/QVX2OpenOffice.h>
#include <QVExport/office/QVX2Word.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

QVXTest::TSampleTable Master() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")};
    t.Types = {ctInteger, ctString, ctString};
    t.Rows = {{1, QStringLiteral("one"), QStringLiteral("x")},
              {2, QStringLiteral("two"), QStringLiteral("y")}};
    return t;
}

QVXTest::TSampleTable Detail() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("D1"), QStringLiteral("D2")};
    t.Types = {ctString, ctInteger};
    t.Rows = {{QStringLiteral("d-x"), 10}, {QStringLiteral("d-y"), 20}};
    return t;
}

template <class Writer> struct TLevelRun : QVXTest::TOfficeRun<Writer> {
    using QVXTest::TOfficeRun<Writer>::W;
    using QVXTest::TOfficeRun<Writer>::Rec;
    QVXTest::TSampleTable D = Detail();
    std::unique_ptr<TQVXVirtualDataEngine> DE = D.Engine();

    TLevelRun(bool detail, bool recording)
        : QVXTest::TOfficeRun<Writer>(Master(), recording, "levels.docx") {
        if (detail) {
            TQVXDataLevel* L = W->DetailSources.Add();
            L->Caption = QStringLiteral("Lines");
            L->Options = TQVXDataLevelOptions(dloShowCaption | dloAddTitle);
            L->ColumnSource = csDataEngine;
            L->SetDataEngine(DE.get());
            D.FillColumns(L->Columns);
        }
        if (Rec)
            Rec->Answers["End"] = 1;
        else
            EXPECT_TRUE(this->Shared());
    }
    // The texts put into the table's cells, as "row,column:text".
    QStringList CellTexts() const {
        QStringList out;
        const QRegularExpression re(
            "\\.Cell\\((\\d+), (\\d+)\\)\\.Range\\.InsertAfter\\(\"(.*)\"\\)$");
        for (const QString& l : Rec->Transcript) {
            const auto m = re.match(l);
            if (m.hasMatch()) out << m.captured(1) + "," + m.captured(2) + ":" + m.captured(3);
        }
        return out;
    }
};

// Every row of the first table: its cells' texts, and how many distinct
// cells it has (merged cells count once).
const char* const ReadRows = "import docx,sys,json\n"
                             "t=docx.Document(sys.argv[1]).tables[0]\n"
                             "out=[]\n"
                             "for r in t.rows:\n"
                             "    tcs=[]\n"
                             "    for c in r.cells:\n"
                             "        if not any(c._tc is x for x in tcs): tcs.append(c._tc)\n"
                             "    out.append([[c.text for c in r.cells], len(tcs)])\n"
                             "print(json.dumps(out))\n";

QString RowsText(const QString& file) {
    const auto out = QVXTest::Python(ReadRows, {file});
    EXPECT_EQ(out.ExitCode, 0) << out.Err.toStdString();
    QStringList rows;
    for (const auto& r : QJsonDocument::fromJson(out.Out).array()) {
        QStringList cells;
        for (const auto& c : r.toArray()[0].toArray()) cells << c.toString();
        rows << cells.join('|') + QStringLiteral(" (%1)").arg(r.toArray()[1].toInt());
    }
    return rows.join('\n');
}

} // namespace

// Each detail row is a row of its own below its master row, never a cell
// of the master's row; the level's caption and titles come first.
TEST(OfficeWordLevels, DetailRowsFollowTheirMaster) {
    TLevelRun<TQVExportToWord> r(true, true);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QStringList expected = {"1,1:M1", "1,2:M2", "1,3:M3", "2,1:1", "2,2:one", "2,3:x",
                                  // The caption: one cell from the shifted column on (merged).
                                  "3,2:Lines", "4,2:D1", "4,3:D2", "5,2:d-x", "5,3:10", "6,2:d-y",
                                  "6,3:20", "7,1:2", "7,2:two", "7,3:y", "8,2:Lines", "9,2:D1",
                                  "9,3:D2", "10,2:d-x", "10,3:10", "11,2:d-y", "11,3:20"};
    EXPECT_EQ(r.CellTexts().join('\n').toStdString(), expected.join('\n').toStdString());
    const QString t = r.Rec->Transcript.join('\n');
    EXPECT_TRUE(t.contains(".Cell(3, 2).Merge(MergeTo := ")) << t.toStdString();
}

// A detail level wider than its master widens the table.
TEST(OfficeWordLevels, AWideDetailWidensTheTable) {
    TLevelRun<TQVExportToWord> r(true, true);
    r.W->DetailSources[0]->ShiftCount = 2;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_TRUE(r.Rec->Transcript.join('\n').contains("NumRows := 1, NumColumns := 4)"));
    EXPECT_TRUE(r.CellTexts().contains("5,4:10")) << r.CellTexts().join('\n').toStdString();
}

TEST(OfficeWordLevelsLibreOffice, DetailRowsAndCaptionsReadBack) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    TLevelRun<TQVExportToWord> r(true, false);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QString block = "|Lines|Lines (2)\n|D1|D2 (3)\n|d-x|10 (3)\n|d-y|20 (3)";
    EXPECT_EQ(RowsText(r.W->FileName()).toStdString(),
              ("M1|M2|M3 (3)\n1|one|x (3)\n" + block + "\n2|two|y (3)\n" + block).toStdString());
}

// The office suite's writer: the same rows; the caption is one cell at the
// shifted column (its cells are never merged).
TEST(OfficeOpenOfficeLevelsLibreOffice, DetailRowsReadBack) {
    if (!OpenOfficeIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    TLevelRun<TQVExportToOpenOffice> r(true, false);
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QString block = "|Lines| (3)\n|D1|D2 (3)\n|d-x|10 (3)\n|d-y|20 (3)";
    EXPECT_EQ(RowsText(r.W->FileName()).toStdString(),
              ("M1|M2|M3 (3)\n1|one|x (3)\n" + block + "\n2|two|y (3)\n" + block).toStdString());
}

// Band captions of the columnar layout: one cell across the columns of the
// band, above the titles.
TEST(OfficeWordLevelsLibreOffice, BandCaptionsAreMerged) {
    if (!MSWordIsInstalled()) GTEST_SKIP() << "LibreOffice Writer with python3-uno is missing";
    TLevelRun<TQVExportToWord> r(false, false);
    r.W->Options |= soExportBands;
    TQVXColumnBand* a = r.W->Bands.Add();
    a->Caption = QStringLiteral("Key and name");
    TQVXColumnBand* b = r.W->Bands.Add();
    b->Caption = QStringLiteral("Rest");
    r.W->Columns[0]->BandIndex = 0;
    r.W->Columns[1]->BandIndex = 0;
    r.W->Columns[2]->BandIndex = 1;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    EXPECT_EQ(RowsText(r.W->FileName()).toStdString(),
              "Key and name|Key and name|Rest (2)\nM1|M2|M3 (3)\n1|one|x (3)\n2|two|y (3)");
}

// The reversed layout: a record is a column, a field a row.
TEST(OfficeWordLevels, ReversedLayoutPutsRecordsInColumns) {
    TLevelRun<TQVExportToWord> r(false, true);
    r.W->Layout = elReversedColumnar;
    r.W->Execute();
    ASSERT_EQ(r.W->ExportResult(), erCompleted);
    const QStringList expected = {"1,1:M1", "2,1:M2", "3,1:M3",  "1,2:1", "2,2:one",
                                  "3,2:x",  "1,3:2",  "2,3:two", "3,3:y"};
    EXPECT_EQ(r.CellTexts().join('\n').toStdString(), expected.join('\n').toStdString());
}
