// Single-byte code pages used for cell texts: Windows-1252 (ANSI) and
// IBM 437 (OEM). The conversions of whole texts are declared in ExportDS.h.
#pragma once

#include <QChar>

namespace QVX {

// Byte of a character in the code page; -1 when it has none. Characters
// below 0x80 map to themselves.
int AnsiByte(char16_t c);
int OemByte(char16_t c);
// Character of a byte of the code page. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// of Windows-1252 give the control characters of the same code.
QChar AnsiChar(uchar b);
QChar OemChar(uchar b);

} // namespace QVX
