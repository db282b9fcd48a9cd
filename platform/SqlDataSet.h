// Dataset over a query of a QtSql connection.
#pragma once

#include <QVExport/platform/DB.h>

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

#include <string>
#include <vector>

struct sqlite3_stmt;

namespace QVX {

// Reads its query forward-only, so memory stays flat however many rows it
// walks; First and going back to a bookmark execute the query again.
// Bookmarks hold the 1-based record number. Field types, sizes and
// precisions come from the declared column types (SQLite) or the driver's
// field descriptions (other drivers); values are converted to the field
// types (ConvertFieldValue), texts that do not convert are kept as texts.
// Append and Post insert into TableName; Edit, Post and Delete update or
// delete the current row by its rowid on SQLite tables.
//
// The dataset can also read a query the application has already run
// (SetQuery, SetQueryModel): a scrollable query is read where it stands and
// moved by seeking; a forward-only one is run again (with its bound values)
// whenever the dataset goes back to the first record, which only a
// statement that reads (SELECT, WITH, VALUES, TABLE) may be. Such a dataset
// is read-only.
class TSQLDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TSQLDataSet(const QString& ConnectionName, QObject* AOwner = nullptr);
    explicit TSQLDataSet(const QSqlDatabase& Database, QObject* AOwner = nullptr);
    // Reads Query (see SetQuery).
    explicit TSQLDataSet(QSqlQuery&& Query, QObject* AOwner = nullptr);
    explicit TSQLDataSet(const QSqlQuery& Query, QObject* AOwner = nullptr);
    // Reads the query of Model (see SetQueryModel).
    explicit TSQLDataSet(const QSqlQueryModel* Model, QObject* AOwner = nullptr);
    ~TSQLDataSet() override;

    QSqlDatabase Database() const { return FDatabase; }
    // The query to run; replaces a table set before. Closes the dataset.
    void SetSQL(const QString& Text);
    // Reads all of the table (SELECT * FROM the quoted name) and names the
    // table that Append and Post insert into. Closes the dataset.
    void SetTableName(const QString& Name);
    // Reads a query that has run (or a prepared one, which Open runs): the
    // dataset takes it over, or shares its result with the caller's query
    // (whose position then moves with the dataset). Replaces a statement or
    // table set before. Closes the dataset.
    void SetQuery(QSqlQuery&& Query);
    void SetQuery(const QSqlQuery& Query);
    // Reads the query of a model (it shares the model's result; the model
    // seeks its rows itself, so it is not disturbed). Non-empty header
    // captions of the model that differ from the field names become the
    // fields' display labels. Pending edits of a table model are not read.
    void SetQueryModel(const QSqlQueryModel* Model);
    // The dataset reads a query given by SetQuery or SetQueryModel.
    bool WrapsQuery() const { return FWrapped; }
    QString TableName() const override { return FTableName; }
    QString SQLText() const override;

    void Open() override;
    void Close() override;
    bool Active() const override { return FActive; }

    void First() override;
    void Next() override;
    bool Eof() const override { return FEof; }
    int RecordCount() const override;
    int RecNo() const override { return FRecNo; }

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
    bool RawFieldData(int i, TRawFieldValue& V) const override;
    bool StoresFieldTypes() const override { return true; }
    void SetFieldData(int i, const QVariant& v) override;

    // Deletes every row of the table TableName names (any driver: one
    // DELETE statement) and opens the dataset again on the empty table.
    // Raises EDatabaseError for a query without a table name or an edit in
    // progress, and with the database's text when it refuses.
    void EmptyTable();

    // A name as a quoted SQL identifier of the connection's dialect.
    QString QuoteIdentifier(const QString& Name) const;

