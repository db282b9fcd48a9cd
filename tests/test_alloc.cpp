// The text writer's steady state allocates nothing per cell, and the fast
// number formatting agrees with the general one.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2TXT.h>
#include <cstdio>

#include <QBuffer>
#include <QRandomGenerator>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

void* operator new(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace QVX;

namespace {

// Allocations of one export of n rows into a memory stream.
long AllocationsFor(TQVXCustomDataEngine* engine, const QVXTest::TSampleTable* table, TDataSet* ds,
                    int rows, int* count) {
    *count = rows;
    TQVExportToText w;
    w.Options &= ~TQVOptions(soShowMessage);
    w.CharacterSet = csUTF8;
    if (ds) {
        w.ColumnSource = csDataSet;
        w.SetDataSet(ds);
    } else {
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(engine);
        table->FillColumns(w.Columns);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    out.buffer().reserve(rows * 64 + 4096);
    gAllocations = 0;
    gCounting = true;
    w.SaveToStream(&out);
    gCounting = false;
    EXPECT_EQ(w.ExportResult(), erCompleted);
    return gAllocations.load();
}

} // namespace

TEST(TextWriterAllocations, NonePerCellInTheSteadyState) {
    // A virtual engine with integers, floats and shared strings.
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("s")};
    t.Types = {ctInteger, ctDouble, ctString};
    const QString shared = QStringLiteral("some text");
    for (int i = 0; i < 4000; ++i) t.Rows.push_back({i * 7, i / 8.0, shared});
    auto engine = t.Engine();
    int small = 0, large = 0;
    t.Rows.resize(1000);
    const long a = AllocationsFor(engine.get(), &t, nullptr, 1000, &small);
    for (int i = 1000; i < 4000; ++i) t.Rows.push_back({i * 7, i / 8.0, shared});
    const long b = AllocationsFor(engine.get(), &t, nullptr, 4000, &large);
    // 3000 more rows x 3 cells: allow a few buffer growths, nothing per cell.
    EXPECT_LT(b - a, 50) << a << " vs " << b;
    RecordProperty("allocations", std::to_string(a) + "/" + std::to_string(b));

    // The same through a dataset's fields.
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("i"), ftInteger);
    ds.AddFieldDef(QStringLiteral("d"), ftFloat);
    ds.AddFieldDef(QStringLiteral("s"), ftString, 20);
    ds.Open();
    for (int i = 0; i < 1000; ++i) ds.AppendRecord({i, i / 4.0, shared});
    const long c = AllocationsFor(nullptr, nullptr, &ds, 1000, &small);
    for (int i = 0; i < 3000; ++i) ds.AppendRecord({i, i / 4.0, shared});
    const long d = AllocationsFor(nullptr, nullptr, &ds, 4000, &large);
    EXPECT_LT(d - c, 50) << c << " vs " << d;
}

TEST(TextWriterAllocations, FastFloatTextEqualsFloatToStr) {
    QRandomGenerator rng(42);
    QString out;
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, int(rng.bounded(22)) - 6);
        double v = (rng.generateDouble() - 0.5) * scale;
        if (i % 5 == 0) v = std::round(v * 100) / 100;
        for (QChar sep : {QChar(u'.'), QChar(u',')}) {
            TFormatSettings fs;
            fs.DecimalSeparator = sep;
            if (FormatFloatInto(v, sep, out)) {
                ASSERT_EQ(out, FloatToStr(v, fs)) << v;
            }
        }
    }
    // Against the C library's %.15g over fractions of every magnitude, where
    // the 15th digit is decided close to a halfway point.
    char ref[64];
    for (int i = 1; i < 200000; ++i) {
        for (double v : {i / 3.0, i / 7.0, i * 0.01, i * 1e-9 + 1e-4, i * 1234.567, -i / 9.0,
                         i * 0.1 + 1e9, 1.0 / i}) {
            if (!FormatFloatInto(v, u'.', out)) continue;
            std::snprintf(ref, sizeof ref, "%.15g", v);
            ASSERT_EQ(out, QLatin1String(ref)) << v;
        }
    }
    // Exact halfway cases round to even.
    for (double v : {123456789012345.5, 123456789012344.5, -99999999999999.25, 0.5 + 0x1p-40}) {
        ASSERT_TRUE(FormatFloatInto(v, u'.', out)) << v;
        std::snprintf(ref, sizeof ref, "%.15g", v);
        EXPECT_EQ(out, QLatin1String(ref)) << v;
    }
    FormatIntegerInto(-9223372036854775807LL, out);
    EXPECT_EQ(out, QStringLiteral("-9223372036854775807"));
}
