// Exceptions of the spreadsheet writers.
#pragma once

#include <QVExport/platform/Classes.h>

namespace QVX {

// Raised when a run starts a row beyond the format's row limit.
class EQVXMaxRowCountException : public Exception {
    using Exception::Exception;
};
// Raised by the workbook writer for an unsuitable version, and by XLSX
// for a file it cannot add a sheet to.
class EQVXExcelException : public Exception {
    using Exception::Exception;
};

} // namespace QVX
