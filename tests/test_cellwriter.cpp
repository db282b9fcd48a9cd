// The writer base: order of operations, splitting, appending and what a
// failed run leaves behind.
#include "TestUtil.h"
#include <QVExport/writers/QVX2TXT.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Records the order in which the base class calls its hooks. Overrides that also call the base
// keep its normal work going; the others only log, so that step writes nothing. The cells of a row
// collect in FRow and become one log entry when the row ends.
class TRecordingWriter : public TQVExportToCellFile {
public:
    TRecordingWriter() { TQVExportToCellFile_SyncOnRowBatches = false; }
    QStringList Log;
    void Add(const QString& s) { Log << s; }
    bool MergeIsSupported() const override { return true; }
    void InternalFileCreate(const QString& n) override {
        Add(QStringLiteral("create ") + QFileInfo(n).fileName());
        TQVExportToCellFile::InternalFileCreate(n);
    }
    void InternalFileClose() override { Add(QStringLiteral("close")); }
    void WriteHeader() override {
        Add(QStringLiteral("header"));
        TQVExportToCellFile::WriteHeader();
    }
    void WriteFooter() override {
        Add(QStringLiteral("footer"));
        TQVExportToCellFile::WriteFooter();
    }
    void WriteFileBegin() override {
        Add(QStringLiteral("begin"));
        TQVExportToCellFile::WriteFileBegin();
    }
    void WriteFileEnd() override { Add(QStringLiteral("end")); }
    void WriteDimensions(int r, int c) override { Add(QStringLiteral("dim %1x%2").arg(r).arg(c)); }
    void WriteColWidth(int i, int w) override { Add(QStringLiteral("width %1=%2").arg(i).arg(w)); }
    void WriteDataBegin() override {
        Add(QStringLiteral("databegin"));
        TQVExportToCellFile::WriteDataBegin();
    }
    void WriteDataEnd() override {
        Add(QStringLiteral("dataend"));
        TQVExportToCellFile::WriteDataEnd();
    }
    void WriteRowStart() override {
        // Emptied before the base runs, so an entry never carries cells of the row before.
        FRow.clear();
        TQVExportToCellFile::WriteRowStart();
    }
    void WriteRowEnd() override {
        Add(QStringLiteral("row %1: ").arg(Statistic.CurrentRow) + FRow.join(u' '));
        TQVExportToCellFile::WriteRowEnd();
    }
    void WriteDataLevelStart() override { Add(QStringLiteral("levelstart")); }
    void WriteDataLevelEnd() override { Add(QStringLiteral("levelend")); }
    void WriteData(TQVXCell& Cell) override {
        // Text is read only after PrepareCell, so the log and the file show the same prepared
        // text. The ';' makes empty cells visible in the file.
        PrepareCell(Cell);
        FRow << QStringLiteral("[%1,%2]%3").arg(Cell.Row).arg(Cell.Col).arg(Cell.Text);
        WriteString(Cell.Text + u';');
    }
    void WriteMergeData(TQVXCell& Cell, int MergeCols) override {
        // The mark is added ahead of the base call, so it stands before the entry of the merged
        // cell itself, as in "merge1: [1,0]Band".
        FRow << QStringLiteral("merge%1:").arg(MergeCols);
        TQVExportToCellFile::WriteMergeData(Cell, MergeCols);
    }

private:
    QStringList FRow;
};

// Record i holds the integer i and the text "r" plus i, so an expected line shows at once which
// record it came from. With n = 0 the columns remain and there are no rows.
QVXTest::TSampleTable Numbers(int n) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctInteger, ctString};
    for (int i = 1; i <= n; ++i) t.Rows.push_back({i, QStringLiteral("r%1").arg(i)});
    return t;
}

// The engine is passed as a plain pointer and stays owned by the test, which declares it before
// the writer so that it is destroyed after it.
void Configure(TQVExportToCellFile& w, const QVXTest::TSampleTable& t, TQVXCustomDataEngine* e,
               const QString& file) {
    QVXTest::UseTable(w, t, e, file);
}

