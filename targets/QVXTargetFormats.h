// The database targets in the format table.
#pragma once

namespace QVX {

// Enters teADO (always) and teAccess (available while an Access ODBC driver
// is installed) in the format table; entries of file writers are left
// alone. Safe to call more than once.
void RegisterTargetFormats();

} // namespace QVX
