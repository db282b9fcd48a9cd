// SQL, JSON and LDIF writers beside the delimited-text writer on the same
// 1,000,000 rows x 10 columns from a virtual engine: cells per second and the
// peak resident memory of each run.
#include <QVExport/core/QVXEngine.h>
#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2LDIF.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using namespace QVX;

namespace {

// The value handler relies on this number: columns 0 to 3 are integers, 4 to 6 floats and 7 to 9
// texts. A higher count would index past the three texts.
constexpr int kCols = 10;

// An unset variable gives 1,000,000 rows. Text that is not a number becomes 0 in atoi and is then
// raised to 1.
int RowCount() {
    const char* e = std::getenv("QVX_BENCH_ROWS");
    return e ? std::max(1, std::atoi(e)) : 1000000;
}

// Peak resident set size in kB since the last reset.
long PeakKB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    // The line looks like "VmHWM:   51200 kB". Skipping the 6 characters of the label leaves
    // blanks, which atol passes over, and it stops at the unit. The result is 0 if the file or the
    // line is absent.
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
// On Linux, writing 5 here sets the peak back to the current resident size. Without it a run would
// report the highest peak of the runs before it. The temporary stream closes at the end of the
// statement, which flushes the write.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Four integers, three floats and three texts per row.
std::unique_ptr<TQVXVirtualDataEngine> MakeEngine(int rows) {
    auto e = std::make_unique<TQVXVirtualDataEngine>();
    e->OnCount = [rows](QObject*, int& n) { n = rows; };
    // The handler keeps a plain pointer because the engine owns the handler. Returning the
    // unique_ptr moves ownership, not the engine, so the pointer stays valid.
    auto* raw = e.get();
    const QString texts[3] = {QStringLiteral("alpha beta"), QStringLiteral("it's \"quoted\""),
                              QString::fromUtf8("Grüße, Ωμέγα")};
    e->OnGetValue = [raw, texts](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = raw->CurrentRow();
        const int k = c->Precision; // column number
        // At row 2, column 3 gives 23, column 5 gives 5.5 and column 8 gives the text with quotes.
        if (k < 4)
            v = r * 10 + k;
        else if (k < 7)
            v = r * 0.25 + k;
        else
            v = texts[k - 7];
    };
    return e;
}

void FillColumns(TQVXColumns& cols) {
    for (int k = 0; k < kCols; ++k) {
        TQVXColumn* c = cols.Add();
        c->FieldName = QStringLiteral("C%1").arg(k);
        c->Title.Caption = c->FieldName;
        c->DataType = k < 4 ? ctInteger : k < 7 ? ctDouble : ctString;
        // MakeEngine reads the column number back from Precision, so this assignment ties the
        // columns to their values.
        c->Precision = k;
        c->Width = 12;
    }
}

template <class W> void Run(benchmark::State& state, const char* ext) {
    TQVExportToCellFile_SyncOnRowBatches = false;
    const int rows = RowCount();
    const QString file =
        QDir::tempPath() + QStringLiteral("/qvx_bench_sjl") + QLatin1StringView(ext);
    long peak = 0;
    for (auto _ : state) {
        auto e = MakeEngine(rows);
        W w;
        w.AnimatedStatus = false;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(e.get());
        w.CharacterSet = csUTF8;
        w.DataFormats.DecimalSeparator = u'.';
        FillColumns(w.Columns);
        w.SetFileName(file);
        // Resetting just before Execute leaves earlier peaks out, though memory already resident
        // at this point still counts.
        ResetPeak();
        w.Execute();
        peak = std::max(peak, PeakKB());
        if (w.ExportResult() != erCompleted) state.SkipWithError("export failed");
    }
    // kIsRate divides the total by the measured time: 10,000,000 cells in 2 s give 5,000,000 per
    // second.
    state.counters["cells_per_s"] =
        benchmark::Counter(double(rows) * kCols * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    QFile::remove(file);
}

void BM_Text(benchmark::State& s) {
    Run<TQVExportToText>(s, ".csv");
}
void BM_SQL(benchmark::State& s) {
    Run<TQVExportToSQL>(s, ".sql");
}
void BM_SQLMultiRow(benchmark::State& s) {
    // Run creates W with its default constructor, so settings of a variant go into the constructor
    // of a derived type.
    struct TMulti : TQVExportToSQL {
        TMulti() { SetMultiRowInsert(true), SetBatchRecCount(1000); }
    };
    Run<TMulti>(s, ".sql");
}
void BM_JSON(benchmark::State& s) {
    Run<TQVExportToJSON>(s, ".json");
}
void BM_JSONSpaceFormatted(benchmark::State& s) {
    struct TSpaced : TQVExportToJSON {
        TSpaced() { JSONForm = ejfSpaceFormatted; }
    };
    Run<TSpaced>(s, ".json");
}
void BM_LDIF(benchmark::State& s) {
    Run<TQVExportToLDIF>(s, ".ldif");
}

} // namespace

// UseRealTime bases the rate on wall-clock time, so waiting for the disk counts too.
BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SQL)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SQLMultiRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JSON)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_JSONSpaceFormatted)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LDIF)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
