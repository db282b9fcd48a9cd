// Office-suite automation writer: a text document built through the office's
// own API (service manager, desktop, text tables) and stored through an
// export filter chosen by name.
#pragma once

#include <QVExport/office/QVXOfficeWriter.h>

#include <QStringList>

namespace QVX {

extern const char* const defOOFilterName;

class TQVExportToOpenOffice : public TQVExportToOffice {
    Q_OBJECT
    Q_PROPERTY(QString FilterName MEMBER FilterName)
public:
    explicit TQVExportToOpenOffice(QObject* AOwner = nullptr);

    QString FilterName;

    TQVXAutoObject StarOffice, StarDesktop, Document, Table;

    QString Extension() const override { return QStringLiteral(".ODT"); }
    void Assign(const TQVExportBaseComponent& Source);
    void InternalFileCreate(const QString& AFileName) override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int, int) override {}
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteData(TQVXCell& Cell) override;
    using TQVExportToOffice::WriteData;
    void CloseFileStream() override;

    // The names of the export filters offered; List loses what it held.
    static void GetFilterNames(QStringList& List);
    // A property value struct made by the service manager.
    TQVXAutoObject MakePropertyValue(const QString& Name, const QVariant& Value) const;
    // The path with every backslash a slash.
    static QString FixPathChar(const QString& Path);
    // The filter a file is stored through: FilterName, except that the
    // default filter gives way to the format the file name's extension
    // names.
    QString StoreFilter(const QString& AFileName) const;

private:
    // Applies the character formatting of a cell to a cursor.
    void CharFormat(const TQVXAutoObject& Cursor, const TFont* Font);

    int intTblRowCount = 0;
    int intTblColCount = 0;
    int intTotalMergedCols = 0;
    // Rows the table has, the row being written (from 1).
    int FTableRows = 0;
    int FRow = 0;
};

} // namespace QVX
