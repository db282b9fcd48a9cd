// The format table the writers fill and the source table the run asks for
// engines: built-in entries, formats added at run time with an availability
// test, and who owns the engine of a run.
#include <QVExport/core/QVXLang.h>
#include <QVExport/core/QVXSourceEngines.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Drops a format registered by a test when it ends.
struct TScopedFormat {
    TTableTypeExport Type;
    ~TScopedFormat() { UnregisterFormat(Type); }
};

// Restores the registered factory of a kind of source when a test ends.
struct TScopedSourceFactory {
    TColumnSource Source;
    TQVXSourceEngineFactory Saved = SourceEngineFactory(Source);
    ~TScopedSourceFactory() { RegisterSourceEngine(Source, Saved); }
};

std::unique_ptr<TMemDataSet> TwoRows() {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef(QStringLiteral("NAME"), ftString, 10);
    ds->Open();
    ds->AppendRecord({QStringLiteral("a")});
    ds->AppendRecord({QStringLiteral("b")});
    return ds;
}

} // namespace

// Every writer unit of the library enters its format when the program
// starts, each with the extensions a file name picks it by.
TEST(FormatTable, BuiltInWritersAreRegisteredWithTheirExtensions) {
    const struct {
        TTableTypeExport Type;
        const char* Extension; // nullptr: none
    } cases[] = {
        {teText, "csv"},       {teText, "tsv"},      {teClipboard, nullptr}, {teHTML, "html"},
        {teXML, "xml"},        {teSQL, "sql"},       {teJSON, "json"},       {teLDIF, "ldif"},
        {teRTF, "rtf"},        {teXLS, "xls"},       {teSYLK, "slk"},        {teDIF, "dif"},
        {teWKS, "wk1"},        {teQuattro, "wq1"},   {teDBase, "dbf"},       {teSPSS, "sav"},
        {teExcel2007, "xlsx"}, {teWord2007, "docx"}, {teExcelXML, nullptr},  {tePDF, "pdf"}};
    for (const auto& c : cases) {
        const std::optional<TQVXFormat> f = FindFormat(c.Type);
        ASSERT_TRUE(f.has_value()) << TableTypeName(c.Type).toStdString();
        EXPECT_EQ(f->Name, TableTypeName(c.Type).mid(2));
        if (c.Extension) {
            TTableTypeExport t = teParadox;
            EXPECT_TRUE(FormatOfExtension(QString::fromLatin1(c.Extension).toUpper(), t));
            EXPECT_EQ(t, c.Type) << c.Extension;
        }
        if (c.Type == tePDF && !f->IsAvailable()) continue; // a build without FreeType
        std::unique_ptr<TQVExportBaseComponent> w = MakeExportComponent(c.Type);
        ASSERT_NE(w, nullptr) << TableTypeName(c.Type).toStdString();
        EXPECT_EQ(w->TableType(), c.Type);
    }
    // Formats no unit writes have no entry and no component.
    for (TTableTypeExport t : {teParadox, teExcel, teWord, teAccess, teADO, teOpenOffice}) {
        EXPECT_FALSE(FindFormat(t).has_value()) << TableTypeName(t).toStdString();
        EXPECT_FALSE(CanWriteFormat(t));
        EXPECT_EQ(CreateExportComponent(t), nullptr);
    }
}

