// DBF and SPSS writers over a generated table of 10 columns (two integers,
// two floats, a date, four texts, a Boolean), with today's defaults as the
// command line applies them (UTF-8 texts).
//
//   bench_dbf_spss                          Google Benchmark, 100,000 rows
//   bench_dbf_spss write dbf|sav|base FILE ROWS [nosync]
//                                           one file, for bench/dbf_spss.sh;
//                                           "base" runs the writer base alone
//                                           (source and cell texts, no output)
#include <QVExport/writers/QVX2DBF.h>
#include <QVExport/writers/QVX2SPSS.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace QVX;

namespace {

// The format must hold exactly one conversion for a long long, because i is cast to that type.
// snprintf returns the length of the full text, so n is the length of buf only while the text fits
// in 31 characters. The longest prefix here has 5 characters and a 64-bit number at most 20, which
// gives 25.
QString Printed(const char* format, qint64 i) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, format, static_cast<long long>(i));
    return QString::fromLatin1(buf, n);
}

// Both handlers capture this, so the object has to stay at one address and outlive the writer that
// Setup gives the pointer to Engine.
struct TSource {
    TQVXVirtualDataEngine Engine;
    int Rows = 0;
    QString Text;
    explicit TSource(int rows) : Rows(rows) {
        Engine.OnCount = [this](QObject*, int& n) { n = Rows; };
        Engine.OnGetValue = [this](QObject*, TQVXColumn* c, QVariant& v) {
            // The handler receives the column but not the row, so the row comes from the engine.
            // Values follow from row and column alone, which makes each run over the same row
            // count produce the same data.
            const qint64 i = Engine.CurrentRow();
            switch (c->Index()) {
            case 0:
                v = int(i);
                break;
            case 1:
                v = int(i % 1000);
                break;
            case 2:
                v = double(i % 10000) / 100.0;
                break;
            case 3:
                v = double(i) * 0.25;
                break;
            case 4:
                v = QDate(2000, 1, 1).addDays(i % 10000);
                break;
            // Texts made as the peers make them (snprintf).
            case 5:
                v = Printed("Name %lld", i);
                break;
            case 6:
                v = Printed("City %lld", i % 97);
                break;
            case 7:
                v = Printed("C%08lld", i);
                break;
            case 8:
                // Rows 0, 3, 6 and so on get a null string, so a third of the notes are empty.
                v = (i % 3) ? QStringLiteral("note") : QString();
                break;
            default:
                v = bool(i % 2);
            }
        };
    }
    // Takes the common base class, so one set-up serves the DBF writer, the SPSS writer and the
    // bare base. The column order must match the case numbers in the constructor of TSource, which
    // picks the value by c->Index().
    void Setup(TQVExportToCellFile& w) {
        static const char* names[] = {"ID",   "Qty",  "Price", "Amount", "Born",
                                      "Name", "City", "Code",  "Note",   "Active"};
        static const TCellType types[] = {ctInteger, ctInteger, ctDouble, ctDouble, ctDate,
                                          ctString,  ctString,  ctString, ctString, ctBoolean};
        w.AnimatedStatus = false;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ColumnSource = csDataEngine;
        w.SetDataEngine(&Engine);
        w.Columns.Clear();
        for (int k = 0; k < 10; ++k) {
            TQVXColumn* c = w.Columns.Add();
            c->FieldName = c->Title.Caption = QLatin1String(names[k]);
            c->DataType = types[k];
            // Columns 5 to 8 are the texts. At row 99999 the longest of them is "Name 99999" with
            // 10 characters.
            c->Width = k >= 5 && k <= 8 ? 12 : 10;
        }
    }
};

// The source is declared before the writer and is therefore destroyed after it, so the engine
// pointer stays valid for the writer's whole life.
void WriteOne(int kind, const QString& file, int rows) {
    TSource s(rows);
    std::unique_ptr<TQVExportToCellFile> w;
    if (kind == 0)
        w = std::make_unique<TQVExportToDBF>();
    else if (kind == 1)
        w = std::make_unique<TQVExportToSPSS>();
    else
        w = std::make_unique<TQVExportToCellFile>();
    s.Setup(*w);
    ApplyToolDefaults(*w, file, QStringLiteral("t"));
    w->SetFileName(file);
    w->Execute();
    // Turns a failed or cancelled export into an exception, which main reports on stderr with exit
    // code 1.
    if (w->ExportResult() != erCompleted) throw Exception(QStringLiteral("export failed"));
}

// The timed part is all of WriteOne: building the source, setting up the columns and writing the
// file. Each iteration writes to the same path, and the directory goes away with dir.
void BM_Write(benchmark::State& state, bool dbf) {
    QTemporaryDir dir;
    const QString f = dir.filePath(dbf ? QStringLiteral("b.dbf") : QStringLiteral("b.sav"));
    TQVExportToCellFile_SyncOnRowBatches = false;
    for (auto _ : state) WriteOne(dbf ? 0 : 1, f, int(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The last argument becomes the dbf parameter of BM_Write, so true selects kind 0 and false kind
// 1.
BENCHMARK_CAPTURE(BM_Write, DBF, true)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, SPSS, false)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0) {
        // The third kind is the fallback: "base" and any other word than dbf or sav give 2.
        const int kind = std::strcmp(argv[2], "dbf") == 0   ? 0
                         : std::strcmp(argv[2], "sav") == 0 ? 1
                                                            : 2;
        // The flag is global and must be set before Execute. It is on here unless the fifth
        // argument is "nosync", while BM_Write turns it off.
        TQVExportToCellFile_SyncOnRowBatches = !(argc >= 6 && std::strcmp(argv[5], "nosync") == 0);
        QElapsedTimer t;
        t.start();
        try {
            WriteOne(kind, QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        // Standard output carries just the seconds, for example 1.234 for 1234 ms, so a script can
        // read the number directly.
        std::printf("%.3f\n", t.elapsed() / 1000.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
