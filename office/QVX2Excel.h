// Spreadsheet automation writer: the workbook is built cell by cell (a row
// at a time where it can) by the spreadsheet program and saved by it.
#pragma once

#include <QVExport/office/QVXOfficeWriter.h>

namespace QVX {

enum TMSExcelVersion {
    evExcelAuto,
    evExcel2,
    evExcel2FarEast,
    evExcel3,
    evExcel4,
    evExcel5,
    evExcel7,
    evExcel9597,
    evExcel8,
    evExcel2007
};
// Read by the initializer of ExcelVersion, so a change reaches exporters constructed afterwards
// and leaves existing ones as they are.
extern TMSExcelVersion DefaultExcelVersion;

// The properties are bound with MEMBER: a write through the property system lands straight in the
// field, with no setter to check or react to it. ExcelVersion, xls and xlw are not properties, so
// code that walks the properties does not see them.
class TQVExportToExcel : public TQVExportToOffice {
    Q_OBJECT
    Q_PROPERTY(QString TemplateFile MEMBER TemplateFile)
    Q_PROPERTY(bool FreezeFixed MEMBER FreezeFixed)
    Q_PROPERTY(bool DeleteDefaultSheets MEMBER DeleteDefaultSheets)
    Q_PROPERTY(QString Password MEMBER Password)
    Q_PROPERTY(int StartColumn MEMBER StartColumn)
    Q_PROPERTY(int StartRow MEMBER StartRow)
    Q_PROPERTY(QStringList PageHeader MEMBER PageHeader)
    Q_PROPERTY(QStringList PageFooter MEMBER PageFooter)
public:
    explicit TQVExportToExcel(QObject* AOwner = nullptr);

    TMSExcelVersion ExcelVersion = DefaultExcelVersion;
    QString TemplateFile;
    bool FreezeFixed = false;
    bool DeleteDefaultSheets = false;
    QString Password;
    int StartColumn = 0;
    int StartRow = 0;
    QStringList PageHeader, PageFooter;

    TQVXAutoObject xls, xlw;

    QString Extension() const override { return QStringLiteral(".XLS"); }
    void InternalFileCreate(const QString& AFileName) override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    // Declaring this overload hides the base class's other WriteData overloads. The using
    // declaration below brings them back, and calls on this class that need them stop compiling
    // without it.
    void WriteData(TQVXCell& Cell) override;
    void WriteMergeData(TQVXCell& Cell, int AMergeCols) override;
    using TQVExportToOffice::WriteData;
    void CloseFileStream() override;

    virtual QString GetFormat(TFieldType FieldType, int Precision);
    void CreateNewSheet(const QString& SheetName);
    void SaveFileStream();

    // Column letters of sheet column n (1 is A, 27 is AA).
    static QString ColumnLetters(int n);

private:
    // Asks xls again on each call instead of keeping a handle, so the result follows a change of
    // the active sheet.
    TQVXAutoObject ActiveSheet() const { return xls.Obj(QStringLiteral("ActiveSheet")); }
    void DrawBorders(const TQVXAutoObject& range, int first, int second);

    int intMergedSheetRows = 0;
    bool FIsMemoColumnExist = false;
    QVariantList arrData;
    int FColCount = 0;
    // White whichever end the red byte is at, since all three colour bytes are 255.
    TColor colorDefault = 0xFFFFFF;
};

} // namespace QVX
