/*
 * Opens a uniquely named temporary file on construction, deletes it with the object, and throws if
 * it cannot be created.
 */
#include <QVExport/writers/sheet/QVXTemporaryFile.h>

#include <QVExport/platform/Classes.h>
#include <QVExport/platform/SysUtils.h>

namespace QVX {

TTemporaryFileStream::TTemporaryFileStream()
    : QTemporaryFile(GetTempDir().left(260) + QStringLiteral("QVX_XXXXXX.tmp")) {
    setAutoRemove(true);
    if (!open()) throw EFCreateError(QStringLiteral("Unable to create temporary file"));
}

} // namespace QVX
