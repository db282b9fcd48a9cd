// SQL script: an optional CREATE TABLE statement, INSERT statements and a
// commit statement after every batch of records.
#pragma once

#include <QVExport/writers/QVX2Cell.h>

#include <QIODevice>
#include <QStringList>
#include <functional>

namespace QVX {

// Case of the column names in statements.
struct TQVXFieldCharCases {
    Q_GADGET
public:
    enum TFieldCharCase { ecNormal, ecUpperCase, ecLowerCase, ecProper };
    Q_ENUM(TFieldCharCase)
};
using TFieldCharCase = TQVXFieldCharCases::TFieldCharCase;
using enum TQVXFieldCharCases::TFieldCharCase;

// Which servers a script is written for.
// sdClassic: the type texts of SQLTypes and the literals as configured.
// sdSQLite, sdPostgreSQL: types and literals both SQLite and PostgreSQL take
// (INTEGER, BIGINT, DOUBLE PRECISION, NUMERIC, VARCHAR, TEXT, DATE, TIME,
// TIMESTAMP, BOOLEAN; texts in apostrophes, TRUE and FALSE, ISO dates);
// they differ in binary data: BLOB columns and X'..' literals for SQLite,
// BYTEA columns and '\x..' literals for PostgreSQL (which SQLite keeps as
// the text of the hexadecimal digits).
struct TQVXSQLDialects {
    Q_GADGET
public:
    enum TQVXSQLDialect { sdClassic, sdSQLite, sdPostgreSQL };
    Q_ENUM(TQVXSQLDialect)
};
using TQVXSQLDialect = TQVXSQLDialects::TQVXSQLDialect;
using enum TQVXSQLDialects::TQVXSQLDialect;

// Type texts of CREATE TABLE, one per field type.
class TQVXSQLTypes : public TPersistent {
public:
    TQVXSQLTypes();
    // The sixteen field types that have a type text, in property order.
    static constexpr int Count = 16;
    static const TFieldType Kinds[Count];
    static const char* const Names[Count]; // "ftString", ...

    // Type text of a field type; empty for types without one.
    QString Text(TFieldType t) const;
    void SetText(TFieldType t, const QString& v);

    bool CheckRequired = true;
    bool AddPrimaryKey = false;

    // Copies the type texts, not the two flags.
    void Assign(const TPersistent& Source) override;

private:
    static int IndexOf(TFieldType t);
    QString FTexts[Count];
};

class TQVXSQLOptions : public TPersistent {
public:
    bool AddCreateTable = false;
    QString CommitTerm = QStringLiteral("COMMIT;");
    // Written before the first statement of every batch when not empty (for
    // servers in autocommit mode, e.g. "BEGIN;"); then every batch is
    // committed exactly once.
    QString BeginTerm;
    int BatchRecCount = 2147483647;
    TFieldCharCase FieldNameCharCase = ecNormal;
    bool MultiRowInsert = false;
    TQVXSQLDialect SQLDialect = sdClassic;
    QChar SQLQuote = QChar(u'"');
    QString SQLTerm = QStringLiteral(";");
    TQVXSQLTypes SQLTypes;
    QString SQLNULL = QStringLiteral("NULL");

    void Assign(const TPersistent& Source) override;
    // "[SQL]" section of a specification file (UTF-16 lines).
    void SaveToStream(QIODevice* Stream) const;
    void SaveToStrings(QStringList& List) const;
    void LoadFromStrings(const QStringList& lstSpec);
};

using TGetCreateTable =
    std::function<void(QObject* Sender, QString& SQL, QString& Prefix, QString& Suffix)>;

class TQVExportToSQL : public TQVExportToCellBufferedFile {
    Q_OBJECT
    Q_PROPERTY(
        QVX::TQVXSQLDialects::TQVXSQLDialect SQLDialect READ GetSQLDialect WRITE SetSQLDialect)
    Q_PROPERTY(bool AddCreateTable READ AddCreateTable WRITE SetAddCreateTable)
    Q_PROPERTY(QString CommitTerm READ CommitTerm WRITE SetCommitTerm)
    Q_PROPERTY(QString BeginTerm READ BeginTerm WRITE SetBeginTerm)
    Q_PROPERTY(int BatchRecCount READ BatchRecCount WRITE SetBatchRecCount)
    Q_PROPERTY(QVX::TQVXFieldCharCases::TFieldCharCase FieldNameCharCase READ FieldNameCharCase
                   WRITE SetFieldNameCharCase)
    Q_PROPERTY(bool MultiRowInsert READ MultiRowInsert WRITE SetMultiRowInsert)
    Q_PROPERTY(QChar SQLQuote READ SQLQuote WRITE SetSQLQuote)
    Q_PROPERTY(QString SQLTerm READ SQLTerm WRITE SetSQLTerm)
    Q_PROPERTY(QString SQLNULL READ SQLNULL WRITE SetSQLNULL)

public:
    explicit TQVExportToSQL(QObject* AOwner = nullptr);

    TQVXSQLOptions SQLOptions;
    TGetCreateTable OnGetCreateTable;

