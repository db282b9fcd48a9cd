// Bulk data of a run kept outside memory.
#pragma once

#include <QTemporaryFile>

namespace QVX {

// Read/write stream over a new temporary file that disappears when the
// stream is freed.
class TTemporaryFileStream : public QTemporaryFile {
public:
    TTemporaryFileStream();
};

} // namespace QVX
