/*
 * Opens the database named by a connection string as an export target and lists the tables and
 * fields such a database offers. Export and listings both pass the string through
 * ParseConnectionSpec to a TQVXSqlTableWriter; the listings use a temporary one that lasts for the
 * call.
 */
#include <QVExport/targets/QVX2ADO.h>

#include <QVExport/core/QVXLang.h>

#include <QSqlQuery>
#include <QSqlRecord>

namespace QVX {

TQVExportToADO::TQVExportToADO(QObject* AOwner) : TQVExportToSqlTarget(AOwner) {
    SetTableType(teADO);
}

void TQVExportToADO::OpenDatabase(const QString& Name) {
    if (Name.isEmpty())
        throw EQVXInvalidPropertyException(
            GetLanguageString(0).replace(QStringLiteral("%s"), QStringLiteral("FileName")));
    FWriter = std::make_unique<TQVXSqlTableWriter>();
    FWriter->Open(ParseConnectionSpec(Name, UserName, Password), CreateSQLiteFile);
    FIsNewestCom = true;
}

// The hook is built on first use, so it can be installed at any point of program start. Assigning
// through the returned reference installs it.
TPromptDataSourceHook& PromptDataSourceHook() {
    static TPromptDataSourceHook hook;
    return hook;
}

QString PromptDataSource(QObject* Parent, const QString& ConnectionString) {
    if (!PromptDataSourceHook()) return ConnectionString;
    // A hook that never sets the flag counts as cancelled.
    bool accepted = false;
    const QString s = PromptDataSourceHook()(Parent, ConnectionString, accepted);
    return accepted ? s : ConnectionString;
}

namespace {

void CheckSpecified(const QString& Value, const char* Name) {
    if (Value.isEmpty())
        throw EQVXInvalidPropertyException(
            DefaultLanguageString(0).replace(QStringLiteral("%s"), QLatin1String(Name)));
}

} // namespace

void GetADOTableNames(QStringList& List, const QString& ConnectionString, bool WithSystemTables) {
    // Checked outside the try block, so a missing string reaches the caller as an exception and
    // leaves List untouched, while a failed connection gives an empty list.
    CheckSpecified(ConnectionString, "ConnectionString");
    List.clear();
    try {
        TQVXSqlTableWriter w;
        // Passing false keeps a mere listing from creating a SQLite file.
        w.Open(ParseConnectionSpec(ConnectionString), false);
        const QSqlDatabase db = w.Database();
        List << db.tables(QSql::Tables) << db.tables(QSql::Views);
        if (WithSystemTables) List << db.tables(QSql::SystemTables);
    } catch (const Exception&) {
    }
}

void GetADOTableFields(QStringList& List, const QString& ConnectionString,
                       const QString& TableName) {
    CheckSpecified(ConnectionString, "ConnectionString");
    CheckSpecified(TableName, "TableName");
    List.clear();
    try {
        TQVXSqlTableWriter w;
        w.Open(ParseConnectionSpec(ConnectionString), false);
        QSqlRecord rec;
        // The blank is part of the test: "select a from t" is run as a statement, while a table
        // called "Selections" is looked up by name.
        if (TableName.startsWith(u"SELECT ", Qt::CaseInsensitive)) {
            QSqlQuery q(w.Database());
            q.setForwardOnly(true);
            if (q.exec(TableName)) rec = q.record();
        } else {
            rec = w.Database().record(TableName);
        }
        for (int i = 0; i < rec.count(); ++i) List << rec.fieldName(i);
    } catch (const Exception&) {
    }
}

} // namespace QVX
