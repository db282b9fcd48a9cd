// Column model, engines, component defaults and the export run.
#include "TestUtil.h"
#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SysUtils.h>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

// A component whose work step walks the engine and records the rows.
class TRecordingExport : public TQVExportBaseComponent {
public:
    using TQVExportBaseComponent::TQVExportBaseComponent;
    // One entry per record, its cells joined by a bar. Prepare only appends, so a second run of
    // the same component adds to the rows of the first.
    QStringList Rows;
    // Optional hook called before the engine is touched. Tests use it to look at global state in
    // the middle of a run or to throw from there.
    std::function<void()> DuringPrepare;
    // Execute reaches this step after the columns and separators of the run are set up. It reads
    // through the engine and not the data set, so the same walk serves each column source, and it
    // puts the engine back to its saved position at the end.
    void Prepare() override {
        if (DuringPrepare) DuringPrepare();
        TQVXCustomDataEngine* e = SourceDataEngine();
        e->SavePosition();
        for (e->First(); !e->Eof(); e->Next()) {
            QStringList cells;
            for (const auto& c : Columns) cells << VarToStr(e->GetFieldValue(c.get()));
            Rows << cells.join(u'|');
        }
        e->RestorePosition();
    }
};

} // namespace

TEST(ColumnModel, NewItemsHaveTheirDefaults) {
    TRecordingExport comp;
    TQVXColumn* c = comp.Columns.Add();
    // Band indexes start at 0, so -1 means that the column belongs to no band.
    EXPECT_EQ(c->BandIndex, -1);
    EXPECT_EQ(c->DataType, ctString);
    EXPECT_TRUE(c->Visible);
    EXPECT_EQ(c->Color, clWhite);
    EXPECT_EQ(c->Title.Color, clSilver);
    EXPECT_EQ(c->Title.Alignment, taLeftJustify);
    // The column takes its font from the component that owns the list, so the comparison is with
    // comp and not with a fixed font.
    EXPECT_EQ(c->Font, comp.DefaultFont); // the component's default font
    TQVXColumnBand* b = comp.Bands.Add();
    EXPECT_EQ(b->Alignment, taCenter);
    EXPECT_TRUE(b->Visible);
    EXPECT_EQ(b->Color, clSilver);
    EXPECT_EQ(comp.Columns.GetOwner(), &comp);
}

TEST(ColumnModel, MergedColumnsAndLookup) {
    TQVXColumns cols(nullptr);
    for (int i = 0; i < 3; ++i) {
        auto* c = cols.Add();
        c->BandIndex = 0;
        c->FieldName = i == 0 ? QStringLiteral("NAME") : QStringLiteral("F%1").arg(i);
    }
    // No column has band 5, so the count is zero. With all three columns in band 0, the run that
    // starts at the first one is 3 long.
    EXPECT_EQ(cols.MergedColCount(0, 5), 0);
    EXPECT_EQ(cols.MergedColCount(0, 0), 3);
    // Hiding the middle column breaks the run: the count from column 0 is 1 and not 2, because the
    // visible column behind the gap is no longer adjacent.
    cols[1]->Visible = false;
    EXPECT_EQ(cols.MergedColCount(0, 0), 1);
    EXPECT_EQ(cols.MergedColStart(0), 0);
    // Field names are compared with case, and -1 reports that none matches.
    EXPECT_EQ(cols.ColumnByFieldName(QStringLiteral("Name")), -1);
    EXPECT_EQ(cols.ColumnByFieldName(QStringLiteral("NAME")), 0);
}

