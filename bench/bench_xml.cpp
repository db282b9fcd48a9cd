// XML writer against the delimited-text writer on the same virtual source:
// 1,000,000 rows x 10 columns by default (QVX_BENCH_ROWS overrides), cells
// per second and the peak resident memory of the process after each run.
// "--write-samples DIR" writes files of every dialect and a few settings into
// DIR, so that two builds can be compared byte for byte.
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVX2XML.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace QVX;

namespace {

// The Qt call gives 0 for an unset variable or one that is not a number, so these cases and
// negative values fall back to 1,000,000.
int Rows() {
    const int n = qEnvironmentVariableIntValue("QVX_BENCH_ROWS");
    return n > 0 ? n : 1000000;
}
constexpr int kCols = 10;

// On Linux ru_maxrss is in kB. The figure covers the process since its start, so it can stay level
// or rise from one benchmark to the next, but not fall.
double PeakRssMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Ten columns of integers, floats, short texts with markup and dates.
void Setup(TQVExportToCellFile& x, TQVXVirtualDataEngine& e, const QString& file) {
    const int rows = Rows();
    e.OnCount = [rows](QObject*, int& n) { n = rows; };
    // Static storage lets the handler use the texts without capturing them, and keeps them alive
    // after Setup has returned.
    static const QString texts[] = {QStringLiteral("alpha"), QStringLiteral("beta <b> & c"),
                                    QStringLiteral("gamma \"quoted\""), QStringLiteral("delta")};
    // Holds a reference to the engine, so the caller must keep it in place until Execute has
    // finished.
    e.OnGetValue = [&e](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = e.CurrentRow();
        // Columns 0, 4 and 8 are integers, 1, 5 and 9 floats, 2 and 6 texts, 3 and 7 dates. Row 6
        // gives 6, 1.5, the text with quotes and 2000-01-07. The types below follow the same
        // order.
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

// Writer and engine are new in each iteration, so the timed part includes the set-up. configure
// runs after Setup and can therefore override it; an empty function leaves the settings as they
// are.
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
    // Has to be read before the function returns, because the temporary directory removes the file
    // with it.
    state.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
}

void BM_Text(benchmark::State& s) {
    Run<TQVExportToText>(s, {});
}

// The benchmark argument is the number of the dialect, cast straight to the enumeration. The
// registration below passes 0 to 5.
void BM_XML(benchmark::State& s) {
    const auto f = TQVXXMLFormat(s.range(0));
    Run<TQVExportToXML>(s, [f](TQVExportToXML& x) {
        x.Format = f;
        x.AddTitle = true;
    });
}

// ---- samples -----------------------------------------------------------------

void WriteSample(const QString& file, TQVXXMLFormat f, TCharacterSet cs,
                 const std::function<void(TQVExportToXML&)>& configure) {
    // One column for each of eight cell types, in the order of the case numbers below.
    static const TCellType types[] = {ctInteger,  ctDouble, ctString,  ctDate,
                                      ctDateTime, ctTime,   ctBoolean, ctMEMO};
    // Covers markup, both kinds of quotes, a null string, a line break with a tab, and characters
    // outside ASCII. U+1F600 takes two UTF-16 units, so it also exercises surrogate pairs.
    static const QString texts[] = {QStringLiteral("alpha"),
                                    QStringLiteral("beta <b> & c"),
                                    QStringLiteral("gamma \"quoted\" 'x'"),
                                    QString(),
                                    QStringLiteral("Zürich\r\nline\ttab €"),
                                    QStringLiteral("50% \U0001F600 \u00A9")};
    TQVXVirtualDataEngine e;
    e.OnCount = [](QObject*, int& n) { n = 40; };
    e.OnGetValue = [&e](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = e.CurrentRow();
        // Rows 4, 13, 22 and 31 are null except for column 0.
        if (r % 9 == 4 && c->Index() != 0) {
            v = QVariant();
            return;
        }
        switch (c->Index()) {
        case 0:
            // Runs from -7 to 32, so negative numbers and zero occur.
            v = r - 7;
            break;
        case 1:
            v = r * 0.375 - 3;
            break;
        case 2:
            v = texts[r % 6];
            break;
        case 3:
            // Steps of 37 days cross month and year ends: row 1 is 2000-02-06.
            v = QDate(1999, 12, 31).addDays(r * 37);
            break;
        case 4:
            // Row 1 falls on the leap day: 2024-02-29 01:01:07.001.
            v = QDateTime(QDate(2024, 2, 28).addDays(r), QTime(r % 24, r % 60, 7, r % 1000));
            break;
        case 5:
            v = QTime(r % 24, 59 - r % 60, r % 60);
            break;
        case 6:
            v = r % 3 == 0;
            break;
        default:
            // Shifted by three against column 2, so the two texts of a row differ. At row 0 column
            // 2 holds "alpha" and this one the null string.
            v = texts[(r + 3) % 6];
            break;
        }
    };
    TQVExportToXML x;
    for (int i = 0; i < 8; ++i) {
        TQVXColumn* c = x.Columns.Add();
        // Column 2 has a blank in its name, which an XML element name may not contain.
        c->FieldName = i == 2 ? QStringLiteral("Text col") : QStringLiteral("Col%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->DataType = types[i];
        c->Width = 20;
    }
    x.AnimatedStatus = false;
    x.Options &= ~TQVOptions(soShowMessage);
    x.ColumnSource = csDataEngine;
    x.SetDataEngine(&e);
    x.SetFileName(file);
    x.CharacterSet = cs;
    x.Format = f;
    x.AddTitle = true;
    // Comes last so that a configuration can override the settings above, as params does with
    // AddTitle.
    if (configure) configure(x);
    x.Execute();
    if (x.ExportResult() != erCompleted) qFatal("sample %s failed", qPrintable(file));
}

// Writes 36 files: six settings for each of the dialects 0 to 5, with the dialect number in the
// file name.
void WriteSamples(const QString& dir) {
    using F = std::function<void(TQVExportToXML&)>;
    const F none;
    const F blanks = [](TQVExportToXML& x) {
        x.Options |= soExportBlankValues;
        x.Header << QStringLiteral("Header & <1>");
        x.Footer << QStringLiteral("Footer");
    };
    const F params = [](TQVExportToXML& x) {
        x.Options |= soExportBlankValues;
        x.AddTitle = false;
        // The counter is shared by all copies of the handler, and a new one is made for each file.
        // Each sample therefore starts at 0, whatever was written before.
        auto n = std::make_shared<int>(0);
        x.OnGetCellParams = [n](QObject*, TField*, QString& Text, TFont&, TAlignment&, TColor&,
                                TCellType& ct) {
            // The three tests are independent and their order matters: at call 135 the text is
            // first set and then cleared, so the cell ends up empty.
            const int k = (*n)++;
            if (k % 11 == 3) Text = QStringLiteral("set <%1>").arg(k);
            if (k % 13 == 5) Text.clear();
            if (k % 17 == 2) ct = ctString;
        };
    };
    const F tabular = [](TQVExportToXML& x) {
        // Tabular layout and a single quote as the quote character are tested together, against
        // texts that contain both kinds of quotes.
        x.Layout = elTabularForm;
        x.QuoteTerm = u'\'';
    };
    for (int f = 0; f <= 5; ++f) {
        const QString p = dir + QStringLiteral("/xml%1").arg(f);
        WriteSample(p + u".xml"_qs, TQVXXMLFormat(f), csUTF8, none);
        WriteSample(p + u"_ansi.xml"_qs, TQVXXMLFormat(f), csANSI_WINDOWS, none);
        WriteSample(p + u"_utf16.xml"_qs, TQVXXMLFormat(f), csUnicode, none);
        WriteSample(p + u"_blanks.xml"_qs, TQVXXMLFormat(f), csUTF8, blanks);
        WriteSample(p + u"_params.xml"_qs, TQVXXMLFormat(f), csUTF8, params);
        WriteSample(p + u"_tabular.xml"_qs, TQVXXMLFormat(f), csUTF8, tabular);
    }
}

} // namespace

BENCHMARK(BM_Text)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XML)
    ->ArgName("format")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Benchmarks run in the order of registration, so this repeats the text run after the XML ones.
// Its rate can be compared with the first, but its peak_MB includes the peak of the XML runs.
BENCHMARK(BM_Text)->Name("BM_Text_again")->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // Must come before Initialize and the check for unknown arguments, which would reject this
    // option.
    if (argc == 3 && qstrcmp(argv[1], "--write-samples") == 0) {
        WriteSamples(QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