QByteArray ReadAll(const QString& f) {
    QFile file(f);
    // A missing file yields a marker text, so it cannot pass for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(CellWriter, OperationsRunInOrder) {
    QTemporaryDir dir;
    auto t = Numbers(2);
    auto e = t.Engine();
    TRecordingWriter w;
    Configure(w, t, e.get(), dir.filePath(QStringLiteral("out.txt")));
    w.Header = QStringList{QStringLiteral("H")};
    w.Footer = QStringList{QStringLiteral("F")};
    w.AddTitle = true;
    w.Options |= soExportBands;
    w.Bands.Add()->Caption = QStringLiteral("Band");
    w.Columns[0]->BandIndex = 0;
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // The row number runs on through all sections: header 0, band 1, titles 2, records 3 and 4,
    // footer 5. Band and titles lie between databegin and dataend, header and footer outside.
    // Dimensions and widths come before the first row.
    const QStringList expected = {"create out.txt",
                                  "begin",
                                  "dim 4x3",
                                  "width 0=12",
                                  "width 1=12",
                                  "header",
                                  "row 0: [0,1]H",
                                  "databegin",
                                  "row 1: merge1: [1,0]Band [1,1]",
                                  "row 2: [2,0]A [2,1]B",
                                  "row 3: [3,0]1 [3,1]r1",
                                  "row 4: [4,0]2 [4,1]r2",
                                  "dataend",
                                  "footer",
                                  "row 5: [5,1]F",
                                  "end",
                                  "close"};
    EXPECT_EQ(w.Log, expected);
    const QByteArray bytes = ReadAll(dir.filePath(QStringLiteral("out.txt")));
    // The file holds two-byte units with no byte order mark before the H, hence the size divided
    // by two.
    EXPECT_EQ(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2),
        QStringLiteral("H;Band;;A;B;1;r1;2;r2;F;"));
    // Counts written rows, not records: header 1, band and titles 2, records 2, footer 1, which
    // makes 6.
    EXPECT_EQ(w.Statistic.TotalCount, 1 + 2 + 2 + 1);
}

TEST(CellWriter, SplitsFilesWithTitlesEach) {
    QTemporaryDir dir;
    auto t = Numbers(5);
    auto e = t.Engine();
    TQVExportToText w;
    Configure(w, t, e.get(), dir.filePath(QStringLiteral("out.csv")));
    // One byte per character lets the files be compared with plain literals.
    w.CharacterSet = csANSI_WINDOWS;
    w.AddTitle = true;
    // Five records split into 2, 2 and 1. The title row is not counted, so a full file has three
    // lines.
    w.RowsPerFile = 2;
    QList<int> numbers;
    // The handler notes the number and leaves the name alone, so the default names apply: number 0
    // keeps out.csv, number 1 becomes out001.csv.
    w.OnGetFileName = [&](QObject*, int n, QString&) { numbers << n; };
    w.Execute();
    EXPECT_EQ(numbers, QList<int>({0, 1, 2}));
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("out.csv"))), "A\tB\r\n1\tr1\r\n2\tr2\r\n");
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("out001.csv"))), "A\tB\r\n3\tr3\r\n4\tr4\r\n");
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("out002.csv"))), "A\tB\r\n5\tr5\r\n");
}

TEST(CellWriter, FailedRunLeavesTheOldFileUntouched) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keep.csv"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    auto t = Numbers(5);
    // Both ways of writing must protect the old file: replacing it and appending to it.
    for (bool merge : {false, true}) {
        auto e = t.Engine();
        auto* raw = e.get();
        // The handler is stored in the engine it points to, so the plain pointer is valid whenever
        // it is called. It throws only at row 3, after earlier rows were delivered, so the run
        // breaks midway.
        e->OnGetValue = [raw](QObject*, TQVXColumn*, QVariant& v) {
            if (raw->CurrentRow() == 3) throw EReadError(QStringLiteral("source broke"));
            v = raw->CurrentRow();
        };
        TQVExportToText w;
        Configure(w, t, e.get(), file);
        if (merge) w.Options |= soMergeData;
        EXPECT_THROW(w.Execute(), EReadError);
        EXPECT_EQ(w.ExportResult(), erFailed);
        EXPECT_EQ(ReadAll(file), "precious");
        // The folder listing shows that the failed run left no temporary file behind either.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.csv")});
    }
}

TEST(CellWriter, CancelKeepsWhatWasExported) {
    QTemporaryDir dir;
    auto t = Numbers(5);
    auto e = t.Engine();
    TQVExportToText w;
    Configure(w, t, e.get(), dir.filePath(QStringLiteral("c.csv")));
    w.CharacterSet = csANSI_WINDOWS;
    int after = 0;
    // Aborts once the reported count is 2. Unlike a run that throws, a cancelled one keeps its
    // output: the two finished records are in the file, and the third is not written.
    w.OnProgress = [](QObject*, int cur, int, bool& Abort) { Abort = cur == 2; };
    w.OnAfterRecord = [&](QObject*, bool&) { ++after; };
    w.Execute();
    EXPECT_EQ(w.ExportResult(), erCanceled);
    EXPECT_EQ(after, 2); // not fired for the record that was cancelled
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("c.csv"))), "1\tr1\r\n2\tr2\r\n");
}

