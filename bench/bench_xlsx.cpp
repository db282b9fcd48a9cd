// XLSX workbook writing with today's defaults as the command line applies
// them (a title row, the sheet named after the table). "bench_xlsx --write
// FILE ROWS [THREADS]" writes one workbook of ROWS x 10 cells (4 integers, 4
// floats, 2 short texts) for timing side by side with other programs
// (THREADS: CompressionThreads, the writer's own by default); without
// arguments it runs the benchmarks.
#include <QVExport/core/QVXEngine.h>
#include <QVExport/writers/QVXToolDefaults.h>
#include <QVExport/zip/QVX2XLSX.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace QVX;

namespace {

const TCellType Types[10] = {ctInteger, ctInteger, ctInteger, ctInteger, ctDouble,
                             ctDouble,  ctDouble,  ctDouble,  ctString,  ctString};

void WriteBook(const QString& file, int rows, int threads) {
    TQVXVirtualDataEngine engine;
    engine.OnCount = [rows](QObject*, int& n) { n = rows; };
    engine.OnGetValue = [&](QObject*, TQVXColumn* c, QVariant& val) {
        const int r = engine.CurrentRow();
        const int k = c->Index();
        switch (Types[k]) {
        case ctInteger:
            val = qint64(r) * 10 + k;
            break;
        case ctDouble:
            val = r * 0.25 + k;
            break;
        default:
            val = QStringLiteral("text %1 row %2").arg(k).arg(r);
        }
    };
    TQVExportToXLSX x;
    x.AnimatedStatus = false;
    x.Options = TQVOptions(DefaultOptions) & ~TQVOptions(soShowMessage);
    x.SetDataEngine(&engine);
    x.ColumnSource = csDataEngine;
    for (int i = 0; i < 10; ++i) {
        TQVXColumn* c = x.Columns.Add();
        c->FieldName = QStringLiteral("C%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->DataType = Types[i];
        c->Width = 12;
    }
    ApplyToolDefaults(x, file, QStringLiteral("t"));
    if (threads > 0) x.CompressionThreads = threads;
    x.SetFileName(file);
    x.Execute();
}

void BM_Xlsx(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.xlsx"));
    for (auto _ : state) WriteBook(file, int(state.range(0)), int(state.range(1)));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
}
BENCHMARK(BM_Xlsx)->Args({20000, 1})->Args({20000, 4})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
        WriteBook(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                  argc >= 5 ? std::atoi(argv[4]) : 0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
