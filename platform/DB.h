// Datasets and fields of the data-access layer.
#pragma once

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>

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

class TDataSet;

// One column of a dataset. Values come from the dataset's current record.
class TField {
public:
    TField(TDataSet* ADataSet, QString AFieldName, TFieldType ADataType, int ASize = 0)
        : FDataSet(ADataSet), FFieldName(std::move(AFieldName)), FDataType(ADataType),
          FSize(ASize) {}
    virtual ~TField() = default;

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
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

private:
    friend class TDataSet;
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
};

// Abstract dataset: a cursor over records with fields, bookmarks and the
// enabling and disabling of attached controls.
class TDataSet : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName)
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
    virtual int RecordCount() = 0;
    // 1-based number of the current record, 0 when there is none.
    virtual int RecNo() const = 0;
    virtual bool IsEmpty() { return RecordCount() == 0; }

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
    virtual void SetFieldData(int i, const QVariant& v) = 0;

signals:
    // The current record or the data changed (controls refresh).
    void DataChanged();

protected:
    TField* AddField(std::unique_ptr<TField> f);
    void ClearFields() { FFields.clear(); }
    void Changed() {
        if (FDisableCount == 0) emit DataChanged();
    }

private:
    std::vector<std::unique_ptr<TField>> FFields;
    int FDisableCount = 0;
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
// Integer, float, currency and BCD types.
bool IsNumericFieldType(TFieldType Type);
// A process-wide unique number identifying a dataset in its bookmarks.
quint64 NewDataSetIdentity();

} // namespace QVX
