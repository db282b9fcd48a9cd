// Whether Qt's SQLite driver works on the SQLite library this program links.
#pragma once

namespace QVX {

// True when the loaded Qt SQLite driver plugin uses the same shared SQLite
// library as this program, so that its connection and statement handles can
// be used with our SQLite calls. False when the driver bundles its own copy,
// is built into Qt, or cannot be inspected: callers then stay with Qt's API.
// Asks once the plugin is loaded (after a connection was opened).
bool QtSQLiteDriverSharesOurLibrary();

} // namespace QVX