    // The longest text of fields over all records of the query, as the
    // fields' values give it (ValueTextLength), counted by the database in
    // one query instead of reading the rows: on SQLite for every field type,
    // on PostgreSQL (UTF-8 databases) for character, integer and Boolean
    // columns. Measured is False for a field the database did not count.
    // Answers False when it counted none: other drivers, statements that
    // cannot be a subquery, a record being inserted or edited. The current
    // record stays current.
    struct TTextExtent {
        bool Measured = false;
        int Chars = 0;
        int Utf8Bytes = 0;
    };
    bool MeasureFieldTexts(const std::vector<int>& FieldIndexes, std::vector<TTextExtent>& Result);

private:
    enum TState { dsBrowse, dsInsert, dsEdit };
    void CheckActive() const;
    [[noreturn]] static void RaiseError(const QSqlError& e);
    [[noreturn]] static void RaiseQueryError(const QSqlQuery& q);
    void Execute();  // runs the query and reads the first row
    bool ReadNext(); // steps the query; false past the last row
    void BuildFields();
    void MoveTo(int n); // record n (1-based) of a query that has it
    int CountRecords() const;
    int CountQuery() const;
    bool MeasureSQLite(const std::vector<int>& FieldIndexes, std::vector<TTextExtent>& Result);
    bool MeasurePostgreSQL(const std::vector<int>& FieldIndexes, std::vector<TTextExtent>& Result);
    // Runs the query again up to the record that was current (drivers that
    // lose the rows of a query when another one runs on the connection).
    void Reposition(int RecNo);
    // The driver's type code of each column (QSqlField::typeID).
    std::vector<int> FDriverTypes;
    qint64 DecodeBookmark(const TBookmark& B) const;
    bool IsSQLite() const;
    // A query given by SetQuery or SetQueryModel.
    void OpenWrapped();
    void RewindWrapped(); // before the first record of the wrapped query
    int CountWrapped();
    void AdoptQuery(QSqlQuery&& Query);
    bool FWrapped = false;
    QPointer<const QSqlQueryModel> FModel;

    QSqlDatabase FDatabase;
    QString FSQL;
    QString FTableName;
    QSqlQuery FQuery;
    bool FActive = false;
    bool FEof = true;
    // The current record is one posted after the query ran; the query does
    // not hold it and its cursor is not on it.
    bool FDetached = false;
    bool FHasRowId = false; // the query's last column is the table's rowid
    int FColumns = 0;       // visible columns
    int FRecNo = 0;
    TState FState = dsBrowse;
    mutable int FCount = -1; // cached record count
    quint64 FIdentity;
    quint32 FGeneration = 0; // changes with the query text
    // The current row: raw values and their conversions (done on first use).
    std::vector<QVariant> FRaw;
    mutable std::vector<QVariant> FValues;
    // Per column: 0 not converted, 1 converted, 2 read raw (FRawTaken holds
    // it, as bytes still in the statement) and not converted yet.
    mutable std::vector<char> FConverted;
    mutable std::vector<TRawFieldValue> FRawTaken;
    // Bytes of texts read raw, kept while the statement steps.
    mutable std::vector<std::string> FRawKept;
    void Materialize(int i) const;
    void KeepRowFromStmt() const;
    void ConvertKeptRow() const;
    QVariant FRowId;
    // SQLite queries are stepped directly on a statement of their own: the
    // driver's result caches and converts every row on its way.
    sqlite3_stmt* FStmt = nullptr;
    void PrepareDirect(const QString& Sql);
    void FinalizeDirect();
    // The current row came from the statement: FRaw does not hold it
    // (FValues does, where converted); the columns not converted yet are
    // still in the statement while FRowInStmt.
    bool FRowLazy = false;
    mutable bool FRowInStmt = false;
    QVariant StmtRawValue(int i) const;
    void ConvertFromStmt(int i) const;
    void ConvertRawTaken(int i) const;
    void TakeRowFromStmt() const;
    void LoadRawRow();
    // Record being inserted or edited, and which of its fields were assigned.
    std::vector<QVariant> FBuffer;
    std::vector<char> FAssigned;
};

} // namespace QVX
