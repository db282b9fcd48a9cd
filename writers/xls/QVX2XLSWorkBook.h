// Workbook writer: a compound file with a globals substream and one empty
// worksheet.
#pragma once

#include <QVExport/writers/xls/QVXBiffRecords.h>

namespace QVX {

// Writes the file named by FileName in one step (SaveToWorkbook).
class TQVExportToXLSWorkBook : public TQVExportToCustomXLS {
    Q_OBJECT
public:
    explicit TQVExportToXLSWorkBook(QObject* AOwner = nullptr);
    void SaveToWorkbook();

    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteBuffer(const void* Bytes, qint32 Count) override;
    quint16 GetDefaultNumFormat(TCellType) override { return 15; }
    void WriteRecordHeader(QIODevice* Stream, qint64 RecType, qint64 Size) override;
    void WriteFormat(int Index, const QString& Format, bool IsFormat) override;

private:
    QByteArray* OStream = nullptr;
};

} // namespace QVX
