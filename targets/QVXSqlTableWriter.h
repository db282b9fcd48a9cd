// Inserts rows into one table of a Qt SQL connection: the table created or
// checked, values bound as parameters, several rows per statement, and
// transactions of a fixed number of rows.
#pragma once

#include <QVExport/targets/QVXTargetSql.h>

#include <QSqlQuery>

#include <vector>

namespace QVX {

class TQVXSqlTableWriter {
public:
    struct TColumnDef {
        QString Name;
        TFieldType Type = ftString;
        int Size = 0;
        int Precision = 0;
        bool Required = false;
    };

    TQVXSqlTableWriter();
    ~TQVXSqlTableWriter();
    TQVXSqlTableWriter(const TQVXSqlTableWriter&) = delete;
    TQVXSqlTableWriter& operator=(const TQVXSqlTableWriter&) = delete;

    // Opens a connection of its own (see OpenConnection); closed with the
    // writer.
    void Open(const TQVXConnectionSpec& Spec, bool CreateSQLite);
    bool IsOpen() const { return FDb.isValid() && FDb.isOpen(); }
    QSqlDatabase Database() const { return FDb; }
    TQVXTargetDialect Dialect() const { return FDialect; }

    // The table's name as the database has it: the same name, else the one
    // name that differs only in case; empty when there is none.
    QString FindTable(const QString& Name) const;
    void CreateTable(const QString& Name, const std::vector<TColumnDef>& Columns);
    void DropTable(const QString& Name);

    // Starts inserting into Table; every name of Columns must name a column
    // of it (the same name, else ignoring case), whatever their order.
    void BeginInsert(const QString& Table, const QStringList& Columns);
    // One row: the values of the columns of BeginInsert by position; Null
    // where none is set.
    void NewRow();
    void SetValue(int Column, const QVariant& Value);
    void PostRow();
    // Writes the rows still pending and commits.
    void Finish();
    // Drops the rows not yet written and rolls the open transaction back.
    void Abort();
    void Close();

    // Rows per transaction; 0: one transaction for the whole run.
    int CommitEvery = 10000;
    // Upper bound of rows per INSERT statement (bound values limit it too).
    int MaxRowsPerStatement = 256;
    qint64 RowsPosted() const { return FPosted; }

private:
    QString InsertText(int Rows) const;
    void Flush(int Rows);
    [[noreturn]] void Fail(const QString& What, const QSqlQuery& Q) const;
    void Exec(const QString& Sql);

    // PostgreSQL over Qt's driver: rows streamed by COPY FROM STDIN on the
    // driver's connection (data, never SQL text).
    bool StartCopy();
    void CopyRow();
    void EndCopy();
    void* FPgConn = nullptr;   // PGconn* of the driver
    void* FCopyConn = nullptr; // the same while a COPY runs
    QByteArray FCopyBuffer;
    QString FCopyError;
    bool FUseCopy = false;

    QSqlDatabase FDb;
    QString FConnectionName;
    QString FPassword;
    TQVXTargetDialect FDialect = tdGeneric;
    QString FTable;
    QStringList FTargetColumns; // quoted
    int FColumns = 0;
    int FRowsPerStatement = 1;
    QSqlQuery FInsert;              // FRowsPerStatement rows
    std::vector<QVariant> FPending; // rows * columns
    int FPendingRows = 0;
    std::vector<QVariant> FRow;
    bool FInRow = false;
    bool FInTransaction = false;
    qint64 FPosted = 0;
    qint64 FSinceCommit = 0;
};

// The value as it is bound to a statement: dates and times as ISO texts
// (every dialect reads those into its date columns), empty texts and bytes
// Null.
QVariant SqlBindValue(const QVariant& V);

} // namespace QVX