TEST(ColumnModel, ItemCaptionAndAssign) {
    TQVXColumns cols(nullptr);
    auto* c = cols.Add();
    c->FieldName = QStringLiteral("CUSTNO");
    c->Title.Caption = QStringLiteral("Customer");
    // The full caption joins field name and title, but shows the text once when both are equal.
    EXPECT_EQ(c->GetItemCaption(dfFull), QStringLiteral("CUSTNO  :  Customer"));
    c->Title.Caption = QStringLiteral("CUSTNO");
    EXPECT_EQ(c->GetItemCaption(dfFull), QStringLiteral("CUSTNO"));
    c->Width = 7;
    // A made-up address that must not be dereferenced. It only has to differ from null, so that a
    // copied pointer would be noticed in the target column.
    c->Field = reinterpret_cast<TField*>(0x1);
    auto* d = cols.Add();
    // Copies the values into the existing second item instead of exchanging the object, so the
    // pointer d stays valid.
    cols.SetItems(1, *c);
    EXPECT_EQ(d->Width, 7);
    EXPECT_EQ(d->Title.Caption, QStringLiteral("CUSTNO"));
    EXPECT_EQ(d->Field, nullptr); // the run-time field is not copied
    // Takes the made-up address out again before the list and its columns are destroyed.
    c->Field = nullptr;
    TQVXColumnBands bands(nullptr);
    // A band cannot be assigned to a column; the mismatch of item classes is raised as an error
    // and not ignored.
    EXPECT_THROW(d->Assign(*bands.Add()), EConvertError);
}

TEST(ColumnModel, GetValueTypeTable) {
    // The flag makes a zero number count as blank: 0 gives ctBlank with it and ctInteger without,
    // while 2.5 stays ctDouble. A null value is ctBlank in the rows that have one. With the flag
    // set, a date comes out as ctString. False, an empty memo and the text "0" are not blank.
    struct Case {
        TFieldType t;
        QVariant v;
        bool blank;
        TCellType expected;
    } cases[] = {
        {ftInteger, 0, true, ctBlank},
        {ftInteger, 0, false, ctInteger},
        {ftLargeint, VarNull(), true, ctBlank},
        {ftFloat, 0.0, true, ctBlank},
        {ftFloat, 2.5, true, ctDouble},
        {ftCurrency, 1, false, ctCurrency},
        {ftDate, QDate(2020, 1, 2), true, ctString},
        {ftDate, QDate(2020, 1, 2), false, ctDate},
        {ftDate, VarNull(), true, ctBlank},
        {ftTime, QTime(1, 2), false, ctTime},
        {ftDateTime, QDateTime(), false, ctDateTime},
        {ftBoolean, false, true, ctBoolean},
        {ftBlob, QByteArray("x"), false, ctBLOB},
        {ftWideMemo, QString(), false, ctMEMO},
        {ftGraphic, QByteArray(), true, ctGraphic},
        {ftWideString, QStringLiteral("0"), true, ctString},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetValueType(c.t, c.v, c.blank), c.expected) << int(c.t) << " " << c.blank;
    // The way back is not an exact inverse. A blank cell becomes a string field, and ctMEMO gives
    // ftMemo even if it came from ftWideMemo.
    EXPECT_EQ(CellType2FieldType(ctBlank), ftString);
    EXPECT_EQ(CellType2FieldType(ctMEMO), ftMemo);
    EXPECT_EQ(CellType2FieldType(ctBLOB), ftBlob);
}

TEST(ColumnModel, GroupingChanges) {
    TQVXGroupings g(nullptr);
    auto* a = g.Add();
    // Without an expression a group never changes. With one, a current value that has not been set
    // yet counts as a change, which opens the first group.
    EXPECT_FALSE(a->GroupIsChanged()); // no expression
    a->Expression = QStringLiteral("X");
    EXPECT_TRUE(a->GroupIsChanged()); // current value Empty
    a->SetCurrValue(1);
    g.InitPrevDataValues();
    // From here on the answer depends on comparing the two values: 1 against 1 is no change, 2
    // against 1 is.
    a->SetPrevValue(1);
    EXPECT_FALSE(a->GroupIsChanged());
    a->SetCurrValue(2);
    EXPECT_TRUE(a->GroupIsChanged());
}

