// Writes ROWS x 8 columns of generated values to a PDF file with today's
// defaults as the command line applies them (a title row, the table fitted to
// the page); timed by bench/pdf.sh side by side with a program over another
// PDF library.
#include <QVExport/pdf/QVX2PDF.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace QVX;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const char* out = argc > 1 ? argv[1] : "bench.pdf";
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
    TQVExportToCellFile_SyncOnRowBatches = false;
    TQVXVirtualDataEngine engine;
    engine.OnCount = [rows](QObject*, int& n) { n = rows; };
    QString text;
    engine.OnGetValue = [&](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = engine.CurrentRow();
        const int k = c->Index();
        switch (k % 4) {
        case 0:
            v = r * 8 + k;
            break;
        case 1:
            v = QStringLiteral("Name %1").arg(r);
            break;
        case 2:
            v = r * 0.25 + k;
            break;
        default:
            v = QStringLiteral("Item-%1-%2").arg(k).arg(r % 1000);
            break;
        }
    };
    TQVExportToPDF pdf;
    pdf.AnimatedStatus = false;
    pdf.Options &= ~TQVOptions(soShowMessage);
    pdf.ColumnSource = csDataEngine;
    pdf.SetDataEngine(&engine);
    for (int i = 0; i < 8; ++i) {
        TQVXColumn* c = pdf.Columns.Add();
        c->FieldName = QStringLiteral("C%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->Width = 9;
        c->DataType = i % 4 == 1 || i % 4 == 3 ? ctString : ctInteger;
    }
    // A third argument "max" writes the streams at zlib's default level.
    if (argc > 3 && std::strcmp(argv[3], "max") == 0)
        pdf.CompressionMethod = TQVExportToPDF::cmMaxCompress;
    ApplyToolDefaults(pdf, QString::fromLocal8Bit(out), QStringLiteral("t"));
    pdf.SetFileName(QString::fromLocal8Bit(out));
    QElapsedTimer t;
    t.start();
    pdf.Execute();
    std::printf("qvexport: %d rows, %d pages, %.3f s\n", rows, pdf.PageCount(),
                t.elapsed() / 1000.0);
    return pdf.ExportResult() == erCompleted ? 0 : 1;
}
