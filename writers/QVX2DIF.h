// Data interchange format (DIF) text.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

namespace QVX {

class TQVExportToDIF : public TQVExportToCellFile {
    Q_OBJECT
public:
    explicit TQVExportToDIF(QObject* AOwner = nullptr);

    QString Extension() const override { return QStringLiteral(".DIF"); }
    void WriteString(const QString& s) override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteRowStart() override;
    void WriteData(TQVXCell& Cell) override;

    // Appends s as the inside of a quoted string value: quotes doubled; a
    // value is one line, so line breaks and control characters become spaces
    // (then False is returned).
    static bool AppendStringValue(QString& Dest, QStringView s);

private:
    QString FLine;
};

} // namespace QVX
