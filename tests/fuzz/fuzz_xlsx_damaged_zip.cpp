// libFuzzer target: appending a sheet to a workbook file of arbitrary bytes
// (the package itself damaged, not only its parts). The run either
// completes, with a package that loads and names the new sheet, or fails
// with one of the system's exceptions and leaves the old file as it was.
//
// With the top bit of the first input byte set, the old file is a real
// workbook with the rest of the input laid over it as (position, value)
// pairs, so local headers, the central directory and the compressed data
// are damaged one at a time.
#include "FuzzUtil.h"
#include <QVExport/zip/QVX2XLSX.h>
#include <QVExport/zip/QVXZipFile.h>

namespace {

void Prepare(QVX::TQVExportToXLSX& x) {
    x.KeyGenerator = QStringLiteral("Added");
}

QByteArray Workbook() {
    static const QByteArray made = [] {
        const QString f = QVXFuzz::TempFile(QStringLiteral("seed.xlsx"));
        QVX::TQVExportToXLSX x;
        QVXTest::TSampleTable t = QVXFuzz::SmallTable();
        t.Rows.resize(1);
        if (!QVXFuzz::RunExport(x, t, f, false)) QVXFuzz::Fail("a new workbook fails");
        const QByteArray b = QVXFuzz::ReadFile(f);
        QFile::remove(f);
        return b;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size == 0 || Size > (1 << 20)) return 0;
    QVXFuzz::TCleanFolder clean;
    QByteArray old;
    if (Data[0] & 0x80) {
        old = Workbook();
        for (size_t i = 1; i + 2 < Size; i += 3) {
            const size_t pos = (size_t(Data[i]) << 8 | Data[i + 1]) % size_t(old.size());
            old[qsizetype(pos)] = char(Data[i + 2]);
        }
        if (Size % 4 == 0) old.truncate(old.size() - qsizetype(Data[Size - 1]) % old.size());
    } else {
        old = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    }
    const QString file = QVXFuzz::TempFile(QStringLiteral("old.xlsx"));
    QVXFuzz::WriteFile(file, old);
    QVXFuzz::WriteFile(QVXFuzz::TempFile(QStringLiteral("before.xlsx")), old);

    QVX::TQVExportToXLSX x;
    Prepare(x);
    const bool done = QVXFuzz::RunExport(x, QVXFuzz::SmallTable(), file, true);
    const QByteArray now = QVXFuzz::ReadFile(file);
    if (!done) {
        if (now != old) QVXFuzz::Fail("a failed append changed the file");
        return 0;
    }
    QVX::TZipArchive out;
    try {
        out.LoadFromFile(file);
    } catch (const QVX::Exception& e) {
        QVXFuzz::Fail("the appended workbook does not load", QByteArray(e.what()));
    }
    const int k = out.GetIndexByFileName(QStringLiteral("xl/workbook.xml"));
    if (k < 0) QVXFuzz::Fail("the appended workbook has no xl/workbook.xml");
    QByteArray wb;
    try {
        wb = out.GetUncompressed(k);
    } catch (const QVX::Exception& e) {
        QVXFuzz::Fail("the appended workbook part does not inflate", QByteArray(e.what()));
    }
    if (old.isEmpty()) return 0;
    if (!wb.contains("name=\"Added")) QVXFuzz::Fail("the new sheet is not in the workbook", wb);
    // What was in the old package is still there.
    QVX::TZipArchive before;
    try {
        before.LoadFromFile(QVXFuzz::TempFile(QStringLiteral("before.xlsx")));
    } catch (const QVX::Exception&) {
        QVXFuzz::Fail("an append replaced a file that is no package");
    }
    QStringList names;
    before.GetFileNames(names);
    for (const QString& n : names)
        if (out.GetIndexByFileName(n) < 0) QVXFuzz::Fail("an append dropped a part", n.toUtf8());
    return 0;
}
