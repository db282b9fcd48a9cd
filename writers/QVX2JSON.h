// JSON: an array with one object per record, in three layouts.
#pragma once

#include "QVX2Cell.h"

#include <vector>

namespace QVX {

enum TQVXJSONForm { ejfStandard, ejfSpaceFormatted, ejfRJSON };

class TQVExportToJSON : public TQVExportToCellFile {
    Q_OBJECT
    Q_PROPERTY(QChar QuoteTerm MEMBER QuoteTerm)
    Q_PROPERTY(int JSONForm READ JSONFormValue WRITE SetJSONFormValue)
    Q_PROPERTY(int BLOBEncoding READ BLOBEncodingValue WRITE SetBLOBEncodingValue)

public:
    explicit TQVExportToJSON(QObject* AOwner = nullptr);

    QChar QuoteTerm = QChar(u'"');
    TQVXJSONForm JSONForm = ejfStandard;
    TQVXBLOBEncoding BLOBEncoding = beEncode64;

    int JSONFormValue() const { return JSONForm; }
    void SetJSONFormValue(int v) {
        if (v >= ejfStandard && v <= ejfRJSON) JSONForm = TQVXJSONForm(v);
    }
    int BLOBEncodingValue() const { return BLOBEncoding; }
    void SetBLOBEncodingValue(int v) {
        if (v == beNone || v == beEncode64) BLOBEncoding = TQVXBLOBEncoding(v);
    }

    QString Extension() override { return QStringLiteral(".JSON"); }
    bool MergeIsSupported() override { return false; }
    bool TitleIsSupported() override { return false; }
    QString GetFieldStr(TField* Field) override;
    void InternalBeforeProcess() override;
    void InternalAfterProcess() override;
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDataBegin() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TField* fld, TCellType& CellType, int ARow, int ACol, QString& AString,
                   TAlignment& al, TFont* font, TColor& color) override;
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
    bool CellIsNull(TField* fld, const QString& Text) const;
    void WriteText(QStringView Text, QChar Quote, bool EscapeSlash);
    void CloseFlatArray();

    std::vector<TLevelState> FStates;
    std::vector<TQVXColumn*> FMasterCols;
    bool FFirstRow = true;       // no data row written to this file yet
    bool FInFirstRow = false;    // the row being written is the first data row
    bool FFlatArrayOpen = false; // RJSON: the array of further rows is open
    QString FCell, FPad;
    TQVXLayout FSavedLayout = elColumnar;
    bool FLayoutSaved = false;
};

} // namespace QVX
