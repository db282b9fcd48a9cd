// JSON: an array with one object per record, in three layouts.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <vector>

namespace QVX {

// ISO 8601 text of a date (yyyy-mm-dd), time (hh:mm:ss) or date-time (date,
// Separator, time) by the field type; milliseconds follow the seconds when
// not zero. Empty for an invalid value.
QString ISO8601Text(TFieldType Type, const QDateTime& Value, QChar Separator = u'T');
// The same for a source value without a field: a date, time or date-time
// variant; empty for any other value.
QString ISO8601Text(const QVariant& Value, QChar Separator = u'T');
// The shortest text that reads back as V, as QString::number(V, 'g',
// QLocale::FloatingPointShortest) writes it: plain, or with an exponent of
// at least two digits where that is shorter.
void AppendShortestDouble(QString& Out, double V);
QString ShortestDoubleText(double V);
// yyyy-mm-dd of a date; empty for an invalid one.
QString ISO8601Text(QDate Value);

class TQVExportToJSON : public TQVExportToCellFile {
    Q_OBJECT
public:
    enum TQVXJSONForm { ejfStandard, ejfSpaceFormatted, ejfRJSON };
    Q_ENUM(TQVXJSONForm)

private:
    Q_PROPERTY(QChar QuoteTerm MEMBER QuoteTerm)
    Q_PROPERTY(TQVXJSONForm JSONForm READ GetJSONForm WRITE SetJSONForm)
    Q_PROPERTY(QVX::TQVXBLOBEncoding BLOBEncoding READ GetBLOBEncoding WRITE SetBLOBEncoding)
    Q_PROPERTY(bool ISODateTimes MEMBER ISODateTimes)

public:
    explicit TQVExportToJSON(QObject* AOwner = nullptr);

    QChar QuoteTerm = QChar(u'"');
    TQVXJSONForm JSONForm = ejfStandard;
    TQVXBLOBEncoding BLOBEncoding = beEncode64;
    // Dates, times and date-times as ISO 8601 strings (2024-01-15,
    // 13:45:30, 2024-01-15T13:45:30) instead of "\/Date(ms)\/".
    bool ISODateTimes = false;

    TQVXJSONForm GetJSONForm() const { return JSONForm; }
    void SetJSONForm(TQVXJSONForm v) {
        if (v >= ejfStandard && v <= ejfRJSON) JSONForm = v;
    }
    TQVXBLOBEncoding GetBLOBEncoding() const { return BLOBEncoding; }
    void SetBLOBEncoding(TQVXBLOBEncoding v) {
        if (v == beNone || v == beEncode64) BLOBEncoding = v;
    }

    QString Extension() const override { return QStringLiteral(".JSON"); }
    bool MergeIsSupported() const override { return false; }
    bool TitleIsSupported() const override { return false; }
    QString GetFieldStr(TField* Field) override;
    bool ColumnarOnly() const override { return true; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    void WriteDetailLevels(TQVXCustomDataEngine* Engine, TQVXDataLevels* Levels,
                           int& ARow) override;

    // Whether Text is a number in JSON's grammar.
    static bool IsJSONNumber(QStringView Text);
    // Appends Text as the inside of a JSON string (quotes, backslashes and
    // control characters escaped; Quote escaped too).
    static void AppendEscaped(QString& Out, QStringView Text, QChar Quote, bool EscapeSlash);

private:
    struct TLevelState {
        bool HasItem = false;   // the array at this depth holds an item
        bool HasMember = false; // the object at this depth holds a member
    };
    TLevelState& State(int depth);
    QString Pad(int depth) const { return QString(2 * depth + 2, u' '); }
    TQVXColumn* CurrentColumn() const;
    bool CellIsNull(const TQVXCell& Cell) const;
    void WriteText(QStringView Text, QChar Quote, bool EscapeSlash);
    void CloseFlatArray();

    std::vector<TLevelState> FStates;
    std::vector<TQVXColumn*> FMasterCols;
    bool FFirstRow = true;       // no data row written to this file yet
    bool FInFirstRow = false;    // the row being written is the first data row
    bool FFlatArrayOpen = false; // RJSON: the array of further rows is open
    QString FCell, FPad;
};

using TQVXJSONForm = TQVExportToJSON::TQVXJSONForm;
using enum TQVExportToJSON::TQVXJSONForm;

} // namespace QVX
