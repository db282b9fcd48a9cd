// Datasets and fields of the data-access layer.
#pragma once

#include <QVExport/platform/Classes.h>
#include <QVExport/platform/Graphics.h>
#include <QVExport/platform/SysUtils.h>

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

#include <memory>

namespace QVX {

enum TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo
};

// A bookmark identifies a record of one dataset.
using TBookmark = QByteArray;

// Implemented by grids that keep a list of selected rows as bookmarks.
class IQVXSelectedRows {
public:
    virtual ~IQVXSelectedRows() = default;
    virtual int SelectedRowCount() const = 0;
    virtual TBookmark SelectedRowBookmark(int Index) const = 0;
};

class TDataSet;

// A value of the current record as the source holds it, read without a
// QVariant: a whole number, a double, UTF-8 text (valid until the dataset
// moves) or a date. Only values that the field's declared type reads whole
// are answered this way, so that the field's text of them is known.
struct TRawFieldValue {
    enum TKind : unsigned char { rvNone, rvInteger, rvDouble, rvUtf8, rvDate };
    TKind Kind = rvNone;
    qint64 Int = 0;
    double Double = 0;
    const char* Text = nullptr;
    int Bytes = 0;
    QDate Date;
};

// One column of a dataset. Values come from the dataset's current record.
class TField {
public:
    TField(TDataSet* ADataSet, QString AFieldName, TFieldType ADataType, int ASize = 0)
        : FDataSet(ADataSet), FFieldName(std::move(AFieldName)), FDataType(ADataType),
          FSize(ASize) {}
    virtual ~TField() = default;

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    // The field's type; for a field made by RecordTyped, the type of the
    // current record's value (see there).
    TFieldType DataType() const { return FRecordTyped ? RecordDataType() : FDataType; }
    // The type the field is declared with, whatever the current record holds.
    TFieldType DeclaredType() const { return FDataType; }
    int FieldNo() const { return FFieldNo; }
    // Declared length of strings (characters), BCD digits; 0 when unknown.
    int Size() const { return FSize; }
    // Decimal digits of float fields (15 by default).
    int Precision() const { return FPrecision; }
    void SetPrecision(int v) { FPrecision = v; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& v) { FDisplayLabel = v; }
    int DisplayWidth() const;
    void SetDisplayWidth(int v) { FDisplayWidth = v; }
    TAlignment Alignment() const;
    void SetAlignment(TAlignment a) { FAlignment = a, FAlignmentSet = true; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    // Display format for numbers and dates (FormatFloat/FormatDateTime); edit
    // mask literal for strings is not supported.
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& v) { FDisplayFormat = v; }

    bool IsBlob() const;
    bool IsNull() const;
    // The value of the current record: Null, or a QVariant of the field's type
    // (qint64/int, double, bool, QString, QDate, QTime, QDateTime, QByteArray).
    QVariant Value() const;
    // Value() without a copy: the dataset's own value where it keeps one of
    // the field's type, otherwise Value() stored in Holder.
    const QVariant& ValueRef(QVariant& Holder) const;
    // The value as the dataset holds it (TDataSet::RawFieldData), for
    // writers that write it without a conversion; False where the dataset
    // has no such value (the caller then reads ValueRef).
    bool RawValue(TRawFieldValue& V) const;
    void SetValue(const QVariant& v);
    void Clear() { SetValue(VarNull()); }

    QString AsString() const;    // plain text
    QString DisplayText() const; // through DisplayFormat and FormatSettings
    QString AsWideString() const { return AsString(); }
    double AsFloat() const;
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

