// Symbolic link (SYLK) text records.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

namespace QVX {

class TQVExportToSYLK : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToSYLK(QObject* AOwner = nullptr);

    QString Extension() const override { return QStringLiteral(".SLK"); }
    // Writes s followed by CR LF: every call is one record line.
    void WriteString(const QString& s) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteData(TQVXCell& Cell) override;

    // Appends s as the text of a field: ";" doubled, line breaks as the
    // escape ESC " :", other control characters as spaces.
    static void AppendFieldText(QString& Dest, QStringView s);

private:
    void AppendNumber(qint64 n);
    QString FLine;
};

} // namespace QVX
