// Cell helpers of the XML spreadsheets (XLSX, Excel XML): markup escaping
// straight into UTF-8 bytes, number texts with a point decimal, and date
// texts read back as serial days.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QByteArray>
#include <QDate>
#include <QTime>

namespace QVX {

namespace SheetXml {

// Appends s as UTF-8 element text: & < > " escaped, CR as a character
// reference (so that it survives line-end normalisation); characters XML
// cannot carry (other controls, U+FFFE/U+FFFF) are dropped and lone
// surrogates become U+FFFD. Attribute values additionally keep LF and TAB
// as references.
void AppendText(QByteArray& Out, QStringView s, bool Attribute = false);
// Appends a number text with "." as decimal point when it is a plain
// decimal number (sign, digits, one decimal separator, exponent); False
// (nothing appended) otherwise. Dec is the run's decimal separator; "," is
// taken as a decimal separator too.
bool AppendNumber(QByteArray& Out, QStringView s, QChar Dec);
// Shortest text that reads back as v.
void AppendDouble(QByteArray& Out, double v);
// A number variant (integers, floats) as its exact shortest text; False for
// other values.
bool AppendTypedNumber(QByteArray& Out, const QVariant& v);
void AppendInt(QByteArray& Out, qint64 v);
// Date, time or both read from a cell text in the run's formats.
bool ReadDateTime(QStringView s, QDate& D, QTime& T, bool& HasDate, bool& HasTime);
// Days since 1899-12-30 with the time as fraction.
double SerialOf(const QDate& D, const QTime& T);
// "yyyy-mm-ddThh:mm:ss.zzz".
void AppendXmlDateTime(QByteArray& Out, const QDate& D, const QTime& T);
// Effective type of a cell as both XML writers decide it; a cell without
// text (HasText False) is blank.
TCellType EffectiveType(const TQVExportBaseComponent& W, TField* fld, TCellType t, bool HasText);
// A whole number or a finite double.
bool IsPlainNumber(const QVariant& v);

// "RRGGBB" of a colour.
QString XmlColor(TColor Color);

} // namespace SheetXml

} // namespace QVX
