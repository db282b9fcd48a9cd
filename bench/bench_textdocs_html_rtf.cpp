// HTML and RTF writers side by side with the delimited-text writer on the
// same rows of a virtual engine (10 columns), with today's defaults as the
// command line applies them (CSV for the text, RTF fitted to the page).
// Argument: row count (20000 for instruction counts under callgrind).
// Peak memory per writer: bench/textdocs_html_rtf.sh runs each one alone.
// "--write-samples DIR" writes files of every style setting into DIR, so that
// two builds can be compared byte for byte.
#include <QVExport/writers/QVX2HTML.h>
#include <QVExport/writers/QVX2RTF.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QDate>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace QVX;

namespace {

// Twice the five value kinds, so each kind fills two columns.
constexpr int kCols = 10;

// The value handler captures this to reach Engine and Names, so a source must not move while a
// writer uses it.
struct TSource {
    TQVXVirtualDataEngine Engine;
    // The names hold characters that HTML (& < >) and RTF ({ }) have to escape, and letters
    // outside ASCII.
    QString Names[5] = {QStringLiteral("Smith & Sons"), QStringLiteral("Müller GmbH"),
                        QStringLiteral("O'Brien <Ltd>"), QStringLiteral("Zürich {AG}"),
                        QStringLiteral("plain text value")};
    explicit TSource(int rows) {
        Engine.OnCount = [rows](QObject*, int& n) { n = rows; };
        Engine.OnGetValue = [this](QObject*, TQVXColumn* c, QVariant& v) {
            const int r = Engine.CurrentRow();
            // Precision carries the column number that Setup stored. Row 7 gives 7, "O'Brien
            // <Ltd>", 1.75, 2000-01-08 and false in columns 0 to 4, and the same again in columns
            // 5 to 9.
            switch (c->Precision % 5) {
            case 0:
                v = r;
                break;
            case 1:
                v = Names[r % 5];
                break;
            case 2:
                v = r * 0.25;
                break;
            case 3:
                v = QDate(2000, 1, 1).addDays(r % 9000);
                break;
            default:
                v = (r & 1) == 0;
                break;
            }
        };
    }
};

// Shared by the timed runs and the samples. The order of types must match the switch in TSource,
// since both are indexed by the column number modulo 5.
void Setup(TQVExportBaseComponent& w, TSource& s, const QString& file, bool colors) {
    static const TCellType types[5] = {ctInteger, ctString, ctDouble, ctDate, ctBoolean};
    w.Options &= ~TQVOptions(soShowMessage);
    if (colors) w.Options |= soColorsFonts;
    w.AnimatedStatus = false;
    w.ColumnSource = csDataEngine;
    w.SetDataEngine(&s.Engine);
    w.AddTitle = true;
    for (int i = 0; i < kCols; ++i) {
        TQVXColumn* c = w.Columns.Add();
        c->FieldName = QStringLiteral("C%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->DataType = types[i % 5];
        c->Width = 12;
        c->Precision = i; // read back by the source as the column number
        // The periods 2, 3 and 4 mix the settings across the columns. Column 0 is Courier New,
        // bold, black on yellow; column 1 is Arial, regular, navy on white.
        if (colors) {
            c->Font.Name = i % 2 ? QStringLiteral("Arial") : QStringLiteral("Courier New");
            c->Font.Size = 10;
            c->Font.Style = i % 3 == 0 ? fsBold : 0;
            c->Font.Color = i % 2 ? clNavy : clBlack;
            c->Color = i % 4 == 0 ? clYellow : clWhite;
        }
    }
    w.SetFileName(file);
}

// The source is built once and serves each iteration, while the writer is new each time. The timed
// part therefore includes Setup and ApplyToolDefaults.
template <class W> void Run(benchmark::State& state, bool colors) {
    TQVExportToCellFile_SyncOnRowBatches = false;
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    TSource src(rows);
    for (auto _ : state) {
        W w;
        // The text writer gets a fixed .csv name, the others their own extension in lower case.
        // The name is passed to ApplyToolDefaults as well, so it has to be settled before that
        // call.
        const QString file = dir.filePath(
            w.TableType() == teText ? u"out.csv"_qs : u"out"_qs + w.Extension().toLower());
        Setup(w, src, file, colors);
        ApplyToolDefaults(w, file, QStringLiteral("t"));
        w.Execute();
        if (w.ExportResult() != erCompleted) state.SkipWithError("export failed");
    }
    // Items are cells, not rows: 20,000 rows count as 200,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(rows) * kCols);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Linux reports ru_maxrss in kB. It is the peak of the whole process so far and does not fall,
    // so a later benchmark shows at least the value of an earlier one.
    state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_Text(benchmark::State& s) {
    Run<TQVExportToText>(s, false);
}
void BM_HTML(benchmark::State& s) {
    Run<TQVExportToHTML>(s, false);
}
void BM_HTMLColorsFonts(benchmark::State& s) {
    Run<TQVExportToHTML>(s, true);
}
void BM_RTF(benchmark::State& s) {
    Run<TQVExportToRTF>(s, false);
}
void BM_RTFColorsFonts(benchmark::State& s) {
    Run<TQVExportToRTF>(s, true);
}

// Each function runs once per row count, since a single pass over these sizes is long enough to
// time.
#define QVX_BENCH(f)                                                                               \
    BENCHMARK(f)                                                                                   \
        ->Arg(20000)                                                                               \
        ->Arg(100000)                                                                              \
        ->Arg(1000000)                                                                             \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(1)

QVX_BENCH(BM_Text);
QVX_BENCH(BM_HTML);
QVX_BENCH(BM_HTMLColorsFonts);
QVX_BENCH(BM_RTF);
QVX_BENCH(BM_RTFColorsFonts);

// ---- samples -----------------------------------------------------------------

// Changes font, colours, alignment and now and then the text of single cells.
int gParamsCall = 0;
// The choice depends on the number of calls so far, not on the cell, so the output also reflects
// the order in which a writer asks for its cells. Remainders 0 and 6 leave the cell as it came.
void CellParams(QObject*, TField*, QString& Text, TFont& Font, TAlignment& Al, TColor& Bg,
                TCellType&) {
    const int k = gParamsCall++;
    switch (k % 7) {
    case 1:
        Font.Name = QStringLiteral("Times New Roman");
        Font.Style = fsItalic | fsUnderline;
        break;
    case 2:
        Font.Color = clRed;
        Bg = clAqua;
        Al = taCenter;
        break;
    case 3:
        // Call 3 gives size 30, calls 10 and 17 give 18, and call 24 gives 30 again.
        Font.Size = k % 3 ? 18 : 30;
        Bg = clWhite;
        break;
    case 4:
        Font.Color = clWindowText;
        Bg = clNone;
        Al = taRightJustify;
        break;
    case 5:
        // Both conditions hold at calls 5, 40, 75 and so on, one in 35. The new text contains
        // angle brackets, so a replaced text needs escaping as well.
        if (k % 5 == 0) Text = QStringLiteral("changed <%1>").arg(k);
        Font.Style = fsBold;
        Font.Name = QStringLiteral("MS Sans Serif");
        break;
    default:
        break;
    }
}

// Writes one small file of 60 rows. Unlike Run it does not call ApplyToolDefaults, so a sample
// shows the writer's own defaults plus what Setup and configure change.
template <class W>
void WriteSample(const QString& dir, const QString& name, bool colors, TCharacterSet cs,
                 const std::function<void(W&)>& configure) {
    TSource src(60);
    // Each file starts counting at 0, so its content does not depend on which samples were written
    // before it.
    gParamsCall = 0;
    W w;
    w.CharacterSet = cs;
    Setup(w, src, dir + u'/' + name + w.Extension().toLower(), colors);
    // Runs after Setup because a configuration may walk the existing columns or override their
    // settings. An empty function tests false and is skipped.
    if (configure) configure(w);
    w.Execute();
    // qFatal ends the program, so a failed sample stops the set.
    if (w.ExportResult() != erCompleted) qFatal("sample %s failed", qPrintable(name));
}

// Writes 12 files per writer: six settings, each without and with colours. The prefix keeps the
// files of different writers apart.
template <class W> void WriteSamples(const QString& dir, const QString& prefix) {
    using F = std::function<void(W&)>;
    const F none;
    const F style = [](W& w) { w.ExportStyle.SetStyle(esPriceList); };
    const F params = [](W& w) { w.OnGetCellParams = CellParams; };
    const F aligned = [](W& w) {
        // Cycles through the alignment values 0, 1 and 2, so columns 0, 3, 6 and 9 share one.
        for (int i = 0; i < w.Columns.Count(); ++i) w.Columns[i]->Alignment = TAlignment(i % 3);
        w.Header << QStringLiteral("Header {1} & <b>") << QStringLiteral("second line");
        w.Footer << QStringLiteral("Footer \\ end");
    };
    // Captures the other configurations by reference, which holds because each sample is finished
    // before this function returns.
    const F mixed = [&](W& w) {
        style(w);
        params(w);
        aligned(w);
    };
    for (const bool colors : {false, true}) {
        const QString p = prefix + (colors ? u"_colors"_qs : u"_plain"_qs);
        WriteSample<W>(dir, p, colors, csUTF8, none);
        WriteSample<W>(dir, p + u"_ansi"_qs, colors, csANSI_WINDOWS, none);
        WriteSample<W>(dir, p + u"_style"_qs, colors, csUTF8, style);
        WriteSample<W>(dir, p + u"_params"_qs, colors, csUTF8, params);
        WriteSample<W>(dir, p + u"_aligned"_qs, colors, csUTF8, aligned);
        WriteSample<W>(dir, p + u"_mixed"_qs, colors, csANSI_WINDOWS, mixed);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Handled before Google Benchmark reads the arguments, since it would not know this option.
    // The sample mode runs no benchmark.
    if (argc == 3 && qstrcmp(argv[1], "--write-samples") == 0) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        WriteSamples<TQVExportToHTML>(dir, u"html"_qs);
        WriteSamples<TQVExportToRTF>(dir, u"rtf"_qs);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
