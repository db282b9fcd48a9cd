// BIFF8 workbook writing with today's defaults as the command line applies
// them (a title row, ISO dates, the sheet named after the table).
// "bench_xls --write FILE ROWS [VERSION]" writes one workbook of ROWS x 10
// cells (for timing side by side with other programs); without arguments it
// runs the benchmarks.
#include <QVExport/core/QVXEngine.h>
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVXToolDefaults.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace QVX;

namespace {

// Columns: 4 integers, 3 floats, 2 texts, 1 date.
const TCellType Types[10] = {ctInteger, ctInteger, ctInteger, ctInteger, ctDouble,
                             ctDouble,  ctDouble,  ctString,  ctString,  ctDate};

void WriteBook(const QString& file, int rows, TQVExportXLSVersion v) {
    TQVXVirtualDataEngine engine;
    engine.OnCount = [rows](QObject*, int& n) { n = rows; };
    const QDate base(2000, 1, 1);
    engine.OnGetValue = [&](QObject*, TQVXColumn* c, QVariant& val) {
        const int r = engine.CurrentRow();
        const int k = c->Index();
        switch (Types[k]) {
        case ctInteger:
            val = r * 10 + k;
            break;
        case ctDouble:
            val = r * 0.25 + k;
            break;
        case ctString:
            val = QStringLiteral("text %1 row %2").arg(k).arg(r);
            break;
        default:
            val = base.addDays(r % 10000);
        }
    };
    TQVExportToXLS x;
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
    x.Version = v;
    x.SetFileName(file);
    x.Execute();
}

void BM_Biff8(benchmark::State& state) {
    QTemporaryDir dir;
    TQVExportToCellFile_SyncOnRowBatches = false;
    for (auto _ : state)
        WriteBook(dir.filePath(QStringLiteral("b.xls")), int(state.range(0)), exvExcel8);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 10);
}
BENCHMARK(BM_Biff8)->Arg(10000)->Arg(65000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--write") == 0) {
        const int v = argc > 4 ? std::atoi(argv[4]) : int(exvExcel8);
        WriteBook(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), TQVExportXLSVersion(v));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
