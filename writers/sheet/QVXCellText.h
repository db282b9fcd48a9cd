// Numbers and dates read back from cell texts in the run's formats
// (FormatSettings), for writers that store typed cells.
#pragma once

#include <QDate>
#include <QStringView>
#include <QTime>

namespace QVX {

// Reads a date, a time or both from a text in the run's short date and long
// time formats; also accepts yyyy-mm-dd. False when the text holds neither.
bool TryTextToDateTime(QStringView S, QDate& D, QTime& T, bool& HasDate, bool& HasTime);

// A date in the order of the short date format (a month may be named; a
// two-digit year lies within fifty years of the present) as days since
// 1899-12-30.
bool TextToSerialDate(QStringView S, double& Days);
// A year written with two digits (below 100) as TextToSerialDate reads it:
// within fifty years of the present.
int WindowedYear(int Year);
// A time of day (with AM/PM) as the fraction of a day.
bool TextToSerialTime(QStringView S, double& Frac);
// A date, a date and a time, or a time as serial days.
bool TextToSerialDateTime(QStringView S, double& V);

// A whole number between blanks.
bool TextToInteger(QStringView S, qint64& V);

} // namespace QVX
