// The string list engine: one "Text" column, one row per line; files read
// back with Python's csv module and xlrd.
#include "TestUtil.h"
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

// Python reads the file and prints its rows as JSON, so both kinds arrive in one form. For csv,
// utf-8-sig drops the byte-order mark and newline='' leaves line ends to the csv module; xls cells
// pass through str().
QList<QStringList> ReadRows(const QString& kind, const QString& path) {
    const TRunResult r = Python(QStringLiteral(R"PY(
import sys, json
kind, path = sys.argv[1:3]
if kind == 'csv':
    import csv
    rows = list(csv.reader(open(path, encoding='utf-8-sig', newline='')))
else:
    import xlrd
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [[str(sh.cell_value(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]
print(json.dumps(rows))
)PY"),
                                {kind, path});
    // Not fatal, as the function returns a value. Output that is no JSON gives an empty array and
    // so no rows, which the caller's check of the row count catches.
    EXPECT_EQ(r.ExitCode, 0) << "reader failed (python3-xlrd installed?): " << r.Err.toStdString();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(r.Out).array()) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) cells.append(c.toString());
        rows.append(cells);
    }
    return rows;
}

} // namespace

TEST(StringsEngine, LinesExportedWithTheEngineNameAsTitle) {
    QTemporaryDir dir;
    TQVXStringsDataEngine e;
    e.SetName(QStringLiteral("Memo1Lines"));
    // The lines cover the hard cases: a separator together with quotes, an empty line in the
    // middle and letters outside ASCII.
    const QStringList lines = {QStringLiteral("first, \"quoted\""), QString(),
                               QString::fromUtf8("Żółć €")};
    e.SetStrings(lines);
    TQVXColumns cols(nullptr);
    e.FillColumns(&cols, nullptr, false);
    ASSERT_EQ(cols.Count(), 1);
    EXPECT_EQ(cols[0]->FieldName, QStringLiteral("Text"));
    EXPECT_EQ(cols[0]->Width, 10);
    EXPECT_EQ(cols[0]->Title.Alignment, taCenter);
    EXPECT_TRUE(cols[0]->Title.Font.Bold());

    for (const QString& kind : {QStringLiteral("csv"), QStringLiteral("xls")}) {
        // Settings that only one writer has are made through its own pointer before w takes
        // ownership; everything after the branches goes through the common base.
        std::unique_ptr<TQVExportBaseComponent> w;
        if (kind == u"csv") {
            auto* t = new TQVExportToText();
            t->Separator = QStringLiteral(",");
            t->TextQualifier = QStringLiteral("\"");
            t->CharacterSet = csUTF8;
            w.reset(t);
        } else {
            auto* x = new TQVExportToXLS();
            x->Version = exvExcel8; // Unicode texts
            w.reset(x);
        }
        w->AnimatedStatus = false;
        w->Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
        w->AddTitle = true;
        w->ColumnSource = csDataEngine;
        w->SetDataEngine(&e);
        const QString path = dir.filePath(QStringLiteral("lines.") + kind);
        w->SetFileName(path);
        w->Execute();
        ASSERT_EQ(w->ExportResult(), erCompleted);
        const QList<QStringList> rows = ReadRows(kind, path);
        // The title row and three lines; the empty one must survive as a row of its own.
        ASSERT_EQ(rows.size(), 4) << kind.toStdString();
        EXPECT_EQ(rows[0], QStringList{QStringLiteral("Memo1Lines")});
        for (int i = 0; i < 3; ++i) {
            // value(0) gives an empty string when the row has no cells, which is how the csv
            // module returns a blank line; indexing would run out of range there. The expected
            // null string compares equal to an empty one.
            const QString got = rows[i + 1].value(0);
            EXPECT_EQ(got, lines[i]) << kind.toStdString() << " line " << i;
        }
    }
}

// CRLF counts as one break, while a lone LF or CR is a break too. A break ends a line and does not
// start another, so "a\r\n" is one line and "\r\n" one empty line, but an empty text has none.
TEST(StringsEngine, TextIsSplitAtEveryLineBreak) {
    struct TCase {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("a\r\nb\nc\rd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\r\n"), {"a"}},
        {QStringLiteral("a\n\nb"), {"a", "", "b"}},
        {QStringLiteral("\r\n"), {""}},
        {QString(), {}},
    };
    TQVXStringsDataEngine e;
    for (const TCase& c : cases) {
        e.SetText(c.text);
        EXPECT_EQ(e.Strings(), c.lines) << c.text.toStdString();
        EXPECT_EQ(e.RecordCount(), c.lines.size());
    }
    e.SetStrings({QStringLiteral("x"), QStringLiteral("y")});
    // Text puts CRLF after the last line as well; by the rules above, splitting this result gives
    // x and y again.
    EXPECT_EQ(e.Text(), QStringLiteral("x\r\ny\r\n"));
}

TEST(StringsEngine, CursorAndOtherFieldNames) {
    TQVXStringsDataEngine e;
    e.SetStrings({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    TQVXColumn text(nullptr), other(nullptr);
    text.FieldName = QStringLiteral("Text");
    // Differs from the engine's field name only in case, and the loop expects null for it on each
    // row: names are matched exactly.
    other.FieldName = QStringLiteral("text");
    QStringList seen;
    // The usual cursor walk: First, then Next until Eof. Reading the value inside the loop does
    // not move the cursor, so both columns see the same line.
    for (e.First(); !e.Eof(); e.Next()) {
        seen.append(e.GetFieldValue(&text).toString());
        EXPECT_TRUE(e.GetFieldValue(&other).isNull());
    }
    EXPECT_EQ(seen, e.Strings());
    EXPECT_TRUE(e.GetFieldValue(&text).isNull()); // past the end
    // Setting the lines copies them.
    QStringList source = {QStringLiteral("a")};
    e.SetStrings(source);
    // Appending changes only the local list; an engine that kept a reference to it would now count
    // two records.
    source.append(QStringLiteral("b"));
    EXPECT_EQ(e.RecordCount(), 1);
}