    bool AddCreateTable() const { return SQLOptions.AddCreateTable; }
    void SetAddCreateTable(bool v) { SQLOptions.AddCreateTable = v; }
    QString CommitTerm() const { return SQLOptions.CommitTerm; }
    void SetCommitTerm(const QString& v) { SQLOptions.CommitTerm = v; }
    QString BeginTerm() const { return SQLOptions.BeginTerm; }
    void SetBeginTerm(const QString& v) { SQLOptions.BeginTerm = v; }
    int BatchRecCount() const { return SQLOptions.BatchRecCount; }
    void SetBatchRecCount(int v) { SQLOptions.BatchRecCount = v; }
    TFieldCharCase FieldNameCharCase() const { return SQLOptions.FieldNameCharCase; }
    void SetFieldNameCharCase(TFieldCharCase v) {
        if (v >= ecNormal && v <= ecProper) SQLOptions.FieldNameCharCase = v;
    }
    TQVXSQLDialect GetSQLDialect() const { return SQLOptions.SQLDialect; }
    void SetSQLDialect(TQVXSQLDialect v) {
        if (v >= sdClassic && v <= sdPostgreSQL) SQLOptions.SQLDialect = v;
    }
    // Whether the script takes the types and literals of SQLite and PostgreSQL.
    bool Portable() const { return SQLOptions.SQLDialect != sdClassic; }
    bool MultiRowInsert() const { return SQLOptions.MultiRowInsert; }
    void SetMultiRowInsert(bool v) { SQLOptions.MultiRowInsert = v; }
    QChar SQLQuote() const { return SQLOptions.SQLQuote; }
    void SetSQLQuote(QChar v) { SQLOptions.SQLQuote = v; }
    QString SQLTerm() const { return SQLOptions.SQLTerm; }
    void SetSQLTerm(const QString& v) { SQLOptions.SQLTerm = v; }
    QString SQLNULL() const { return SQLOptions.SQLNULL; }
    void SetSQLNULL(const QString& v) { SQLOptions.SQLNULL = v; }
    TQVXSQLTypes& SQLTypes() { return SQLOptions.SQLTypes; }

    QString Extension() const override { return QStringLiteral(".SQL"); }
    bool MergeIsSupported() const override { return true; }
    bool TitleIsSupported() const override { return false; }
    // VARCHAR columns of the portable dialects hold the longest text.
    bool MeasuresColumns() const override;
    bool MeasuresColumn(TQVXColumn* Column) const override;
    QString GetFieldStr(TField* Field) override;
    bool ColumnarOnly() const override { return true; }
    void WriteFileBegin() override;
    void WriteFileEnd() override;
    void WriteDataEnd() override;
    void WriteRowStart() override;
    void WriteRowEnd() override;
    void WriteData(TQVXCell& Cell) override;
    bool TakesRawCells() const override { return true; }
    bool RawCellsUnstyled() const override { return true; }
    // Detail levels have columns of their own and no table: not written.
    void WriteDetailLevels(TQVXCustomDataEngine*, TQVXDataLevels*, int&) override {}
    virtual void WriteCommitTerm();

    // Column name as written (letter case, quoted when it needs it).
    QString GetFieldName(const TQVXColumn* Column) const;
    // Type text of a column for CREATE TABLE; adds required columns' names
    // to PrimaryKeys.
    QString GetColumnType(TQVXColumn* Column, QStringList& PrimaryKeys);
    // Type of a field type in the portable dialects; Size and Precision as
    // the field declares them, Longest the longest text of the column.
    QString PortableType(TFieldType Type, int Size, int Precision, int Longest) const;
    // Whether a name must be quoted to stay one identifier.
    static bool NameNeedsQuoting(const QString& Name);
    // Whether Text is a plain numeric literal (sign, digits, point, exponent).
    static bool IsNumericLiteral(QStringView Text);

private:
    QChar IdentQuote() const;
    QChar ValueQuote() const;
    void AppendQuoted(QString& To, QStringView Text, QChar Quote) const;
    void AppendBinary(QString& To, const QByteArray& Bytes) const;
    QString PortableText(TField* fld, const QVariant* Value, TCellType CellType) const;
    QString QuoteName(const QString& Name) const;
    QString QuotedTableName() const;
    bool CellIsNull(const TQVXCell& Cell);
    // A raw cell written from its value; False (nothing written) where
    // WriteData's general path must write it.
    bool WriteRawData(TQVXCell& Cell);
    void CloseOpenStatement();

    int FCurInBatchRecs = 0;
    bool FStatementOpen = false; // a multi-row INSERT awaits its terminator
    bool FBatchOpen = false;     // BeginTerm written, commit pending
    QString FNames;
    QString FTable;
    QString FCell;
    int FColumnIndex = -1; // index into Columns of the column being typed
    QString FQuote, FSep, FInsertHead, FRowEnd, FBatchEnd;
    const QString FParen = QStringLiteral(")");
    const QString FNextValues = QStringLiteral(", \r\n  (");
};

} // namespace QVX
