// libFuzzer target: the CSV loader of the command line on a file of
// arbitrary bytes. It either raises one of the system's exceptions or gives
// a dataset whose every record has a value of the column's type (or NULL)
// in each of the header's columns.
#include "FuzzUtil.h"
#include <QVExport/cli/CliOptions.h>

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size > (1 << 20)) return 0;
    QVXFuzz::TCleanFolder clean;
    const QString file = QVXFuzz::TempFile(QStringLiteral("in.csv"));
    QVXFuzz::WriteFile(file, QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    std::unique_ptr<QVX::TDataSet> ds;
    try {
        ds = QVX::LoadCsv(file);
    } catch (const QVX::Exception& e) {
        if (e.Message().isEmpty()) QVXFuzz::Fail("an exception without a message");
        return 0;
    }
    if (!ds || !ds->Active()) QVXFuzz::Fail("the loaded dataset is not open");
    const int n = ds->FieldCount();
    if (n <= 0) QVXFuzz::Fail("the loaded dataset has no columns");
    for (int i = 0; i < n; ++i)
        if (ds->Fields(i)->FieldName().isEmpty()) QVXFuzz::Fail("a column without a name");
    int records = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        ++records;
        for (int i = 0; i < n; ++i) {
            QVX::TField* f = ds->Fields(i);
            const QVariant v = ds->GetFieldData(i);
            if (QVX::VarIsNull(v)) continue;
            bool ok = true;
            switch (f->DataType()) {
            case QVX::ftLargeint:
                ok = v.typeId() == QMetaType::LongLong;
                break;
            case QVX::ftFloat:
                ok = v.typeId() == QMetaType::Double;
                break;
            case QVX::ftDate:
                ok = v.typeId() == QMetaType::QDate && v.toDate().isValid();
                break;
            case QVX::ftString:
                ok = v.typeId() == QMetaType::QString;
                break;
            default:
                ok = false;
            }
            if (!ok)
                QVXFuzz::Fail("a value does not have the type of its column",
                              f->FieldName().toUtf8() + ": " + v.toString().toUtf8());
        }
        if (records > int(Size) + 1) QVXFuzz::Fail("more records than input bytes");
    }
    if (records != ds->RecordCount()) QVXFuzz::Fail("walked records differ from RecordCount");
    return 0;
}
