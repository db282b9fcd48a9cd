// Small shared helpers: XML date-times, UTF-8, tag replacement and folders.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace QVX {

// "yyyy-MM-ddTHH:mm:ss" of the value as it stands (no zone); empty for the
// value 0 (1899-12-30 00:00) and for an invalid date-time.
QString GetXMLDateTime(const QDateTime& DateTime);
// UTF-8 of a UTF-16 text; a lone surrogate gives the bytes of U+FFFD.
QByteArray QVXUtf8Encode(const QString& S);
// Every occurrence of Tag replaced by Value, left to right, case-sensitive.
QString ReplaceTags(const QString& S, const QString& Tag, const QString& Value);
bool DirectoryExists(const QString& Dir);
// Creates Dir with all missing parents. A trailing "/" or "\" is ignored;
// paths shorter than three characters count as existing.
bool ForceDirectories(const QString& Dir);

} // namespace QVX
