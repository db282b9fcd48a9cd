// Office automation writers against the native writers: a table of ROWS x
// COLS (numbers and short texts) and a title row, written once through the
// office (LibreOffice over UNO) and once by the native XLSX or DOCX writer.
// Usage: office_bench WRITER FILE ROWS [COLS]
//   WRITER: excel, word, openoffice (through the office); xlsx, docx (native)
#include <QVExport/core/QVXEngine.h>
#include <QVExport/office/QVX2Excel.h>
#include <QVExport/office/QVX2OpenOffice.h>
#include <QVExport/office/QVX2Word.h>
#include <QVExport/zip/QVX2DOCX.h>
#include <QVExport/zip/QVX2XLSX.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

using namespace QVX;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: office_bench WRITER FILE ROWS [COLS]\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    const int rows = std::atoi(argv[3]);
    const int cols = argc > 4 ? std::atoi(argv[4]) : 10;

    std::unique_ptr<TQVExportToCellFile> w;
    if (kind == u"excel")
        w = std::make_unique<TQVExportToExcel>();
    else if (kind == u"word")
        w = std::make_unique<TQVExportToWord>();
    else if (kind == u"openoffice")
        w = std::make_unique<TQVExportToOpenOffice>();
    else if (kind == u"xlsx")
        w = std::make_unique<TQVExportToXLSX>();
    else if (kind == u"docx")
        w = std::make_unique<TQVExportToWordX>();
    else {
        std::fprintf(stderr, "office_bench: unknown writer %s\n", argv[1]);
        return 2;
    }
    TQVXVirtualDataEngine engine;
    engine.OnCount = [rows](QObject*, int& n) { n = rows; };
    engine.OnGetValue = [&engine](QObject*, TQVXColumn* c, QVariant& v) {
        const int r = engine.CurrentRow();
        const int i = c->FieldName.mid(1).toInt();
        if (i % 2 == 0)
            v = r * 10 + i;
        else
            v = QStringLiteral("text %1-%2").arg(r).arg(i);
    };
    w->Options &= ~TQVOptions(soShowMessage);
    w->ColumnSource = csDataEngine;
    w->SetDataEngine(&engine);
    for (int i = 0; i < cols; ++i) {
        TQVXColumn* c = w->Columns.Add();
        c->FieldName = QStringLiteral("C%1").arg(i);
        c->Title.Caption = c->FieldName;
        c->DataType = i % 2 == 0 ? ctInteger : ctString;
        c->Width = 12;
    }
    w->AddTitle = true;
    w->AddDefaultExtension = false;
    w->SetFileName(file);
    QElapsedTimer t;
    t.start();
    try {
        w->Execute();
    } catch (const Exception& e) {
        std::fprintf(stderr, "office_bench: %s\n", qPrintable(e.Message()));
        return 1;
    }
    std::printf("%s %.3f\n", argv[1], t.elapsed() / 1000.0);
    return w->ExportResult() == erCompleted ? 0 : 1;
}
