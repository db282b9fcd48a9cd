// Dates, times and date-times of typed cells as the sheet writers read them
// back from cell texts, found from the cell's value without making its text.
//
// A date cell's text is its value in the run's short date format, a time
// cell's in the long time format, a date-time's both (the time left out at
// midnight). Where those formats are plain numeric ones (day, month and year
// between single separators; hours, minutes, optional seconds and
// milliseconds, optional AM/PM) the text shows a fixed set of numbers, and
// the parsers of QVXCellText.h read those numbers back: this unit takes the
// same numbers from the value and applies the parser's rules to them. Any
// other format, value or combination answers False, and the writer makes the
// text and reads it as before.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <QDate>
#include <QString>
#include <QTime>

namespace QVX {

class TQVXCellDates {
public:
    // Days since 1899-12-30 that the BIFF writer reads from the cell's text:
    // TextToSerialDateTime for date and date-time cells (a date cell's
    // caller keeps the whole days), TextToSerialTime for time cells. False
    // where the text decides.
    bool BiffSerial(const TQVXCell& Cell, double& V) {
        return MayAnswer(Cell) && BiffSerialOf(Cell, V);
    }
    // The date and time that TryTextToDateTime reads from the cell's text.
    // False where the text decides.
    bool XmlDateTime(const TQVXCell& Cell, QDate& D, QTime& T, bool& HasDate, bool& HasTime) {
        return MayAnswer(Cell) && XmlDateTimeOf(Cell, D, T, HasDate, HasTime);
    }

private:
    // The numbers a cell's text shows (of the formats in use).
    struct TShown {
        bool HasDate = false, HasTime = false;
        QDate Date; // the value's date
        int Year = 0, Month = 0, Day = 0;
        int Hour = 0, Min = 0, Sec = 0, MSec = 0;
    };
    static bool MayAnswer(const TQVXCell& Cell) {
        return Cell.TextSkipped && Cell.Value &&
               (Cell.Type == ctDate || Cell.Type == ctTime || Cell.Type == ctDateTime);
    }
    bool BiffSerialOf(const TQVXCell& Cell, double& V);
    bool XmlDateTimeOf(const TQVXCell& Cell, QDate& D, QTime& T, bool& HasDate, bool& HasTime);

    // What the short date format writes: three numbers between two one-
    // character separators.
    struct TDatePlan {
        bool Plain = false;
        char Order[3] = {}; // 'd', 'm', 'y' in the order written
        int Pad[3] = {};    // least digits of each
        bool TwoDigitYear = false;
        // A four-digit year where TryTextToDateTime reads the numbers in
        // their order: its date is the value's.
        bool XmlDirect = false;
        bool BiffReads = false; // TextToSerialDate reads it back
        bool XmlReads = false;  // TryTextToDateTime reads it back
    };
    // What the long time format writes: hours, minutes, seconds and
    // milliseconds (the last two optional) and an AM/PM designator.
    struct TTimePlan {
        bool Plain = false;
        bool Seconds = false, MSecs = false;
        bool BiffReads = false;
        bool XmlReads = false;      // after a date
        bool XmlReadsAlone = false; // without a date before it
    };

    // Reads the formats again where they changed since the last cell.
    void Refresh();
    void Plan();
    // The numbers of the cell's text; False for values and combinations
    // this unit leaves to the text.
    bool Shown(const TQVXCell& Cell, TShown& S);
    // TextToSerialDate of the date text.
    bool BiffDays(const TShown& S, double& Days) const;
    // TryTextToDateTime's date of the date text.
    bool XmlDate(const TShown& S, QDate& D) const;

    bool FPlanned = false;
    QString FDateFormat, FTimeFormat, FAm, FPm;
    QChar FDateSep, FTimeSep, FDecimal;
    TDatePlan FDate;
    TTimePlan FTime;
};

} // namespace QVX
