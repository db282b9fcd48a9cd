// SYLK writer throughput: ROWS rows (default 1,000,000) of five columns into
// the file named by QVX_BENCH_SYLK_OUT (a temporary file otherwise), with
// today's defaults as the command line applies them (UTF-8, a title row).
#include <QVExport/core/QVXEngine.h>
#include <QVExport/writers/QVX2SYLK.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace QVX;

namespace {

int Rows() {
    const char* r = std::getenv("ROWS");
    return r ? std::atoi(r) : 1000000;
}

// Row i of the data set; bench/sylk.sh writes the same values as CSV.
void Value(int row, int col, QVariant& v) {
    switch (col) {
    case 0:
        v = row + 1;
        break;
    case 1:
        v = QStringLiteral("name %1").arg(row % 1000);
        break;
    case 2:
        v = (row % 10000) * 0.25;
        break;
    case 3:
        v = row % 7 * 1000 + 3;
        break;
    default:
        v = QStringLiteral("text;%1").arg(row % 97);
        break;
    }
}

void BM_Sylk(benchmark::State& state) {
    TQVExportToCellFile_SyncOnRowBatches = false;
    QTemporaryDir dir;
    const char* out = std::getenv("QVX_BENCH_SYLK_OUT");
    const QString file = out ? QString::fromLocal8Bit(out) : dir.filePath(QStringLiteral("b.slk"));
    const int rows = Rows();
    for (auto _ : state) {
        TQVXVirtualDataEngine e;
        e.OnCount = [rows](QObject*, int& n) { n = rows; };
        e.OnGetValue = [&e](QObject*, TQVXColumn* c, QVariant& v) {
            Value(e.CurrentRow(), c->FieldName.back().unicode() - u'0', v);
        };
        TQVExportToSYLK w;
        w.Options &= ~TQVOptions(soShowMessage);
        w.AnimatedStatus = false;
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(&e);
        const TCellType types[5] = {ctInteger, ctString, ctDouble, ctInteger, ctString};
        for (int i = 0; i < 5; ++i) {
            TQVXColumn* c = w.Columns.Add();
            c->FieldName = QStringLiteral("C%1").arg(i);
            c->Title.Caption = c->FieldName;
            c->DataType = types[i];
        }
        ApplyToolDefaults(w, file, QStringLiteral("t"));
        w.SetFileName(file);
        w.Execute();
        if (w.ExportResult() != erCompleted) state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t(rows));
}
BENCHMARK(BM_Sylk)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
