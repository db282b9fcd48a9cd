// Value conversion of cell texts: single-byte code pages (Windows-1252,
// ANSI, and IBM 437, OEM), markup escapes, padding, table names and the
// file names of pictures.
#pragma once

#include <QVExport/core/QVXTypes.h>
#include <QVExport/platform/DB.h>

#include <QChar>
#include <QString>

namespace QVX {

// Byte of a character in the code page; -1 when it has none. Characters
// below 0x80 map to themselves.
int AnsiByte(char16_t c);
int OemByte(char16_t c);
// Character of a byte of the code page. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// of Windows-1252 give the control characters of the same code.
QChar AnsiChar(uchar b);
QChar OemChar(uchar b);

// Value conversion helpers.
QString Translate(const QString& S, bool Encode);
QString ReplaceHTMLSystemChars(const QString& S, TTableTypeExport TableType);
QString TblName(TDataSet* DataSet);
bool IsNumericField(const TField* Field);
bool IsStringField(const TField* Field);
// OEM code page (IBM 437) bytes, one per character, held in the low byte.
// (Replaced, where given, is raised by the characters that have no byte and
// became '?'.)
QString UECode(bool Encode, const QString& S, int* Replaced = nullptr);
QString EBCDICCode(const QString& S, int* Replaced = nullptr);
QString PadLSpace(const QString& S, int n);
QString PadRSpace(const QString& S, int n);
QString PadCSpace(const QString& S, int n);

enum TPictureKind { pkBitmap, pkEnhMetafile, pkMetafile, pkIcon, pkOther };
QString GetFileNameByGraphic(const QString& FileName, int n, TPictureKind Picture);

} // namespace QVX
