// The ADO target: any database a connection string reaches (ODBC through
// unixODBC, a PostgreSQL URL, a SQLite file).
#pragma once

#include <QVExport/targets/QVX2OLE.h>

#include <functional>

namespace QVX {

// Inserts into TableName of the database FileName names (see
// ParseConnectionSpec); an existing table is appended to, its columns
// found by name, a missing one created with the column types of the
// database.
class TQVExportToADO : public TQVExportToSqlTarget {
    Q_OBJECT
public:
    explicit TQVExportToADO(QObject* AOwner = nullptr);
    QString Extension() const override { return {}; }
    // A new SQLite file may be created (no other database is).
    bool CreateSQLiteFile = true;

protected:
    void OpenDatabase(const QString& Name) override;
};

// Shows the dialog that builds a connection string (installed by the user
// interface library); answers ConnectionString when it is cancelled or no
// dialog is installed.
using TPromptDataSourceHook =
    std::function<QString(QObject* Parent, const QString& ConnectionString, bool& Accepted)>;
TPromptDataSourceHook& PromptDataSourceHook();
QString PromptDataSource(QObject* Parent, const QString& ConnectionString);
// Tables and views (and system tables when asked) of the database;
// errors end the listing silently.
void GetADOTableNames(QStringList& List, const QString& ConnectionString, bool WithSystemTables);
// Field names of a table, or of a statement starting with "SELECT ".
void GetADOTableFields(QStringList& List, const QString& ConnectionString,
                       const QString& TableName);

} // namespace QVX
