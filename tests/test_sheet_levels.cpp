// The XML spreadsheets show a detail level's caption in a row of its own
// where the level asks for it (dloShowCaption), and only then.
#include "TestUtil.h"
#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/zip/QVX2XLSX.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

QVXTest::TSampleTable Master() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("M1"), QStringLiteral("M2")};
    t.Types = {ctInteger, ctString};
    t.Rows = {{1, QStringLiteral("one")}, {2, QStringLiteral("two")}};
    return t;
}

QVXTest::TSampleTable Detail() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("D1"), QStringLiteral("D2")};
    t.Types = {ctString, ctInteger};
    t.Rows = {{QStringLiteral("d-x"), 10}, {QStringLiteral("d-y"), 20}};
    return t;
}

// The sheet's texts: the shared strings of XLSX, the whole file of Excel XML.
template <class T> QByteArray SheetTexts(bool ShowCaption, const QString& File) {
    const QVXTest::TSampleTable master = Master(), detail = Detail();
    auto me = master.Engine();
    auto de = detail.Engine();
    T w;
    QVXTest::UseTable(w, master, me.get(), File);
    TQVXDataLevel* L = w.DetailSources.Add();
    L->Caption = QStringLiteral("Lines of the order");
    if (ShowCaption) L->Options |= dloShowCaption;
    L->ColumnSource = csDataEngine;
    L->SetDataEngine(de.get());
    detail.FillColumns(L->Columns);
    w.Execute();
    EXPECT_EQ(w.ExportResult(), erCompleted);
    if (File.endsWith(u".xlsx")) {
        TZipArchive z;
        z.LoadFromFile(File);
        const int i = z.GetIndexByFileName(QStringLiteral("xl/sharedStrings.xml"));
        return i < 0 ? QByteArray() : z.GetUncompressed(i);
    }
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SheetLevels, CaptionRowOnlyWhereTheLevelShowsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (bool show : {true, false}) {
        SCOPED_TRACE(show ? "dloShowCaption" : "no caption");
        const QByteArray xlsx =
            SheetTexts<TQVExportToXLSX>(show, dir.filePath(QStringLiteral("l.xlsx")));
        const QByteArray exml =
            SheetTexts<TQVExportToExcelXML>(show, dir.filePath(QStringLiteral("l.xml")));
        // The detail rows are there either way.
        EXPECT_TRUE(xlsx.contains("d-y")) << xlsx.constData();
        EXPECT_TRUE(exml.contains("d-y"));
        // Once per master row: each level's table starts with its caption.
        EXPECT_EQ(xlsx.count("<t>Lines of the order</t>"), show ? 2 : 0) << xlsx.constData();
        EXPECT_EQ(exml.count("ss:Type=\"String\">Lines of the order</Data>"), show ? 2 : 0);
    }
}

} // namespace