// A library above the core adds a format with a test of this machine: the
// registry offers it only while the test says yes, and finds it by its
// extension and name.
TEST(FormatTable, RunTimeEntryFollowsItsAvailability) {
    ASSERT_FALSE(FindFormat(teOpenOffice).has_value());
    TScopedFormat scoped{teOpenOffice};
    bool installed = false;
    int made = 0;
    TQVXFormat f;
    f.Type = teOpenOffice;
    f.Name = QStringLiteral("OpenOffice");
    f.Extensions = {QStringLiteral("odt")};
    f.DisplayName = QStringLiteral("Writer document");
    f.Requires = QStringLiteral("an office");
    f.Available = [&] { return installed; };
    f.Create = [&](QObject* Owner) -> std::unique_ptr<TQVExportBaseComponent> {
        ++made;
        auto w = std::make_unique<TQVExportToText>(Owner);
        w->SetTableType(teOpenOffice);
        return w;
    };
    RegisterFormat(f);

    TTableTypeExport t = teText;
    EXPECT_TRUE(FormatOfExtension(u".ODT", t));
    EXPECT_EQ(t, teOpenOffice);
    EXPECT_TRUE(FormatOfName(u"openoffice", t));
    EXPECT_EQ(t, teOpenOffice);
    EXPECT_EQ(FormatDisplayName(teOpenOffice), QStringLiteral("Writer document"));

    EXPECT_FALSE(CanWriteFormat(teOpenOffice));
    EXPECT_EQ(MakeExportComponent(teOpenOffice), nullptr);
    EXPECT_EQ(made, 0); // no writer is made while the machine cannot write it

    installed = true;
    EXPECT_TRUE(CanWriteFormat(teOpenOffice));
    QObject owner;
    TQVExportBaseComponent* w = CreateExportComponent(teOpenOffice, &owner);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parent(), &owner); // the owner frees it
    EXPECT_EQ(made, 1);

    // A second registration of the type replaces the first.
    f.Extensions = {QStringLiteral("fodt")};
    RegisterFormat(f);
    EXPECT_FALSE(FormatOfExtension(u"odt", t));
    EXPECT_TRUE(FormatOfExtension(u"fodt", t));
    int entries = 0;
    for (const TQVXFormat& e : RegisteredFormats()) entries += e.Type == teOpenOffice;
    EXPECT_EQ(entries, 1);

    UnregisterFormat(teOpenOffice);
    EXPECT_FALSE(CanWriteFormat(teOpenOffice));
    EXPECT_EQ(FormatDisplayName(teOpenOffice), DefaultLanguageString(29 + int(teOpenOffice)));
}

// The run makes the engine of a dataset source from the registered factory
// and frees it when the run ends; the application's engine stays its own.
TEST(SourceTable, RunOwnsTheEngineItMadeOnly) {
    TScopedSourceFactory scoped{csDataSet};
    QPointer<TQVXCustomDataEngine> made;
    RegisterSourceEngine(csDataSet, [&](const TQVXSourceRequest& r) {
        auto e = std::make_unique<TQVXDatasetDataEngine>();
        e->SetDataset(r.DataSet);
        made = e.get();
        return std::unique_ptr<TQVXCustomDataEngine>(std::move(e));
    });
    QTemporaryDir dir;
    auto ds = TwoRows();
    {
        TQVExportToText w;
        w.AnimatedStatus = false;
        w.ColumnSource = csDataSet;
        w.SetDataSet(ds.get());
        w.SetFileName(dir.filePath(QStringLiteral("a.txt")));
        w.Execute();
        EXPECT_EQ(w.ExportResult(), erCompleted);
        EXPECT_EQ(w.ExportedRecordCount(), 2);
        EXPECT_TRUE(made.isNull()); // freed with the end of the run
    }

    TQVXDatasetDataEngine own;
    own.SetDataset(ds.get());
    {
        TQVExportToText w;
        w.AnimatedStatus = false;
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(&own);
        w.SetFileName(dir.filePath(QStringLiteral("b.txt")));
        w.Execute();
        EXPECT_EQ(w.ExportResult(), erCompleted);
    }
    EXPECT_EQ(own.GetDataset(), ds.get()); // still alive and untouched
}

// Without a factory for the kind of source the run fails as a wrong source,
// and writes no file.
TEST(SourceTable, NoFactoryFailsTheRun) {
    TScopedSourceFactory scoped{csDataSet};
    RegisterSourceEngine(csDataSet, {});
    QTemporaryDir dir;
    auto ds = TwoRows();
    TQVExportToText w;
    w.AnimatedStatus = false;
    w.Options &= ~TQVOptions(soShowMessage);
    w.ColumnSource = csDataSet;
    w.SetDataSet(ds.get());
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    w.SetFileName(file);
    EXPECT_THROW(w.Execute(), EConvertError);
    EXPECT_EQ(w.ExportResult(), erFailed);
    EXPECT_FALSE(QFile::exists(file));
}
