// libFuzzer target: appending a sheet to a workbook whose parts are arbitrary
// bytes. The input holds the parts separated by "#": workbook, workbook
// relationships, shared strings, content types, first worksheet ("-" leaves
// a part out). The run
// either completes, with the new sheet named in the workbook and its
// relationship in the package, or fails with one of the system's exceptions
// and leaves the old file as it was.
#include "TestUtil.h"
#include <QVExport/zip/QVX2XLSX.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray ReadFile(const QString& f) {
    QFile in(f);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

[[noreturn]] void Fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.left(2000).constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static int argc = 1;
    static char name[] = "fuzz_xlsx_merge";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (Size > (1 << 20)) return 0;

    const QByteArray in(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QList<QByteArray> parts = in.split('#');
    static const char* const names[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                        "xl/sharedStrings.xml", "[Content_Types].xml",
                                        "xl/worksheets/sheet1.xml"};
    QVX::TZipArchive zip;
    for (int i = 0; i < parts.size() && i < 5; ++i) {
        if (parts[i] == "-") continue; // part left out
        zip.SetUncompressed(zip.AddFile(QString::fromLatin1(names[i]), 0), parts[i]);
    }
    // One file per process, removed after each input.
    static const QString file = QDir::temp().filePath(
        QStringLiteral("fuzz_xlsx_merge-%1.xlsx").arg(QCoreApplication::applicationPid()));
    struct TRemove {
        ~TRemove() { QFile::remove(file); }
    } remove;
    QFile::remove(file);
    zip.SaveToFile(file);
    const QByteArray before = ReadFile(file);

    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("A"), QStringLiteral("B")};
    t.Types = {QVX::ctInteger, QVX::ctString};
    t.Rows = {{1, QStringLiteral("new text")}};
    auto engine = t.Engine();
    QVX::TQVExportToXLSX x;
    x.AnimatedStatus = false;
    x.Options = (QVX::TQVOptions(QVX::DefaultOptions) & ~QVX::TQVOptions(QVX::soShowMessage)) |
                QVX::soMergeData;
    x.SetDataEngine(engine.get());
    x.ColumnSource = QVX::csDataEngine;
    t.FillColumns(x.Columns);
    x.KeyGenerator = QStringLiteral("Added");
    x.SetFileName(file);
    bool failed = false;
    try {
        x.Execute();
        failed = x.ExportResult() != QVX::erCompleted;
    } catch (const QVX::Exception&) {
        failed = true;
    }
    if (failed) {
        if (ReadFile(file) != before) Fail("a failed append changed the file");
        return 0;
    }
    // The new sheet is reachable: workbook entry -> relationship -> part.
    QVX::TZipArchive out;
    try {
        out.LoadFromFile(file);
    } catch (const QVX::Exception& e) {
        Fail("the appended workbook does not load", QByteArray(e.what()));
    }
    auto part = [&](const char* n) {
        const int k = out.GetIndexByFileName(QString::fromLatin1(n));
        return k < 0 ? QByteArray() : out.GetUncompressed(k);
    };
    const QString wb = QString::fromUtf8(part("xl/workbook.xml"));
    const QString rels = QString::fromUtf8(part("xl/_rels/workbook.xml.rels"));
    static const QRegularExpression sheet(
        QStringLiteral("<(?:[\\w.-]+:)?sheet\\s[^>]*name=\"Added[^\"]*\"[^>]*r:id=\"(rId\\d+)\""));
    const auto m = sheet.match(wb);
    if (!m.hasMatch()) Fail("the new sheet is not in the workbook", wb.toUtf8());
    const QRegularExpression rel(
        QStringLiteral("<(?:[\\w.-]+:)?Relationship Id=\"%1\"[^>]*Target=\"worksheets/"
                       "(sheet\\d+\\.xml)\"")
            .arg(m.captured(1)));
    const auto r = rel.match(rels);
    if (!r.hasMatch()) Fail("the new sheet has no relationship", rels.toUtf8());
    const QByteArray data = part(("xl/worksheets/" + r.captured(1).toUtf8()).constData());
    if (!data.contains("new text") && !data.contains("<c ")) Fail("the new sheet is empty", data);
    return 0;
}
