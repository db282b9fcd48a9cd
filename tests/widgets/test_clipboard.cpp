// The clipboard writer through Qt's clipboard.
#include "../TestUtil.h"
#include <QVExport/ui/QVXQtHooks.h>
#include <QVExport/writers/QVX2CLP.h>

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

using namespace QVX;

TEST(ClipboardWriter, PutsTheTextOnTheQtClipboardAndAppends) {
    // The writer reaches Qt's clipboard through these hooks, so they are installed before the
    // first Execute and removed at the end.
    InstallQtHooks();
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {ctInteger, ctString};
    t.Rows = {{1, QStringLiteral("x y")}, {2, QString::fromUtf8("Żółć € 日本")}};
    auto e = t.Engine();
    // The old text must be gone after the first run, which does not merge; the expected result
    // holds no "before".
    QApplication::clipboard()->setText(QStringLiteral("before\r\n"));
    for (bool merge : {false, true}) {
        TQVExportToClipboard w;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(e.get());
        t.FillColumns(w.Columns);
        w.AddTitle = true;
        // Only the second pass merges. Its text follows the first one's complete, title row
        // included, hence body twice.
        if (merge) w.Options |= soMergeData;
        w.Execute();
        ASSERT_EQ(w.ExportResult(), erCompleted);
        EXPECT_TRUE(w.FileName().isEmpty() || !w.FileName().endsWith(u'.'));
    }
    const QString body = QString::fromUtf8("A\tB\r\n1\tx y\r\n2\tŻółć € 日本\r\n");
    // The second run appended its text to what the first one left.
    EXPECT_EQ(QApplication::clipboard()->text(), body + body);
    UninstallQtHooks();
}
