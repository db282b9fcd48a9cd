#include "QVXOfficeWriter.h"

#include "QVXOfficeServer.h"

#include <QFileInfo>
#include <QUrl>

namespace QVX {

TQVExportToOffice::TQVExportToOffice(QObject* AOwner) : TQVExportToCellFile(AOwner) {
    ServerFactory = [] { return std::make_shared<TQVXOfficeServer>(); };
}

TQVExportToOffice::~TQVExportToOffice() {
    try {
        ReleaseServer();
    } catch (...) {
    }
}

void TQVExportToOffice::InternalAfterProcess() {
    // A failed run may have left the application behind: it goes now.
    try {
        ReleaseServer();
    } catch (...) {
    }
    TQVExportToCellFile::InternalAfterProcess();
}

TQVXAutoObject TQVExportToOffice::ConnectApplication(const QString& ClassName) {
    if (!FServer) FServer = ServerFactory();
    bool attached = false;
    TQVXAutoObject app = CreateAutoObject(FServer, ClassName, UseCurrentInstance, attached);
    IsNewestCom = !attached;
    return app;
}

void TQVExportToOffice::ReleaseServer() {
    std::shared_ptr<IQVXAutomationServer> s = std::move(FServer);
    FServer.reset();
    if (auto* office = dynamic_cast<TQVXOfficeServer*>(s.get())) office->Shutdown();
}

bool TQVExportToOffice::LooksLikeFormula(const QString& s) {
    if (s.isEmpty()) return false;
    const QChar c = s.front();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\'';
}

TQVXColumn* TQVExportToOffice::ExportedColumn(int i) const {
    int k = 0;
    for (const auto& c : Columns)
        if (IsExported(c.get()) && k++ == i) return c.get();
    return nullptr;
}

QString TQVExportToOffice::FileUrl(const QString& FileName) {
    return QUrl::fromLocalFile(QFileInfo(FileName).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

bool MSExcelIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("calc"));
}

bool MSWordIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("writer"));
}

bool OpenOfficeIsInstalled() {
    return LibreOfficeHasModule(QStringLiteral("writer"));
}

} // namespace QVX
