#include <QVExport/targets/QVXTargetFormats.h>

#include <QVExport/core/QVXFormats.h>
#include <QVExport/targets/QVX2ADO.h>

namespace QVX {

void RegisterTargetFormats() {
    RegisterFormat(FormatEntry<TQVExportToADO>(teADO, "ADO"));
    TQVXFormat access = FormatEntry<TQVExportToAccess>(teAccess, "Access", {"mdb", "accdb"});
    access.Available = [] { return MSAccessIsInstalled(); };
    access.Requires = QStringLiteral("needs an Access ODBC driver");
    RegisterFormat(std::move(access));
}

} // namespace QVX