TEST(Engines, VirtualEngineWalksCountedRows) {
    TQVXVirtualDataEngine e;
    // The comma operator runs First before Eof is asked. Without a row count from the application
    // the engine has no rows.
    EXPECT_TRUE((e.First(), e.Eof())); // no OnCount: Eof at once
    int visits = 0;
    e.OnCount = [](QObject*, int& n) { n = 3; };
    // Setting Abort in OnNext does not shorten the pass: the row count alone ends it, and the loop
    // still makes three visits.
    e.OnNext = [](QObject*, bool& Abort) { Abort = true; }; // does not end the pass
    for (e.First(); !e.Eof(); e.Next()) ++visits;
    EXPECT_EQ(visits, 3);
    TQVXColumns cols(nullptr);
    // With no handler to supply a value the cell is null, not an error.
    EXPECT_TRUE(VarIsNull(e.GetFieldValue(cols.Add())));
    TQVXCustomDataEngine base;
    base.First();
    EXPECT_TRUE(base.Eof());
    TQVXColumnBands bands(nullptr);
    // Makes sure that the list is not empty, so that the clearing done by FillColumns can be seen.
    // The handler gets the caller's own list, not a copy, and can add columns to it.
    cols.Add();
    TQVXColumns* seen = nullptr;
    base.OnFillColumns = [&](TQVXColumns* s) { seen = s; };
    base.FillColumns(&cols, &bands, false);
    EXPECT_EQ(cols.Count(), 0);
    EXPECT_EQ(seen, &cols);
}

TEST(Component, DefaultsOfANewComponent) {
    TRecordingExport comp;
    EXPECT_EQ(comp.CharacterSet, csUnicode);
    // Comparing the whole option set as a number catches any changed default, also of options that
    // are not named in the next check.
    EXPECT_EQ(int(comp.Options.toInt()), 8626);
    EXPECT_TRUE(comp.Has(soShowMessage) && comp.Has(soAutoCloseStatistic) && comp.Has(soRowLines));
    EXPECT_EQ(comp.Separator, QStringLiteral("\t"));
    EXPECT_EQ(comp.RecordSeparator, QStringLiteral("\r\n"));
    // The default qualifier is a string of one zero character, not an empty string. The size is an
    // ASSERT because the next line reads that character.
    ASSERT_EQ(comp.TextQualifier.size(), 1);
    EXPECT_EQ(comp.TextQualifier[0].unicode(), 0);
    EXPECT_TRUE(comp.ExportIfEmpty);
    EXPECT_TRUE(comp.AnimatedStatus);
    EXPECT_EQ(comp.TitleStatus, QStringLiteral("Exporting..."));
    EXPECT_EQ(comp.KeyGenerator, QStringLiteral("QVExport 5.0 (b17)"));
    EXPECT_EQ(comp.ColumnSource, csDBGrid);
    EXPECT_EQ(comp.DefaultFont.Name, QStringLiteral("Arial"));
    EXPECT_EQ(comp.DefaultFont.Size, 8);
    EXPECT_EQ(comp.Statistic.UpdateStep, 1);
    // Only the end is compared, since the folder in front of the default name may differ between
    // systems.
    EXPECT_TRUE(comp.FileName().endsWith(QStringLiteral("QVExport.EXP")));
    // Published properties are reachable by name.
    EXPECT_EQ(comp.property("Separator").toString(), QStringLiteral("\t"));
    // QObject's setProperty returns true only for a declared property; for an unknown name it
    // would add a dynamic one and return false.
    EXPECT_TRUE(comp.setProperty("RowsPerFile", 5));
    EXPECT_EQ(comp.RowsPerFile, 5);
}

TEST(Component, TableTypeChangesTheExtension) {
    // A type with an extension replaces the present one or adds it; the dot in the folder "a.b"
    // must not be taken for the start of an extension. The clipboard and teExcelXML remove it,
    // while teADO leaves the name alone.
    struct Case {
        TTableTypeExport t;
        const char* before;
        const char* after;
    } cases[] = {
        {teClipboard, "C:\\Data\\x.xls", "C:\\Data\\x"},
        {teADO, "C:\\Data\\x.xls", "C:\\Data\\x.xls"},
        {teHTML, "/tmp/a.b/report", "/tmp/a.b/report.HTM"},
        {teExcel2007, "/tmp/out.csv", "/tmp/out.XLSX"},
        {teExcelXML, "/tmp/out.csv", "/tmp/out"},
    };
    for (const auto& c : cases) {
        TRecordingExport comp;
        // The name has to be set first, because SetTableType changes the extension of the name
        // present at that moment.
        comp.SetFileName(QString::fromUtf8(c.before));
        comp.SetTableType(c.t);
        EXPECT_EQ(comp.FileName(), QString::fromUtf8(c.after));
    }
    EXPECT_EQ(TQVExportBaseComponent::GetDefExt(teWKS), QStringLiteral(".WK1"));
    EXPECT_EQ(TQVExportBaseComponent::GetDefExt(teClipboard), QString());
}

