// Writer of compound files (structured storage, version 3 with 512-byte
// sectors): a root storage holding one stream. Streams under 4096 bytes go
// into the mini stream, as readers require.
#pragma once

#include <QVExport/writers/QVXByteWriter.h>

#include <QIODevice>
#include <QString>

#include <vector>

namespace QVX {

// Writes the compound file to Out. The stream's bytes are the contents of
// Parts, each read from position 0 to its end (the devices must be open for
// reading and seekable). StreamName has at most 31 characters.
void WriteCompoundFile(TQVXByteWriter& Out, const QString& StreamName,
                       const std::vector<QIODevice*>& Parts);

} // namespace QVX
