#include <QVExport/targets/QVXTargetFormats.h>

#include <QVExport/core/QVXFormats.h>
#include <QVExport/targets/QVX2ADO.h>

namespace QVX {

void RegisterTargetFormats() {
    TQVXFormat ado;
    ado.Type = teADO;
    ado.Name = QStringLiteral("ADO");
    ado.Create = [](QObject* Owner) { return std::make_unique<TQVExportToADO>(Owner); };
    RegisterFormat(std::move(ado));
    TQVXFormat access;
    access.Type = teAccess;
    access.Name = QStringLiteral("Access");
    access.Extensions = {QStringLiteral("mdb"), QStringLiteral("accdb")};
    access.Create = [](QObject* Owner) { return std::make_unique<TQVExportToAccess>(Owner); };
    access.Available = [] { return MSAccessIsInstalled(); };
    access.Requires = QStringLiteral("needs an Access ODBC driver");
    RegisterFormat(std::move(access));
}

} // namespace QVX