TEST(Component, StyleColours) {
    TQVExportStyle s;
    EXPECT_EQ(s.Style(), esNormal);
    EXPECT_EQ(s.OddColor, 0u);
    s.SetStyle(esBrick);
    EXPECT_EQ(s.OddColor, 0x00CFDFDFu);
    EXPECT_EQ(s.EvenColor, 0x00A0BFBFu);
    // A colour set by hand must survive setting the style that is already active; only a real
    // change of style loads new colours.
    s.OddColor = 0x123456;
    s.SetStyle(esBrick); // the same style changes nothing
    EXPECT_EQ(s.OddColor, 0x123456u);
    s.SetStyle(esPriceList);
    EXPECT_EQ(s.OddColor, cl3DLight);
    EXPECT_EQ(ColorToRGB(s.EvenColor), 0xFFFFFFu); // window background resolves to white
    TRecordingExport comp;
    comp.ExportStyle.SetStyle(esBrick);
    TColor c = clWhite;
    // The colour is passed by reference and overwritten. Number 3 gets the odd colour, while -1
    // gets the even one.
    comp.AssignStyle(3, c);
    EXPECT_EQ(c, 0x00CFDFDFu);
    comp.AssignStyle(-1, c);
    EXPECT_EQ(c, 0x00A0BFBFu);
}

TEST(Component, RegionalDateOrders) {
    // The order follows from the parts between the separators, the zeros from doubled day and
    // month letters and the year length from yyyy. "d-yyyy-M" gives day, year, month, no zeros and
    // four digits. If the separator is not in the format, the order falls back to month, day,
    // year, but the two flags are still read.
    struct Case {
        const char* format;
        QChar sep;
        TQVXDateOrder order;
        bool zeros, four;
    } cases[] = {
        {"dd.MM.yyyy", u'.', doDMY, true, true}, {"M/d/yy", u'/', doMDY, false, false},
        {"yyyy-MM-dd", u'-', doYMD, true, true}, {"yyyy/dd/MM", u'/', doYDM, true, true},
        {"d-yyyy-M", u'-', doDYM, false, true},  {"M.yy.d", u'.', doMYD, false, false},
        {"dd.MM.yyyy", u'/', doMDY, true, true}, // separator not found
    };
    for (const auto& c : cases) {
        TQVXDataFormats f;
        f.LoadDateSettings(QString::fromLatin1(c.format), c.sep);
        EXPECT_EQ(f.DateOrder, c.order) << c.format;
        EXPECT_EQ(f.LeadingZerosInDate, c.zeros) << c.format;
        EXPECT_EQ(f.FourDigitYear, c.four) << c.format;
    }
    TQVXDataFormats f;
    f.DateOrder = doDMY;
    f.LeadingZerosInDate = true;
    f.FourDigitYear = true;
    f.DateSeparator = u'.';
    // The way back from the fields to a format: leading zeros double the day and month letters.
    // Without them and without a four-digit year each part shrinks to one letter.
    EXPECT_EQ(f.GetDateFormat(), QStringLiteral("DD.MM.YYYY"));
    f.DateOrder = doMDY;
    f.LeadingZerosInDate = false;
    f.FourDigitYear = false;
    f.DateSeparator = u'/';
    EXPECT_EQ(f.GetDateFormat(), QStringLiteral("M/D/Y"));
    // A zero character means no separator, so the parts are joined directly and no zero character
    // enters the format.
    f.TimeSeparator = QChar(0);
    EXPECT_EQ(f.GetTimeFormat(), QStringLiteral("HHNNSS"));
}

