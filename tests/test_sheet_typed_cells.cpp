// The spreadsheet and table writers store numbers from the cell's value where
// nothing needs its text; the bytes must be the ones the text gives. A no-op
// OnGetCellParams makes every cell carry its text, so the two runs of each
// writer below must write the same file.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2DBF.h>
#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/writers/QVX2SPSS.h>
#include <QVExport/writers/QVX2WKS.h>
#include <QVExport/writers/xls/QVX2XLS.h>
#include <QVExport/zip/QVX2XLSX.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace QVX;

namespace {

using TFactory = std::function<std::unique_ptr<TQVExportToCellFile>()>;

// One writer under test. It holds a factory instead of a writer because each export builds a fresh
// instance, so no setting or handler carries over from one run to the next.
struct TWriterCase {
    const char* Name;
    TFactory Make;
    // DBF refuses numbers wider than its numeric fields.
    bool WideNumbers = true;
};

// The lambda yields a unique_ptr to T, which std::function converts to the base pointer TFactory
// promises.
template <class T> TFactory Writer() {
    return [] { return std::make_unique<T>(); };
}

// The captured version is set on each new writer, so one class gives several cases that differ
// only in the BIFF version.
template <class T> TFactory XlsWriter(TQVExportXLSVersion v) {
    return [v] {
        auto w = std::make_unique<T>();
        w->Version = v;
        // The conversion to the base pointer is spelled out because the lambda's return type is
        // deduced from this statement.
        return std::unique_ptr<TQVExportToCellFile>(std::move(w));
    };
}

// Only DBF clears WideNumbers; the other cases keep the default of true.
std::vector<TWriterCase> Writers() {
    return {
        {"XLS BIFF2", XlsWriter<TQVExportToXLS>(exvExcel2)},
        {"XLS BIFF4", XlsWriter<TQVExportToXLS>(exvExcel4)},
        {"XLS BIFF5", XlsWriter<TQVExportToXLS>(exvExcel5)},
        {"XLS BIFF8", XlsWriter<TQVExportToXLS>(exvExcel8)},
        {"XLSX", Writer<TQVExportToXLSX>()},
        {"Excel XML", Writer<TQVExportToExcelXML>()},
        {"DBF", Writer<TQVExportToDBF>(), false},
        {"SPSS", Writer<TQVExportToSPSS>()},
        {"WK1", Writer<TQVExportToWKS>()},
        {"WQ1", Writer<TQVExportToQuattro>()},
    };
}

// A file that can't be opened gives an empty array, the same as an empty file. Callers must check
// for that before comparing, since two failed reads would be equal.
QByteArray ReadFile(const QString& f) {
    QFile file(f);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Numbers and dates at the edges of their types, and NULLs.
void FillDataSet(TMemDataSet& DS, bool WideNumbers) {
    DS.AddFieldDef(QStringLiteral("I"), ftInteger);
    DS.AddFieldDef(QStringLiteral("L"), ftLargeint);
    DS.AddFieldDef(QStringLiteral("F"), ftFloat);
    DS.AddFieldDef(QStringLiteral("C"), ftCurrency);
    DS.AddFieldDef(QStringLiteral("D"), ftDate);
    DS.AddFieldDef(QStringLiteral("T"), ftTime);
    DS.AddFieldDef(QStringLiteral("DT"), ftDateTime);
    DS.AddFieldDef(QStringLiteral("S"), ftString, 20);
    // The fields are defined before the set is opened, and the records are appended after.
    DS.Open();
    // 2^53 + 1 is the first positive integer a double can't hold: it would round to 2^53. The
    // 64-bit limits and a negative value beyond 32 bits follow.
    const qlonglong wide[] = {(1LL << 53) + 1, std::numeric_limits<qlonglong>::min(),
                              std::numeric_limits<qlonglong>::max(), -(1LL << 40)};
    // Values on both sides of the 8-bit, 16-bit signed and 16-bit unsigned limits, then the 32-bit
    // limits, where a compact integer form stops being enough.
    const int ints[] = {0,
                        1,
                        -1,
                        255,
                        65535,
                        65536,
                        32767,
                        32768,
                        -32767,
                        -32768,
                        std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min()};
    // Includes a negative zero, sums and fractions with no exact binary form (0.1 + 0.2 gives
    // 0.30000000000000004), and magnitudes where a number's text may turn to an exponent.
    const double floats[] = {0.0,  -0.0,    0.1,        0.1 + 0.2,  1.0 / 3, 1e-7,
                             1e15, 1e16,    123456.789, -0.25,      1e300,   2.5,
                             -1.5, 65535.0, 1e-4,       0.000099999};
    // 1899-12-30 is day zero of the usual serial dates, so 1800-01-01 has a negative serial.
    // 1900-03-01 is the first day after the February 29, 1900 that Excel counts though it never
    // existed.
    const QDate days[] = {QDate(2024, 2, 29), QDate(1900, 3, 1),   QDate(1899, 12, 30),
                          QDate(1800, 1, 1),  QDate(9999, 12, 31), QDate(1970, 1, 1)};
    const QTime times[] = {QTime(0, 0), QTime(12, 34, 56), QTime(23, 59, 59), QTime(0, 0, 1)};
    // Equals the length of floats, so floats[i] stays in bounds and each float is used once. The
    // shorter arrays are cycled by their own lengths.
    const int n = 16;
    for (int i = 0; i < n; ++i) {
        const QDate d = days[i % 6];
        const QTime t = times[i % 4];
        // The narrow values stay small: the last is 15 * 1000003 = 15000045.
        const QVariant l = WideNumbers ? QVariant(wide[i % 4]) : QVariant(qlonglong(i) * 1000003);
        // The shift by 5 pairs each record's money with a different float: record 0 takes
        // floats[5], 1e-7, times 100. The narrow form gives cents, so record 3 holds 255 / 100 =
        // 2.55.
        const double money = WideNumbers ? floats[(i + 5) % n] * 100 : ints[i % 12] / 100.0;
        DS.AppendRecord({ints[i % 12], l, floats[i], money, d, t, QDateTime(d, t),
                         QStringLiteral("r%1").arg(i)});
    }
    DS.AppendRecord({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                     QVariant(), QVariant()});
}

// An engine that declares its columns' types.
class TTypedEngine : public TQVXVirtualDataEngine {
public:
    // Columns are matched by field name; a name missing from the map falls back to the base class.
    // The names are those EngineTable and ExportNumbers use.
    TFieldType DataTypeByColumn(TQVXColumn* c) const override {
        static const std::map<QString, TFieldType> types{{QStringLiteral("I"), ftInteger},
                                                         {QStringLiteral("L"), ftLargeint},
                                                         {QStringLiteral("F"), ftFloat},
                                                         {QStringLiteral("D"), ftDate},
                                                         {QStringLiteral("DT"), ftDateTime}};
        auto it = types.find(c->FieldName);
        return it != types.end() ? it->second : TQVXVirtualDataEngine::DataTypeByColumn(c);
    }
};

QVXTest::TSampleTable EngineTable(bool WideNumbers) {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("I"), QStringLiteral("L"), QStringLiteral("F"), QStringLiteral("D"),
               QStringLiteral("DT")};
    t.Types = {ctInteger, ctInteger, ctDouble, ctDate, ctDateTime};
    // One second before the end of a leap day; the third row adds that second and lands on
    // 2000-03-01 00:00:00.
    const QDateTime dt(QDate(2000, 2, 29), QTime(23, 59, 59));
    t.Rows = {
        {0, WideNumbers ? QVariant((1LL << 53) + 1) : QVariant(7), -0.0, QDate(2024, 1, 15), dt},
        {-32768, WideNumbers ? QVariant(qlonglong(1) << 40) : QVariant(12345), 1.0 / 3,
         QDate(1900, 3, 1), QDateTime(QDate(1970, 1, 1), QTime(0, 0))},
        {65536, -1, 1e15 + 0.5, QDate(1899, 12, 30), dt.addSecs(1)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    return t;
}

enum class TSource { DataSet, Engine };

// Exports with the writer's typed cells (Typed) or with texts for every cell.
QByteArray Export(const TWriterCase& c, TSource Source, TQVXLayout Layout, bool Typed,
                  const QString& File) {
    auto w = c.Make();
    w->AnimatedStatus = false;
    w->Options &= ~TQVOptions(soShowMessage);
    w->Options |= soExportBlankValues;
    w->Layout = Layout;
    // The typed and text runs pass different base names, so neither overwrites the other. The BIFF
    // cases may share a name, which does no harm because the bytes are read before the next case
    // runs.
    const QString file = File + w->Extension().toLower();
    w->SetFileName(file);
    if (!Typed)
        w->OnGetCellParams = [](QObject*, TField*, QString&, TFont&, TAlignment&, TColor&,
                                TCellType&) {};
    // The writer is handed plain pointers to these locals, so they are declared at function level
    // and not inside the branch that uses them: they must last until Execute returns.
    TMemDataSet ds;
    QVXTest::TSampleTable table = EngineTable(c.WideNumbers);
    TTypedEngine engine;
    if (Source == TSource::DataSet) {
        FillDataSet(ds, c.WideNumbers);
        w->ColumnSource = csDataSet;
        w->SetDataSet(&ds);
    } else {
        const QVXTest::TSampleTable* t = &table;
        engine.OnCount = [t](QObject*, int& n) { n = int(t->Rows.size()); };
        // The engine is captured by reference because the row comes from its own position. An
        // unknown field or a row out of range leaves v as it was passed in.
        engine.OnGetValue = [t, &engine](QObject*, TQVXColumn* col, QVariant& v) {
            const int k = t->Names.indexOf(col->FieldName);
            const int row = engine.CurrentRow();
            if (k >= 0 && row >= 0 && row < int(t->Rows.size()))
                v = t->Rows[size_t(row)][size_t(k)];
        };
        w->ColumnSource = csDataEngine;
        w->SetDataEngine(&engine);
        // Cleared first so that the columns are exactly those of the table.
        w->Columns.Clear();
        table.FillColumns(w->Columns);
    }
    w->Execute();
    EXPECT_EQ(w->ExportResult(), erCompleted) << c.Name;
    return ReadFile(file);
}

TEST(SheetTypedCells, ValuesWriteTheBytesTheirTextsWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TWriterCase& c : Writers()) {
        for (TSource source : {TSource::DataSet, TSource::Engine}) {
            for (TQVXLayout layout : {elColumnar, elReversedColumnar}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << (source == TSource::DataSet ? " dataset" : " engine")
                             << (layout == elColumnar ? " columnar" : " reversed"));
                const QString a = dir.filePath(QStringLiteral("typed"));
                const QString b = dir.filePath(QStringLiteral("text"));
                QByteArray typed, text;
                // The files hold the time of the run: both runs within one second.
                for (int attempt = 0; attempt < 5; ++attempt) {
                    // The second is noted before the first run and compared after the second. If
                    // it changed, the pair is written again; after five tries the last pair is
                    // compared as it is.
                    const qint64 start = QDateTime::currentSecsSinceEpoch();
                    typed = Export(c, source, layout, true, a);
                    text = Export(c, source, layout, false, b);
                    if (QDateTime::currentSecsSinceEpoch() == start) break;
                }
                // Two missing files would compare equal, so an empty result must fail here.
                ASSERT_FALSE(typed.isEmpty());
                // Comparing inside EXPECT_TRUE keeps whole binary files out of the failure
                // message.
                EXPECT_TRUE(typed == text) << "files differ";
            }
        }
    }
}

// A number text that OnGetCellParams changes is written as the new text, not
// as the source value.
QByteArray ExportNumbers(const TWriterCase& c, int I, double F, bool Edit, const QString& File) {
    auto w = c.Make();
    w->AnimatedStatus = false;
    w->Options &= ~TQVOptions(soShowMessage);
    const QString file = File + w->Extension().toLower();
    w->SetFileName(file);
    // The handler is installed for both runs, so both go through cell texts and differ only in
    // where the final text comes from.
    w->OnGetCellParams = [Edit](QObject*, TField*, QString& text, TFont&, TAlignment&, TColor&,
                                TCellType&) {
        if (!Edit) return;
        if (text == u"7")
            text = QStringLiteral("42");
        else if (text == u"3")
            text = QStringLiteral("-8");
    };
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("I"), QStringLiteral("F")};
    t.Types = {ctInteger, ctDouble};
    // Two equal rows, so the edit has to hold beyond the first record.
    t.Rows = {{I, F}, {I, F}};
    TTypedEngine engine;
    const QVXTest::TSampleTable* tp = &t;
    engine.OnCount = [tp](QObject*, int& n) { n = int(tp->Rows.size()); };
    engine.OnGetValue = [tp, &engine](QObject*, TQVXColumn* col, QVariant& v) {
        const int k = tp->Names.indexOf(col->FieldName);
        const int row = engine.CurrentRow();
        if (k >= 0 && row >= 0 && row < int(tp->Rows.size())) v = tp->Rows[size_t(row)][size_t(k)];
    };
    w->ColumnSource = csDataEngine;
    w->SetDataEngine(&engine);
    w->Columns.Clear();
    t.FillColumns(w->Columns);
    w->Execute();
    EXPECT_EQ(w->ExportResult(), erCompleted) << c.Name;
    return ReadFile(file);
}

TEST(SheetTypedCells, EditedNumberTextsWinOverTheirValues) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TWriterCase& c : Writers()) {
        SCOPED_TRACE(c.Name);
        QByteArray edited, plain;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const qint64 start = QDateTime::currentSecsSinceEpoch();
            // The edited run starts from 7 and 3.0 and rewrites their texts to 42 and -8; the
            // plain run has 42 and -8.0 as source values. A writer that stored the source value
            // despite the edit would put 7 and 3 in the first file, and the comparison would fail.
            edited = ExportNumbers(c, 7, 3.0, true, dir.filePath(QStringLiteral("edited")));
            plain = ExportNumbers(c, 42, -8.0, false, dir.filePath(QStringLiteral("plain")));
            if (QDateTime::currentSecsSinceEpoch() == start) break;
        }
        ASSERT_FALSE(edited.isEmpty());
        EXPECT_TRUE(edited == plain) << "the edited texts were not written";
    }
}

} // namespace
