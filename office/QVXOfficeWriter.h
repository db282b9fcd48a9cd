// Base of the writers that build their document inside an office program
// through late-bound automation.
#pragma once

#include "QVXAutomation.h"
#include "writers/QVX2Cell.h"

#include <functional>
#include <memory>

namespace QVX {

class EQVXExcelException : public Exception {
    using Exception::Exception;
};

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
    const std::shared_ptr<IQVXAutomationServer>& Server() const { return FServer; }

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

    bool IsNewestCom = false;
    QString strLastFileName;

private:
    std::shared_ptr<IQVXAutomationServer> FServer;
};

// Whether an office that stands in for the spreadsheet program, the
// word-processor program and the OpenOffice service manager is installed.
bool MSExcelIsInstalled();
bool MSWordIsInstalled();
bool OpenOfficeIsInstalled();

} // namespace QVX