TEST(CellWriter, EmptySourceAndRejectedRecords) {
    QTemporaryDir dir;
    auto empty = Numbers(0);
    auto e = empty.Engine();
    const QString file = dir.filePath(QStringLiteral("e.csv"));
    {
        TQVExportToText w;
        Configure(w, empty, e.get(), file);
        // This block has to run first: it expects no file at all, and the next one creates it
        // under the same name.
        w.ExportIfEmpty = false;
        w.Execute();
        EXPECT_FALSE(QFile::exists(file));
    }
    {
        TQVExportToText w;
        Configure(w, empty, e.get(), file);
        w.CharacterSet = csANSI_WINDOWS;
        w.AddTitle = true;
        w.Header = QStringList{QStringLiteral("top")};
        w.Footer = QStringList{QStringLiteral("bottom")};
        // ExportIfEmpty keeps its default here, so header, titles and footer are written although
        // there are no records.
        w.Execute();
        EXPECT_EQ(ReadAll(file), "top\r\nA\tB\r\nbottom\r\n");
    }
    auto t = Numbers(6);
    auto e2 = t.Engine();
    TQVExportToText w;
    Configure(w, t, e2.get(), file);
    w.CharacterSet = csANSI_WINDOWS;
    w.RowsPerFile = 2;
    int n = 0;
    // The counter moves for each record offered, accepted or not, so records 1, 3 and 5 pass. With
    // two rows per file, 1 and 3 go to e.csv and 5 to e001.csv.
    w.OnBeforeRecord = [&](QObject*, bool& Accept) { Accept = (n++ % 2) == 0; };
    w.Execute();
    // Rejected records do not count for the split.
    EXPECT_EQ(ReadAll(file), "1\tr1\r\n3\tr3\r\n");
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("e001.csv"))), "5\tr5\r\n");
}

TEST(CellWriter, DetailLevelsNestUnderMasterRows) {
    QTemporaryDir dir;
    auto master = Numbers(2);
    auto me = master.Engine();
    QVXTest::TSampleTable detail;
    detail.Names = {QStringLiteral("D")};
    detail.Types = {ctString};
    // The detail rows have no link to the master, so both master rows must show x and y. That
    // works only if the detail source starts again from its first row for each master row.
    detail.Rows = {{QStringLiteral("x")}, {QStringLiteral("y")}};
    auto de = detail.Engine();
    TQVExportToText w;
    Configure(w, master, me.get(), dir.filePath(QStringLiteral("d.csv")));
    w.CharacterSet = csANSI_WINDOWS;
    TQVXDataLevel* L = w.DetailSources.Add();
    L->ColumnSource = csDataEngine;
    L->SetDataEngine(de.get());
    detail.FillColumns(L->Columns);
    // Set after FillColumns, which provides the column indexed here.
    L->Columns[0]->Title.Caption = QStringLiteral("Dcap");
    w.Execute();
    ASSERT_EQ(w.ExportResult(), erCompleted);
    // The level is indented by two spaces and closed by an empty line. Its title appears although
    // AddTitle is not set on the writer.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("d.csv"))),
              "1\tr1\r\n  Dcap\r\n  x\r\n  y\r\n\r\n2\tr2\r\n  Dcap\r\n  x\r\n  y\r\n\r\n");
}

TEST(CellWriter, ReversedAndTabularLayouts) {
    QTemporaryDir dir;
    auto t = Numbers(2);
    for (TQVXLayout layout : {elReversedColumnar, elTabularForm}) {
        auto e = t.Engine();
        TRecordingWriter w;
        Configure(w, t, e.get(), dir.filePath(QStringLiteral("l.txt")));
        w.AddTitle = true;
        w.Layout = layout;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        // Entries are joined by line breaks, so a searched text cannot match across two rows.
        const QString log = w.Log.join(u'\n');
        if (layout == elReversedColumnar) {
            // Fields become rows and records become columns: the titles fill column 0 and the
            // first record column 1. The logged row number still counts titles and records, so it
            // differs from the cells' own row.
            EXPECT_TRUE(log.contains(QStringLiteral("row 0: [0,0]A [1,0]B"))) << qPrintable(log);
            EXPECT_TRUE(log.contains(QStringLiteral("row 1: [0,1]1 [1,1]r1"))) << qPrintable(log);
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("[0,0]A [0,1]1"))) << qPrintable(log);
            // Each record is a block of title and value lines, one per column, with no gap between
            // blocks. Field B of the second record is on row 1 * 2 + 1 = 3.
            EXPECT_TRUE(log.contains(QStringLiteral("[3,0]B [3,1]r2"))) << qPrintable(log);
        }
    }
}

