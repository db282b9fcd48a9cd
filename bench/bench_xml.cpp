// XML writer against the delimited-text writer on the same virtual source:
// 1,000,000 rows x 10 columns by default (QVX_BENCH_ROWS overrides), cells
// per second and the peak resident memory of the process after each run.
#include "writers/QVX2TXT.h"
#include "writers/QVX2XML.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace QVX;

namespace {

int Rows() {
    const int n = qEnvironmentVariableIntValue("QVX_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}
constexpr int kCols = 10;

double PeakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Ten columns of integers, floats, short texts with markup and dates.
void Setup(TQVExportToCellFile& x, TQVXVirtualDataEngine& e, const QString& file) {
    const int rows = Rows();
    e.OnCount = [rows](QObject*, int& n) { n = rows; };
    static const QString texts[] = {QStringLiteral("alpha"), QStringLiteral("beta <b> & c"),
                                    QStringLiteral("gamma \"quoted\""), QStringLiteral("delta")};
    e.OnGetValue = [&e](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = e.CurrentRow();
        switch (c->Index() % 4) {
        case 0:
            v = r;
            break;
        case 1:
            v = r * 0.25;
            break;
        case 2:
            v = texts[r & 3];
            break;
        default:
            v = QDate(2000, 1, 1).addDays(r % 5000);
            break;
        }
    };
    static const TCellType types[] = {ctInteger, ctDouble, ctString, ctDate};
    for (int i = 0; i < kCols; ++i) {
        TQVXColumn* c = x.Columns.Add();
        c->FieldName = QStringLiteral("Col%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->DataType = types[i % 4];
        c->Width = 20;
    }
    x.AnimatedStatus = false;
    x.Options &= ~TQVOptions(soShowMessage);
    x.ColumnSource = csDataEngine;
    x.SetDataEngine(&e);
    x.SetFileName(file);
    x.CharacterSet = csUTF8;
}

template <class W> void Run(benchmark::State& state, const std::function<void(W&)>& configure) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.dat"));
    TQVExportToCellFile_SyncOnRowBatches = false;
    for (auto _ : state) {
        W x;
        TQVXVirtualDataEngine e;
        Setup(x, e, file);
        if (configure) configure(x);
        x.Execute();
    }
    state.counters["cells/s"] = benchmark::Counter(
        double(Rows()) * kCols * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakRssMB();
    state.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
}

void BM_Text(benchmark::State& s) {
    Run<TQVExportToText>(s, {});
}

void BM_XML(benchmark::State& s) {
    const auto f = TQVXXMLFormat(s.range(0));
    Run<TQVExportToXML>(s, [f](TQVExportToXML& x) {
        x.Format = f;
        x.AddTitle = true;
    });
}

} // namespace

BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XML)
    ->ArgName("format")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_Text)->Name("BM_Text_again")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
