// XLSX writer: a SpreadsheetML workbook in an OPC package. New workbooks get
// the data sheet and two empty sheets; with soMergeData the data is added to
// an existing workbook as one more sheet.
//
// The data sheet is deflated while it is written (blocks of a large sheet on
// several cores, into a temporary file), so memory does not grow with the
// rows; its head is written before the first row, once the dimension and the
// column widths are known, padded to the sizes of the placeholders it would
// otherwise patch. The shared strings, whose counts head their part, are
// collected in a temporary file (memory for small sources) and deflated when
// the file is closed. Everything runs on the calling thread but the deflate
// workers of the archive.
#pragma once

#include <QVExport/writers/sheet/QVXXmlSheet.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <vector>

namespace QVX {

class TQVExportToXLSX : public TQVExportToXMLSheet {
    Q_OBJECT
    Q_PROPERTY(int CompressionThreads MEMBER CompressionThreads)
public:
    explicit TQVExportToXLSX(QObject* AOwner = nullptr);
    ~TQVExportToXLSX() override;

    QString strDimension;
    QString strColWidths;
    int countSST = 0;
    QString FSheetFileNameInXLSX = QStringLiteral("sheet1.xml");
    // Cores that deflate a large sheet, 1 to 64 (1: on the calling thread
    // only; 0: one per core of the machine). The bytes of the file do not
    // depend on it.
    int CompressionThreads = 4;
    static constexpr int MaxCompressionThreads = 64;
    // zlib level of the package's entries.
    int CompressionLevel = 6;

    QString Extension() const override { return QStringLiteral(".XLSX"); }
    // The package is UTF-8: cell texts are not converted to OEM/EBCDIC.
    bool ConvertsCellCharset() const override { return false; }
    bool MergeIsSupported() const override { return true; }
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void InternalFileCreate(const QString& AFileName) override;
    void WriteFileBegin() override;
    void WriteDimensions(int intRowCount, int intColCount) override;
    void WriteColWidth(int intCurColumn, int intColWidth) override;
    void WriteDataBegin() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    // Numbers from the source value (every digit), the rest from its text.
    bool TakesTypedCells() const override { return true; }
    void WriteFileEnd() override;
    void CloseFileStream() override;

    static QString InsertInString(const QString& Source, const QString& Marker,
                                  const QString& Insertion);
    static QString GetSpreadSheetRange(int Row, int Col);
    static QString GetXLSXColor(TColor Color);
    static qint64 Pixels2EMU(int Pixels) { return qint64(Pixels) * 9525; }
    void AddFileToArchive(const QString& Name, quint32 Attribute, const QByteArray& Content);
    void AddFileStreamToArchive(const QString& Name, QIODevice* Stream);
    // The headerFooter element of the page header and footer lines.
    QByteArray GetPageHeaderFooter() const;
    // The currency number format code of the run, escaped for an attribute.
    QByteArray CurrencyFormatCode() const;
    TZipArchive* Archive() const { return fsXLSX.get(); }

protected:
    bool StartNextSheet() override;

private:
    // The sheet's closing part, with its drawing when pictures landed on it;
    // a cancelled run's last sheet declares the rows it holds.
    void EndSheet();
    QByteArray SheetHead() const;
    QByteArray SheetDimension(int Rows) const;
    // Threads of the entry writers of the sheets and the shared strings.
    int DeflateThreads() const;
    // docProps/app.xml listing the sheets of the workbook.
    void WriteAppProperties(const QStringList& Sheets);
    void ListContinuedSheets();
    void PrepareMerge();
    void StartSheet();
    void CloseRow();
    void FlushSST();
    void WriteSST();
    void WriteObjects();
    void WriteStyles();
    void AddSharedString(QStringView Text);
    void Cleanup();

    std::unique_ptr<TZipArchive> fsXLSX;
    std::unique_ptr<TZipEntryWriter> FSheetWriter;
    std::unique_ptr<TQVXByteWriter> FSheetOut;
    std::unique_ptr<QIODevice> strmSST;
    QByteArray FSstBuf;   // shared string entries not yet in strmSST
    QByteArray strXMLRow; // the row being built; empty between rows
    QByteArray FRowNum;   // decimal number of the row being built
    int FSheetIndex = -1, FSstIndex = -1;
    bool FSheetStarted = false;
    bool FLargeSource = false;
    QString FSheetName;
    int FDimRows = 0, FDimCols = 0;
    QStringList FContinuedFiles; // parts of the sheets after the first
    QString FSheetPart;          // part of the sheet being written
    QByteArray FHead;            // head of the sheet being written
    int FRowNo = 0;              // row being built, from 1
    int FSheetLastRow = 0;       // last row put on the sheet, from 1
    // Pictures of each ended sheet: its part and its range in lstObjects.
    struct TSheetPictures {
        QString Part;
        size_t From = 0, To = 0;
    };
    std::vector<TSheetPictures> FSheetPictures;
    size_t FPicturesFrom = 0;
    // An appended workbook's parts as the new sheet left them, and the
    // namespace prefixes of their lists.
    QString FMergeWorkbook, FMergeRels;
    QString FSheetsPrefix, FRelsPrefix, FTypesPrefix, FSheetNs;
    QString FMergeTarget; // file replaced when a merged workbook is saved
    QByteArray FContentTypes;
};

} // namespace QVX
