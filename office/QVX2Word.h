// Word-processor automation writer: header and footer lines become
// paragraphs and the data rows one table, built and saved by the
// word-processor program.
#pragma once

#include <QVExport/office/QVXOfficeWriter.h>

namespace QVX {

enum TQVXWordFileFormat {
    ewDefault,
    ewDocument,
    ewDocument97,
    ewText,
    ewDOSText,
    ewRTF,
    ewUnicodeText,
    ewHTML,
    ewWebArchive,
    ewFilteredHTML,
    ewXML,
    ewPDF,
    ewXPS,
    ewODT
};

class TQVExportToWord : public TQVExportToOffice {
    Q_OBJECT
    Q_PROPERTY(QString TemplateFile MEMBER TemplateFile)
    Q_PROPERTY(QString Password MEMBER Password)
public:
    explicit TQVExportToWord(QObject* AOwner = nullptr);

    QString TemplateFile;
    QString Password;
    TQVXWordFileFormat FileFormat = ewDefault;

    TQVXAutoObject word, document, table;

    QString Extension() const override { return QStringLiteral(".DOC"); }
    void InternalFileCreate(const QString& AFileName) override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteData(TQVXCell& Cell) override;
    void WriteMergeData(TQVXCell& Cell, int AMergeCols) override;
    using TQVExportToOffice::WriteData;
    void CloseFileStream() override;

    // A page-setup length in points.
    static float GetMeasureMargin(TQVXMeasure Measure, double Value);
    // The colour index of one of the sixteen standard colours, else 0.
    static int GetColorIndex(TColor Color);
    // The format number of the save; false: the save names no format, a
    // missing argument when Missing says so.
    static bool SaveFormat(TQVXWordFileFormat Format, int& Number, bool& Missing);

private:
    QVariantList arrColWidths;
    int intTblRowCount = 0;
    int intTblColCount = 0;
    int intTotalMergedCols = 0;
    // Rows the table has, the row being written (from 1); the row whose
    // cells were merged, and how many.
    int FTableRows = 0;
    int FRow = 0;
    int FMergedRow = 0;
    int FMergedInRow = 0;
};

} // namespace QVX
