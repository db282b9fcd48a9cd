// In-memory table.
#pragma once

#include <QVExport/platform/DB.h>

#include <QVariantList>

#include <vector>

namespace QVX {

// Rows are kept in memory, in the order they were appended. A bookmark names
// a row for as long as the row exists, whatever else is deleted.
class TMemDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TMemDataSet(QObject* AOwner = nullptr);

    // Adds a field; only while the dataset is closed. Existing rows get Null.
    TField* AddFieldDef(const QString& Name, TFieldType Type, int Size = 0);
    void SetTableName(const QString& Name) { FTableName = Name; }
    QString TableName() const override { return FTableName; }
    // Appends and posts a record with the values of the first fields.
    void AppendRecord(const QVariantList& Values);
    // Removes every row.
    void EmptyDataSet();

    void Open() override;
    void Close() override;
    bool Active() const override { return FActive; }

    void First() override;
    void Next() override;
    bool Eof() const override { return FEof; }
    int RecordCount() const override { return int(FRows.size()); }
    int RecNo() const override { return FActive ? FCur + 1 : 0; }

    TBookmark GetBookmark() const override;
    void GotoBookmark(const TBookmark& B) override;
    bool BookmarkValid(const TBookmark& B) const override;

    void Append() override;
    void Edit() override;
    void Post() override;
    void Cancel() override;
    void Delete() override;

    QVariant GetFieldData(int i) const override;
    const QVariant* FieldDataRef(int i) const override;
    bool StoresFieldTypes() const override { return true; }
    void SetFieldData(int i, const QVariant& v) override;

private:
    enum TState { dsBrowse, dsInsert, dsEdit };
    struct TRow {
        quint64 Id;
        std::vector<QVariant> Values;
    };
    void CheckActive() const;
    void CheckBrowse();
    // Index of the row of a bookmark of this dataset; -1 when the row is
    // gone, -2 when the bookmark is not of this dataset.
    int FindBookmark(const TBookmark& B) const;

    quint64 FIdentity;
    QString FTableName;
    std::vector<TRow> FRows; // ascending Id
    quint64 FNextId = 1;
    bool FActive = false;
    bool FEof = true;
    int FCur = -1;
    TState FState = dsBrowse;
    std::vector<QVariant> FBuffer;
};

} // namespace QVX
