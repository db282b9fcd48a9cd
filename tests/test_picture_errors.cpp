// A picture that is none fails the run with the same row number whichever
// document writer meets it.
#include "TestUtil.h"

#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2RTF.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Runs one export that is expected to fail on a bad picture and returns the error's message, in
// which the test looks for the row number, for HTML and RTF and with AddTitle off and on. On the
// way it checks that the run is marked as failed and leaves no file behind, so the next run can
// use the same name.
template <class Writer> QString FailureOf(TDataSet* Source, bool Title, const QString& File) {
    Writer w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(Source);
    w.AddTitle = Title;
    w.SetFileName(File);
    try {
        w.Execute();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(w.ExportResult(), erFailed);
        EXPECT_FALSE(QFile::exists(File));
        return e.Message();
    }
    ADD_FAILURE() << "no error for " << File.toStdString();
    return {};
}

} // namespace

TEST(PictureErrors, RowsAreCountedFromOneInEveryWriter) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("PIC"), ftGraphic);
    ds.Open();
    QTemporaryDir dir;
    for (const int bad : {1, 3}) {
        ds.EmptyDataSet();
        // Only the bad row holds bytes, the others are null. With bad = 3 the two null pictures
        // must be passed over yet still counted, so the message says row 3, and the title must not
        // shift that count.
        for (int r = 1; r <= 3; ++r)
            ds.AppendRecord({r, r == bad ? QVariant(QByteArray("not a picture")) : VarNull()});
        const QString row = QStringLiteral("row %1").arg(bad);
        for (const bool title : {false, true}) {
            const QString html = FailureOf<TQVExportToHTML>(&ds, title, dir.filePath("bad.htm"));
            const QString rtf = FailureOf<TQVExportToRTF>(&ds, title, dir.filePath("bad.rtf"));
            EXPECT_TRUE(html.contains(row)) << html.toStdString();
            EXPECT_TRUE(rtf.contains(row)) << rtf.toStdString();
        }
    }
}
