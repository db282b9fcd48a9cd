// Base64 and the EBCDIC byte table.
#pragma once

#include <QByteArray>

namespace QVX {

// Base64 with the standard alphabet and "=" fill, no line breaks.
QByteArray Encode64(const QByteArray& S);
// Inverse of Encode64; characters outside the alphabet (fill included) are
// skipped. Input of fewer than four characters gives an empty result.
QByteArray Decode64(const QByteArray& S);
// EBCDIC byte of an 8-bit character: controls unchanged, printable ASCII as
// code page 037 with five exceptions, everything else the full stop 0x4B.
uchar ASCII2EBCDIC(uchar b);

} // namespace QVX
