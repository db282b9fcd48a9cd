// Base of the writers that build their document inside an office program
// through late-bound automation.
#pragma once

#include <QVExport/office/QVXAutomation.h>
#include <QVExport/writers/QVX2Cell.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace QVX {

using TQVXAutomationServerFactory = std::function<std::shared_ptr<IQVXAutomationServer>()>;

class TQVExportToOffice : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(bool UseCurrentInstance MEMBER UseCurrentInstance)
public:
    explicit TQVExportToOffice(QObject* AOwner = nullptr);
    ~TQVExportToOffice() override;

    bool UseCurrentInstance = false;
    // Creates the automation server of a run; by default LibreOffice.
    TQVXAutomationServerFactory ServerFactory;

    void InternalAfterProcess() override;
    void WriteFileBegin() override;
    // Ends the data area and writes the footer lines (once per document,
    // not after a failure), then the base's close. The document has no
    // output stream of the base, so the base alone would skip them.
    void CloseFileStream() override;
    const std::shared_ptr<IQVXAutomationServer>& Server() const { return FServer; }
    // The picture files written for the office and not removed yet.
    QStringList PictureFiles() const { return FPictureFiles; }

protected:
    // The application object of ClassName: attached with UseCurrentInstance
    // when one runs (IsNewestCom False), else started (IsNewestCom True).
    TQVXAutoObject ConnectApplication(const QString& ClassName);
    // Drops the server; an office it started is ended.
    void ReleaseServer();
    // A text that would be read as a formula or number is kept as text.
    static bool LooksLikeFormula(const QString& s);
    // The exported column at exported position i, or none.
    TQVXColumn* ExportedColumn(int i) const;
    // A local file as a file URL (spaces, '#', '%' and non-ASCII encoded).
    static QString FileUrl(const QString& FileName);
    // The table column of a cell (0-based): a detail level's cells stand
    // right of their master's by the level's shift.
    int TableCol(int ACol) const;
    // Columns a document table needs for detail levels below the master
    // (each shifted further right), 0 without them.
    int LevelColumns(const TQVXDataLevels* Levels, int Shift = 0) const;
    // Where a detail level begins: its caption (dloShowCaption, a caption
    // that is not empty) in a row of its own, one cell across MergeCols
    // columns from the level's shift.
    void WriteLevelCaption(int MergeCols);

    // A picture cell's bytes in a file of its own, for the office to read:
    // a new name in a private folder of the run (a bare bitmap header gets
    // its file header). Width and Height are the picture's in pixels. The
    // caller removes it with RemovePictureFile once the office has read it;
    // whatever is left goes with the server.
    QString SavePictureFile(const QByteArray& Bytes, int& Width, int& Height);
    void RemovePictureFile(const QString& Path);

    bool IsNewestCom = false;
    QString strLastFileName;

private:
    std::shared_ptr<IQVXAutomationServer> FServer;
    std::unique_ptr<QTemporaryDir> FPictureDir;
    bool FFooterDue = false;
    QStringList FPictureFiles;
    int FPictureNo = 0;
};

// 0x00BBGGRR colours (TColor, after ColorToRGB) as the office API takes
// them (0xRRGGBB).
int OfficeRGB(TColor c);

// Whether an office that stands in for the spreadsheet program, the
// word-processor program and the OpenOffice service manager is installed.
bool MSExcelIsInstalled();
bool MSWordIsInstalled();
bool OpenOfficeIsInstalled();

} // namespace QVX