TEST(Run, MissingSourcesFailWithTheirMessages) {
    struct Case {
        TColumnSource src;
        const char* message;
    } cases[] = {
        {csDataSet, "Property Dataset is not specified."},
        {csDBGrid, "Property DBGrid is not specified."},
        {csDataEngine, "Property DataEngine is not specified."},
    };
    for (const auto& c : cases) {
        TRecordingExport comp;
        // Without soShowMessage the failure leaves Execute as an exception, which this loop needs
        // in order to read the message.
        comp.Options &= ~TQVOptions(soShowMessage);
        comp.ColumnSource = c.src;
        // A column made by the application, present before the run. A failed run may clear columns
        // it has filled itself, but not this one.
        comp.Columns.Add()->FieldName = QStringLiteral("mine");
        try {
            comp.Execute();
            ADD_FAILURE() << "no exception";
        } catch (const EQVXInvalidPropertyException& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        // The result is set even though Execute ended with an exception.
        EXPECT_EQ(comp.ExportResult(), erFailed);
        ASSERT_EQ(comp.Columns.Count(), 1); // the application's columns stay
    }
    // With soShowMessage the failure becomes a message box where a user
    // interface shows one, and is not raised; without one it is raised.
    {
        // This part has to come before the MessageBox hook is installed: the default options
        // include soShowMessage, and it is the missing hook that makes Execute raise the error.
        TRecordingExport comp;
        comp.ColumnSource = csDataSet;
        EXPECT_THROW(comp.Execute(), EQVXInvalidPropertyException);
        EXPECT_EQ(comp.ExportResult(), erFailed);
    }
    QString shown;
    // The hook is global and holds a reference to the local string, so it must be reset before the
    // test ends. Otherwise a later test could call it with a dead reference.
    PlatformHooks().MessageBox = [&](const QString& t, const QString&, TMsgDlgType, int) {
        shown = t;
        return int(mrOk);
    };
    TRecordingExport comp;
    comp.ColumnSource = csDataSet;
    EXPECT_NO_THROW(comp.Execute());
    // The shown text is language string 3, a colon and a blank, then the message of the exception.
    EXPECT_EQ(shown, QStringLiteral("Error in data export.: Property Dataset is not specified."));
    EXPECT_EQ(comp.ExportResult(), erFailed);
    PlatformHooks().MessageBox = nullptr;
}

TEST(Run, SeparatorsRestoredAfterSuccessAndFailure) {
    // This is a reference to the global settings, so later reads of fs see what the run leaves
    // behind; the copy in the next line keeps the values from before the test.
    TFormatSettings& fs = FormatSettings();
    const TFormatSettings saved = fs;
    // The application's separators differ from those given to the component below, so a missing
    // switch and a missing restore would both be noticed.
    fs.DecimalSeparator = u',';
    fs.DateSeparator = u'.';
    TQVXVirtualDataEngine e;
    e.OnCount = [](QObject*, int& n) { n = 2; };
    // The same run once succeeds and once throws from within Prepare. Both ways must leave the
    // global separators as they were, and only the result differs.
    for (bool fail : {false, true}) {
        TRecordingExport comp;
        comp.Options &= ~TQVOptions(soShowMessage);
        comp.ColumnSource = csDataEngine;
        comp.SetDataEngine(&e);
        comp.DataFormats.DecimalSeparator = u'.';
        comp.DataFormats.DateSeparator = u'-';
        QChar during;
        comp.DuringPrepare = [&] {
            // Reads the global setting in the middle of the run, where the component's separator
            // must be in force.
            during = FormatSettings().DecimalSeparator;
            if (fail) throw std::runtime_error("handler failed");
        };
        if (fail)
            EXPECT_THROW(comp.Execute(), std::runtime_error);
        else
            comp.Execute();
        EXPECT_EQ(during, QChar(u'.'));
        EXPECT_EQ(fs.DecimalSeparator, QChar(u','));
        EXPECT_EQ(fs.DateSeparator, QChar(u'.'));
        EXPECT_EQ(comp.ExportResult(), fail ? erFailed : erCompleted);
    }
    // An exception from the application's OnAfterExecute handler too.
    TRecordingExport comp;
    comp.ColumnSource = csDataEngine;
    comp.SetDataEngine(&e);
    comp.DataFormats.DecimalSeparator = u'.';
    comp.OnAfterExecute = [](QObject*) { throw std::runtime_error("after"); };
    EXPECT_THROW(comp.Execute(), std::runtime_error);
    EXPECT_EQ(fs.DecimalSeparator, QChar(u','));
    // Gives the global settings back to the tests that follow.
    fs = saved;
}

TEST(Run, DefaultColumnsFilledAndCleared) {
    // Fields are defined before Open and records are appended after it. The component gets no
    // columns, so Execute has to build them from the two fields.
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.AddFieldDef(QStringLiteral("NAME"), ftString, 20);
    ds.Open();
    ds.AppendRecord({1, QStringLiteral("a")});
    ds.AppendRecord({2, QStringLiteral("b")});
    TRecordingExport comp;
    comp.ColumnSource = csDataSet;
    comp.SetDataSet(&ds);
    comp.Execute();
    EXPECT_EQ(comp.ExportResult(), erCompleted);
    EXPECT_EQ(comp.Rows, QStringList({QStringLiteral("1|a"), QStringLiteral("2|b")}));
    // Columns that the run built itself are gone afterwards, so the next run starts from the data
    // set's fields again. The recorded rows stay.
    EXPECT_EQ(comp.Columns.Count(), 0);
    comp.RightToLeft = true;
    // Called directly, outside a run, the default columns remain. With RightToLeft their order is
    // reversed, so NAME comes before ID.
    comp.BuildDefaultColumns();
    ASSERT_EQ(comp.Columns.Count(), 2);
    EXPECT_EQ(comp.Columns[0]->FieldName, QStringLiteral("NAME"));
    EXPECT_TRUE(comp.Columns[0]->Title.Font.Bold());
}

TEST(Run, FreeNotificationEmptiesReferences) {
    TRecordingExport comp;
    // Both sources are made with new because they have to be deleted while the component is still
    // alive.
    auto* ds = new TMemDataSet();
    auto* engine = new TQVXVirtualDataEngine();
    comp.SetDataSet(ds);
    comp.SetDataEngine(engine);
    TQVXDataLevel* level = comp.DetailSources.Add();
    // The data set is referenced twice, by the component and by a detail level; its destruction
    // must clear both, or one of them would keep a dangling pointer.
    level->SetDataSet(ds);
    EXPECT_EQ(level->Caption, QStringLiteral("Detail1"));
    EXPECT_EQ(comp.DetailSources.Add()->Caption, QStringLiteral("Detail2"));
    delete ds;
    delete engine;
    EXPECT_EQ(comp.DataSet(), nullptr);
    EXPECT_EQ(comp.DataEngine(), nullptr);
    EXPECT_EQ(level->DataSet(), nullptr);
}

TEST(Run, UnsupportedGridIsRejected) {
    TRecordingExport comp;
    // A bare QObject stands for a control that is no grid. Its object name is part of the expected
    // message.
    QObject edit;
    edit.setObjectName(QStringLiteral("Edit1"));
    try {
        comp.SetDBGrid(&edit);
        ADD_FAILURE() << "accepted";
    } catch (const EQVXNotSupportedClassException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Assigned DBGrid (Edit1) is not a supported type"));
    }
    // The refused object must not stay behind as the grid.
    EXPECT_EQ(comp.DBGrid(), nullptr);
}

TEST(Run, ResultMessagesAndLanguageEvent) {
    // With no OnCount the engine has no rows. The export still completes and reports success,
    // since ExportIfEmpty is true by default.
    TQVXVirtualDataEngine e;
    QString shown;
    PlatformHooks().MessageSink = [&](const QString& t, TMsgDlgType) { shown = t; };
    TRecordingExport comp;
    comp.AnimatedStatus = false;
    comp.ColumnSource = csDataEngine;
    comp.SetDataEngine(&e);
    comp.SetFileName(QStringLiteral("/tmp/a.txt"));
    comp.Execute();
    EXPECT_EQ(shown, QStringLiteral("The /tmp/a.txt file was successfully generated."));
    // The handler changes the template before the file name is put in: the fixed words turn to
    // upper case, while the path keeps its lower-case letters.
    comp.OnGetLanguageString = [](QObject*, int, QString& t) { t = t.toUpper(); };
    comp.Execute();
    EXPECT_EQ(shown, QStringLiteral("THE /tmp/a.txt FILE WAS SUCCESSFULLY GENERATED."));
    EXPECT_EQ(comp.GetLanguageString(55), QString());
    // The sink is global and refers to the local string, so it is removed before that string goes
    // out of scope.
    PlatformHooks().MessageSink = nullptr;
}