// A writer that takes typed cells and records what each cell carries.
class TTypedRecorder : public TQVExportToCellFile {
public:
    TTypedRecorder() { TQVExportToCellFile_SyncOnRowBatches = false; }
    bool Typed = true;
    QStringList Log;
    // Switchable, so one class covers both answers; Typed must be set before Execute.
    bool TakesTypedCells() const override { return Typed; }
    void WriteData(TQVXCell& Cell) override {
        PrepareCell(Cell);
        // The entry is begun before MakeText, so it records the state in which the cell arrived.
        QString entry = Cell.TextSkipped ? QStringLiteral("skipped") : Cell.Text;
        // Value is null for a cell without a source value, such as a title, so it is tested before
        // use.
        if (Cell.Value) entry += QStringLiteral(" value=") + Cell.Value->toString();
        if (Cell.TextSkipped) {
            // Shows that a skipped text can still be made on demand from the cell.
            Cell.MakeText();
            entry += QStringLiteral(" text=") + Cell.Text;
        }
        Log << entry;
    }
};

TEST(CellWriter, TypedCellsCarryTheirSourceValue) {
    QTemporaryDir dir;
    auto t = Numbers(1);
    struct TCase {
        bool Typed;
        bool Handler;
        QStringList Expected; // title A, title B, then the record
    } cases[] = {
        // Numbers come without their text, strings with it; titles carry no value.
        {true, false, {"A", "B", "skipped value=1 text=1", "r1 value=r1"}},
        // A handler sees every text; the one it changed loses its value.
        {true, true, {"A", "B", "1 value=1", "r1!"}},
        {false, false, {"A", "B", "1 value=1", "r1 value=r1"}},
    };
    for (const TCase& c : cases) {
        auto e = t.Engine();
        TTypedRecorder w;
        Configure(w, t, e.get(), dir.filePath(QStringLiteral("typed.txt")));
        w.AddTitle = true;
        w.Typed = c.Typed;
        // Assigned only when the case asks for it, because the mere presence of a handler makes
        // numbers arrive with their text.
        if (c.Handler)
            w.OnGetCellParams = [](QObject*, TField*, QString& Text, TFont&, TAlignment&, TColor&,
                                   TCellType&) {
                // Changes "r1" but not "A", "B" or "1", so the number keeps its value while the
                // string loses it.
                if (Text.startsWith(u'r')) Text += u'!';
            };
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        EXPECT_EQ(w.Log, c.Expected) << c.Typed << c.Handler;
    }
}

TEST(TextWriter, OracleControlFile) {
    QTemporaryDir dir;
    auto t = Numbers(2);
    // Renamed before the engine and the writer's columns are set up from the table.
    t.Names = {QStringLiteral("ID"), QStringLiteral("NAME")};
    auto e = t.Engine();
    TQVExportToText w;
    Configure(w, t, e.get(), dir.filePath(QStringLiteral("t.csv")));
    w.TableName = QStringLiteral("T");
    // The folder "sub" does not exist yet, so generating the file has to create it.
    const QString ctl = dir.filePath(QStringLiteral("sub/t.ctl"));
    w.GenerateOraControlFile(ctl);
    // Joined from parts because the quote character is a zero byte, which would end a plain
    // literal early. No export has run: the column setup alone is enough.
    EXPECT_EQ(ReadAll(ctl),
              QByteArray("LOAD DATA\r\nINFILE *\r\nINTO TABLE T\r\nFIELDS TERMINATED BY "
                         "\"\t\" OPTIONALLY ENCLOSED BY '") +
                  QByteArray(1, '\0') + QByteArray("'\r\n(ID, NAME)\r\n"));
    // Fixed width: positions follow the widths (12 each) and the separator.
    w.Fixed = true;
    // A zero character takes no width: ID ends at 12 and NAME starts at 13.
    w.Separator = QString(QChar(0));
    w.AddTitle = true;
    w.GenerateOraControlFile(ctl);
    EXPECT_EQ(ReadAll(ctl), QByteArray("LOAD DATA\r\nINFILE *\r\nINTO TABLE T\r\nSKIP 1\r\n"
                                       "(ID POSITION (01:12) CHAR(12),\r\nNAME POSITION (13:24) "
                                       "CHAR(12)\r\n)\r\n"));
}