    // A field over the same column of the same dataset, with the same
    // settings, whose DataType follows the current record: the declared
    // type, or the type of the value while the record holds one the
    // declared type cannot read whole (SQLite keeps any value in any
    // column: a text that is no date in a DATETIME column, a fraction in an
    // INTEGER column): ftString for texts and other values, ftVarBytes for
    // bytes, ftFloat for a number in an integer column. Each such value
    // counts once per record in the dataset's OddValues (records in
    // ascending RecNo); with the dataset's StrictFieldTypes it raises
    // EDatabaseError naming the record and the field instead.
    static std::unique_ptr<TField> RecordTyped(const TField& Source);

protected:
    TField(const TField&) = default;
    TField& operator=(const TField&) = default;

private:
    friend class TDataSet;
    TFieldType RecordDataType() const;
    TDataSet* FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    int FFieldNo = 0;
    int FPrecision = 15;
    QString FDisplayLabel;
    int FDisplayWidth = -1;
    TAlignment FAlignment = taLeftJustify;
    bool FAlignmentSet = false;
    bool FVisible = true;
    bool FRequired = false;
    bool FReadOnly = false;
    QString FDisplayFormat;
    bool FRecordTyped = false;
    mutable int FOddCountedTo = 0; // records whose odd values are counted
    // The type found for the record of the dataset's ChangeCount and RecNo.
    mutable quint64 FTypedAtChange = ~quint64(0);
    mutable int FTypedAtRecNo = -1;
    mutable TFieldType FTypedAs = ftUnknown;
};

// Values of an export's records that did not fit their fields' declared
// types and were written as what they hold (see TField::RecordTyped).
struct TOddValues {
    int Count = 0;
    // The first of them: 1-based record, field name, the value as text.
    int RecNo = 0;
    QString FieldName;
    QString Text;
    QString DeclaredType; // "DATETIME", "INTEGER" ...
};

// Abstract dataset: a cursor over records with fields, bookmarks and the
// enabling and disabling of attached controls.
class TDataSet : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName)
    Q_PROPERTY(bool StrictFieldTypes MEMBER StrictFieldTypes)
public:
    explicit TDataSet(QObject* AOwner = nullptr) : TComponent(AOwner) {}
    ~TDataSet() override;

    int FieldCount() const { return int(FFields.size()); }
    TField* Fields(int i) const { return FFields.at(size_t(i)).get(); }
    TField* FindField(const QString& Name) const;   // case-insensitive
    TField* FieldByName(const QString& Name) const; // raises when missing

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Active() const = 0;

    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool Bof() const { return RecNo() <= 1; }
    // Number of records; counted by the dataset itself when its source cannot say.
    virtual int RecordCount() const = 0;
    // 1-based number of the current record, 0 when there is none.
    virtual int RecNo() const = 0;
    virtual bool IsEmpty() const { return RecordCount() == 0; }

    virtual TBookmark GetBookmark() const = 0;
    // Raises EDatabaseError for a bookmark that is not of this dataset or no
    // longer names a record.
    virtual void GotoBookmark(const TBookmark& B) = 0;
    virtual bool BookmarkValid(const TBookmark& B) const = 0;
    void FreeBookmark(TBookmark&) {}

    void DisableControls() { ++FDisableCount; }
    void EnableControls() {
        if (FDisableCount > 0 && --FDisableCount == 0) emit DataChanged();
    }
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // Counts the changes of the current record or the data (Changed), also
    // while controls are disabled.
    quint64 ChangeCount() const { return FChangeCount; }

    virtual void Append() = 0;
    virtual void Edit() {}
    virtual void Post() = 0;
    virtual void Cancel() {}
    virtual void Delete() = 0;

    // Name of the underlying table when known, and the SQL text of queries.
    virtual QString TableName() const { return {}; }
    virtual QString SQLText() const { return {}; }

    // Used by fields: the current record's value of field i.
    virtual QVariant GetFieldData(int i) const = 0;
    // True when GetFieldData already answers values of the fields' types.
    virtual bool StoresFieldTypes() const { return false; }
    // The value GetFieldData answers, held by the dataset until the record
    // or the data change; nullptr where it holds none (GetFieldData then).
    virtual const QVariant* FieldDataRef(int) const { return nullptr; }
    // Field i of the current record as the source holds it, where it is an
    // integer of an integer field, a double of a float field, a text of a
    // text field or an ISO date of a date field, not converted yet; False
    // otherwise (by default always).
    virtual bool RawFieldData(int, TRawFieldValue&) const { return false; }
    virtual void SetFieldData(int i, const QVariant& v) = 0;

    // Odd values met by fields made by TField::RecordTyped (exports),
    // counted since the last ResetOddValues.
    const TOddValues& OddValues() const { return FOddValues; }
    void ResetOddValues();
    void NoteOddValue(int RecNo, const TField& Field, const QVariant& Value);
    // The record-typed stand-in of field F of this dataset (see
    // TField::RecordTyped), owned by the dataset like its fields; its
    // settings are taken from F again on each call.
    TField* RecordTypedField(TField* F);
    // A value that does not fit its field's declared type fails the export
    // (EDatabaseError naming record and field) instead of being written as
    // what it holds.
    bool StrictFieldTypes = false;

