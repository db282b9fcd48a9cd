// Pieces shared by the database targets: dialects, quoting, column types,
// connection strings and the connections the targets open over Qt SQL.
#pragma once

#include <QVExport/core/QVXTypes.h>
#include <QVExport/platform/DB.h>

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>

namespace QVX {

enum TQVXTargetDialect { tdGeneric, tdSQLite, tdPostgreSQL, tdMySQL };

// The dialect of an open connection (ODBC connections by the database
// behind the driver).
TQVXTargetDialect SqlDialectOf(const QSqlDatabase& Db);
// A name as one quoted identifier of the dialect: double quotes (back
// quotes for MySQL), quotes inside doubled. Any text is a name, nothing
// of it is read as SQL.
QString QuoteSqlIdentifier(const QString& Name, TQVXTargetDialect Dialect);
// The column type CREATE TABLE declares for a field type; Size is the
// length of strings, Precision the decimals of numbers (0: none).
QString SqlColumnType(TFieldType Type, int Size, int Precision, TQVXTargetDialect Dialect);
// A value of an ODBC connection-string attribute: as it is when it holds
// nothing the syntax reads, else in braces with closing braces doubled.
QString OdbcAttributeValue(const QString& Value);
// Text with every occurrence of Secret (when not empty) replaced by "***".
QString HideSecret(QString Text, const QString& Secret);
// Text of a value after the character set of an export: Windows-1252 and
// IBM 437 keep what the code page holds ("?" for the rest), EBCDIC gives
// the code-page text; UTF-8 and UTF-16 leave it as it is.
QString TextInCharacterSet(const QString& Text, TCharacterSet Set);

// How a target reaches a database. The connection text is a URL
// (postgresql://user:password@host:port/db?host=/socket/dir), an ODBC
// connection string ("odbc:" followed by it, or a text with DRIVER= or
// DSN=), or a SQLite file ("sqlite:" before it is optional). UserName and
// Password, when given, replace those of the text; for ODBC they are added
// with OdbcAttributeValue. Errors name the database without its password.
struct TQVXConnectionSpec {
    QString Driver;       // QSQLITE, QPSQL, QODBC
    QString DatabaseName; // file, database, or connection string
    QString Host;
    int Port = -1;
    QString UserName, Password;
    // The text for messages: the connection without its password.
    QString Shown;
};
TQVXConnectionSpec ParseConnectionSpec(const QString& Spec, const QString& UserName = {},
                                       const QString& Password = {});
// Opens a connection named ConnectionName. A SQLite file that does not
// exist is created when CreateSQLite is set; every other failure raises
// EDatabaseError with the driver's text (and never the password).
QSqlDatabase OpenConnection(const TQVXConnectionSpec& Spec, const QString& ConnectionName,
                            bool CreateSQLite);
// Drivers unixODBC knows (odbcinst.ini sections), in file order.
QStringList OdbcDriverNames();

} // namespace QVX
