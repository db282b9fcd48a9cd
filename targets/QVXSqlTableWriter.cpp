#include "QVXSqlTableWriter.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace QVX {

namespace {
QAtomicInt gConnections;
}

QVariant SqlBindValue(const QVariant& V) {
    if (V.isNull() || !V.isValid()) return QVariant(QMetaType::fromType<QString>());
    switch (V.typeId()) {
    case QMetaType::QString:
        if (V.toString().isEmpty()) return QVariant(QMetaType::fromType<QString>());
        return V;
    case QMetaType::QDate:
        return V.toDate().toString(u"yyyy-MM-dd");
    case QMetaType::QTime: {
        const QTime t = V.toTime();
        return t.toString(t.msec() ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
    }
    case QMetaType::QDateTime: {
        const QDateTime d = V.toDateTime();
        return d.toString(d.time().msec() ? u"yyyy-MM-dd HH:mm:ss.zzz" : u"yyyy-MM-dd HH:mm:ss");
    }
    default:
        return V;
    }
}

TQVXSqlTableWriter::TQVXSqlTableWriter()
    : FConnectionName(QStringLiteral("qvx-target-%1").arg(gConnections.fetchAndAddRelaxed(1))) {}

TQVXSqlTableWriter::~TQVXSqlTableWriter() {
    try {
        Close();
    } catch (...) {
    }
}

void TQVXSqlTableWriter::Open(const TQVXConnectionSpec& Spec, bool CreateSQLite) {
    Close();
    FPassword = Spec.Password;
    FDb = OpenConnection(Spec, FConnectionName, CreateSQLite);
    FDialect = SqlDialectOf(FDb);
}

void TQVXSqlTableWriter::Close() {
    FInsert = QSqlQuery();
    if (FDb.isValid()) {
        if (FInTransaction) FDb.rollback();
        FInTransaction = false;
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

void TQVXSqlTableWriter::Fail(const QString& What, const QSqlQuery& Q) const {
    QString text = Q.lastError().text().trimmed();
    throw EDatabaseError(HideSecret(What + QStringLiteral(": ") + text, FPassword));
}

void TQVXSqlTableWriter::Exec(const QString& Sql) {
    QSqlQuery q(FDb);
    if (!q.exec(Sql)) Fail(QStringLiteral("The database refused \"%1\"").arg(Sql), q);
}

QString TQVXSqlTableWriter::FindTable(const QString& Name) const {
    const QStringList tables = FDb.tables(QSql::Tables) + FDb.tables(QSql::Views);
    if (tables.contains(Name)) return Name;
    QString found;
    for (const QString& t : tables)
        if (t.compare(Name, Qt::CaseInsensitive) == 0) {
            if (!found.isEmpty()) return {}; // two names differ only in case
            found = t;
        }
    return found;
}

void TQVXSqlTableWriter::CreateTable(const QString& Name, const std::vector<TColumnDef>& Columns) {
    if (Columns.empty()) return;
    QStringList defs;
    for (const auto& c : Columns)
        defs << QuoteSqlIdentifier(c.Name, FDialect) + u' ' +
                    SqlColumnType(c.Type, c.Size, c.Precision, FDialect) +
                    (c.Required ? QStringLiteral(" NOT NULL") : QString());
    Exec(QStringLiteral("CREATE TABLE %1 (%2)")
             .arg(QuoteSqlIdentifier(Name, FDialect), defs.join(QStringLiteral(", "))));
}

void TQVXSqlTableWriter::DropTable(const QString& Name) {
    Exec(QStringLiteral("DROP TABLE %1").arg(QuoteSqlIdentifier(Name, FDialect)));
}

void TQVXSqlTableWriter::BeginInsert(const QString& Table, const QStringList& Columns) {
    FTable = QuoteSqlIdentifier(Table, FDialect);
    // The columns as a query of the table gives them: catalogue functions
    // of some drivers read names as patterns.
    QSqlRecord rec;
    {
        QSqlQuery probe(FDb);
        probe.setForwardOnly(true);
        if (probe.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(FTable)))
            rec = probe.record();
        else
            rec = FDb.record(Table);
    }
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    FTargetColumns.clear();
    for (const QString& c : Columns) {
        QString match = names.contains(c) ? c : QString();
        if (match.isEmpty())
            for (const QString& n : names)
                if (n.compare(c, Qt::CaseInsensitive) == 0) {
                    match = n;
                    break;
                }
        if (match.isEmpty())
            throw EDatabaseError(
                QStringLiteral("The table \"%1\" has no column \"%2\".").arg(Table, c));
        FTargetColumns << QuoteSqlIdentifier(match, FDialect);
    }
    FColumns = int(FTargetColumns.size());
    // Bound values per statement: SQLite takes 32766, PostgreSQL 65535; ODBC
    // drivers differ, so fewer there.
    const int maxValues = FDialect == tdSQLite || FDialect == tdPostgreSQL ? 30000 : 2000;
    FRowsPerStatement = FColumns == 0 ? 1 : qBound(1, maxValues / FColumns, MaxRowsPerStatement);
    if (FDb.driverName() == u"QODBC" && FDialect == tdGeneric) FRowsPerStatement = 1;
    FInsert = QSqlQuery(FDb);
    if (FRowsPerStatement > 1 && !FInsert.prepare(InsertText(FRowsPerStatement)))
        FRowsPerStatement = 1; // a database without rows lists in VALUES
    if (FRowsPerStatement == 1 && !FInsert.prepare(InsertText(1)))
        Fail(QStringLiteral("Cannot insert into %1").arg(Table), FInsert);
    FPending.assign(size_t(FRowsPerStatement) * size_t(FColumns), QVariant());
    FPendingRows = 0;
    FRow.assign(size_t(FColumns), QVariant());
    FPosted = FSinceCommit = 0;
    FInTransaction = FDb.transaction();
}

QString TQVXSqlTableWriter::InsertText(int Rows) const {
    if (FColumns == 0) return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(FTable);
    QString one = QStringLiteral("(");
    for (int i = 0; i < FColumns; ++i) one += i ? QStringLiteral(", ?") : QStringLiteral("?");
    one += u')';
    QString values;
    values.reserve((one.size() + 2) * Rows);
    for (int r = 0; r < Rows; ++r) {
        if (r) values += QStringLiteral(", ");
        values += one;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(FTable, FTargetColumns.join(QStringLiteral(", ")), values);
}

void TQVXSqlTableWriter::NewRow() {
    if (FInRow) PostRow();
    std::fill(FRow.begin(), FRow.end(), QVariant());
    FInRow = true;
}

void TQVXSqlTableWriter::SetValue(int Column, const QVariant& Value) {
    if (Column < 0 || Column >= FColumns) return;
    FRow[size_t(Column)] = Value;
}

void TQVXSqlTableWriter::PostRow() {
    if (!FInRow) return;
    FInRow = false;
    for (int i = 0; i < FColumns; ++i)
        FPending[size_t(FPendingRows) * size_t(FColumns) + size_t(i)] =
            SqlBindValue(FRow[size_t(i)]);
    ++FPendingRows;
    if (FPendingRows == FRowsPerStatement || FColumns == 0) Flush(FPendingRows);
}

void TQVXSqlTableWriter::Flush(int Rows) {
    if (Rows == 0) return;
    QSqlQuery partial;
    QSqlQuery* q = &FInsert;
    if (Rows != FRowsPerStatement) {
        partial = QSqlQuery(FDb);
        if (!partial.prepare(InsertText(Rows)))
            Fail(QStringLiteral("Cannot insert into %1").arg(FTable), partial);
        q = &partial;
    }
    const size_t n = size_t(Rows) * size_t(FColumns);
    for (size_t i = 0; i < n; ++i) q->bindValue(int(i), FPending[i]);
    if (!q->exec()) {
        FPendingRows = 0;
        Fail(QStringLiteral("Cannot insert into %1").arg(FTable), *q);
    }
    FPendingRows = 0;
    FPosted += Rows;
    FSinceCommit += Rows;
    if (FInTransaction && CommitEvery > 0 && FSinceCommit >= CommitEvery) {
        if (!FDb.commit())
            throw EDatabaseError(QStringLiteral("Cannot commit: ") + FDb.lastError().text());
        FSinceCommit = 0;
        FInTransaction = FDb.transaction();
    }
}

void TQVXSqlTableWriter::Finish() {
    if (FInRow) PostRow();
    Flush(FPendingRows);
    if (FInTransaction) {
        FInTransaction = false;
        if (!FDb.commit())
            throw EDatabaseError(QStringLiteral("Cannot commit: ") + FDb.lastError().text());
    }
}

void TQVXSqlTableWriter::Abort() {
    FInRow = false;
    FPendingRows = 0;
    FInsert = QSqlQuery();
    if (FInTransaction && FDb.isValid()) FDb.rollback();
    FInTransaction = false;
}

} // namespace QVX