signals:
    // The current record or the data changed (controls refresh).
    void DataChanged();

protected:
    // Adds a field; a name that another field already has (without regard
    // to case, as FindField compares) becomes distinct: a, a_2, a_3 ...
    TField* AddField(std::unique_ptr<TField> f);
    void ClearFields() {
        FRecordTyped.clear();
        FFields.clear();
    }
    void Changed() {
        ++FChangeCount;
        if (FDisableCount == 0) emit DataChanged();
    }

private:
    std::vector<std::unique_ptr<TField>> FFields;
    std::vector<std::unique_ptr<TField>> FRecordTyped; // by field index
    int FDisableCount = 0;
    quint64 FChangeCount = 0;
    TOddValues FOddValues;
};

class EDatabaseError : public Exception {
    using Exception::Exception;
};

// Field type of a declared SQL column type such as "VARCHAR(20)" or
// "NUMERIC(10,2)", with its size and precision. Size and Precision may be null.
TFieldType FieldTypeFromDeclared(const QString& Declared, int* Size, int* Precision);

// The value as the field type holds it: Null for Null and Empty; ISO texts
// ("YYYY-MM-DD", "HH:MM[:SS[.zzz]]", "YYYY-MM-DD HH:MM:SS" or with 'T') become
// QDate/QTime/QDateTime, numbers in date fields day counts since 1899-12-30,
// numeric texts numbers, and so on. A value that does not convert (or would
// lose part of itself, such as a date text with a time in a date field) is
// returned unchanged so that nothing is lost.
QVariant ConvertFieldValue(TFieldType Type, const QVariant& V);
// Length of a value as plain text (its QVariant text): UTF-16 units and
// UTF-8 bytes; for binary values both are the byte count; 0 for Null.
void ValueTextLength(const QVariant& V, int& Chars, int& Utf8Bytes);
// True when V (as ConvertFieldValue gives it for Type) is a value the
// field type reads whole: a number for numeric types, a Boolean or number
// for ftBoolean, a valid date, time or date-time for date types (a date
// without a time of day for ftDate, a time on 1899-12-30 for ftTime); any
// value for texts and bytes; Null always.
bool ValueFitsFieldType(TFieldType Type, const QVariant& V);
// The name of a field type as SQL declares it (INTEGER, DATETIME, ...).
QString FieldTypeSQLName(TFieldType Type);
// Kinds of field types.
bool IsIntegerType(TFieldType Type);  // small, word, integer, autoinc, large
bool IsFloatType(TFieldType Type);    // float, currency, BCD
bool IsStringType(TFieldType Type);   // strings and memos
bool IsBytesType(TFieldType Type);    // bytes, BLOBs, pictures
bool IsDateTimeType(TFieldType Type); // date, time, date-time, time stamp
// Integer, float, currency and BCD types.
bool IsNumericFieldType(TFieldType Type);
// The field type of values of a Qt type (a QMetaType id): Booleans,
// integers by their width (ftSmallint, ftInteger, ftLargeint), floating-point
// numbers as ftFloat, dates, times, date-times, bytes as ftBlob, any other
// type as ftString.
TFieldType FieldTypeOfMetaType(int TypeId);
// A process-wide unique number identifying a dataset in its bookmarks.
quint64 NewDataSetIdentity();

} // namespace QVX
