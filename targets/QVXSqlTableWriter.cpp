/*
 * Writes rows into one database table over a Qt SQL connection of its own. After Open, BeginInsert
 * settles the table, its columns and the way of writing; then come NewRow, SetValue and PostRow
 * for each row, and Finish or Abort at the end. Rows travel either as PostgreSQL COPY text
 * gathered in FCopyBuffer or as INSERT statements of several rows gathered in FPending. Both ways
 * take their values from FRow through SqlBindValue and commit by CommitEvery. Closing without
 * Finish rolls back what is not yet committed.
 */
#include <QVExport/targets/QVXSqlTableWriter.h>

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QtNumeric>

#include <dlfcn.h>

namespace QVX {

namespace {
QAtomicInt gConnections;

// The few functions of the PostgreSQL client library that COPY needs, from
// the copy Qt's driver has loaded.
struct TLibPq {
    // Connections and results are plain void pointers because libpq's header is not included. The
    // signatures must be kept equal to the library's by hand; dlsym does not check them.
    void* (*PQexec)(void*, const char*) = nullptr;
    int (*PQresultStatus)(const void*) = nullptr;
    void (*PQclear)(void*) = nullptr;
    int (*PQputCopyData)(void*, const char*, int) = nullptr;
    int (*PQputCopyEnd)(void*, const char*) = nullptr;
    void* (*PQgetResult)(void*) = nullptr;
    char* (*PQerrorMessage)(const void*) = nullptr;
    char* (*PQresultErrorMessage)(const void*) = nullptr;
    bool Ok = false;
};
// Values of libpq's ExecStatusType, needed here for the same reason.
constexpr int kCommandOk = 1, kCopyIn = 4;

// The lookup runs once and its outcome holds for the process. A first call before Qt's PostgreSQL
// driver is loaded would switch COPY off for good, which is why BeginInsert tests the driver name
// before calling this.
const TLibPq& LibPq() {
    static const TLibPq lib = [] {
        TLibPq l;
        // RTLD_NOLOAD gives a handle only if the library is already in memory. The connection was
        // made by that copy, so its functions must come from there too.
        void* h = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!h) return l;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(h, name));
            return f != nullptr;
        };
        // The chain stops at the first name not found, so Ok is true only when all the pointers
        // are set.
        l.Ok = get(l.PQexec, "PQexec") && get(l.PQresultStatus, "PQresultStatus") &&
               get(l.PQclear, "PQclear") && get(l.PQputCopyData, "PQputCopyData") &&
               get(l.PQputCopyEnd, "PQputCopyEnd") && get(l.PQgetResult, "PQgetResult") &&
               get(l.PQerrorMessage, "PQerrorMessage") &&
               get(l.PQresultErrorMessage, "PQresultErrorMessage");
        return l;
    }();
    return lib;
}

// One value in COPY's text format.
void AppendCopyValue(QByteArray& out, const QVariant& v) {
    // COPY reads an unescaped \N as Null. A text that happens to be \N has its backslash doubled
    // below and so stays a text.
    if (v.isNull() || !v.isValid()) {
        out += "\\N";
        return;
    }
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::Bool:
        out += v.toBool() ? 't' : 'f';
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // COPY wants these words for the special values. For the others 17 digits are enough to
        // read back the same double: 0.1 goes out as 0.10000000000000001.
        if (qIsNaN(d))
            out += "NaN";
        else if (qIsInf(d))
            out += d > 0 ? "Infinity" : "-Infinity";
        else
            out += QByteArray::number(d, 'g', 17);
        return;
    }
    case QMetaType::QByteArray:
        // Bytes 01 AB go out as \\x01ab; COPY turns the double backslash into one, which leaves
        // \x01ab, the hex form of bytea. Hex digits need no further escaping.
        text = "\\\\x" + v.toByteArray().toHex(); // a backslash, escaped
        out += text;
        return;
    default:
        text = v.toString().toUtf8();
    }
    // A text without special characters is appended in one piece; the others are escaped character
    // by character.
    bool plain = true;
    for (char c : text)
        if (c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\0') {
            plain = false;
            break;
        }
    if (plain) {
        out += text;
        return;
    }
    // A raw tab would end the column and a raw line feed the row, so they are written as a
    // backslash and a letter.
    for (char c : text) switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            break; // no text of the database holds it
        default:
            out += c;
        }
}
} // namespace

QVariant SqlBindValue(const QVariant& V) {
    // Null is given a string type so that the driver has a type to bind it with.
    if (V.isNull() || !V.isValid()) return QVariant(QMetaType::fromType<QString>());
    switch (V.typeId()) {
    case QMetaType::QString:
        if (V.toString().isEmpty()) return QVariant(QMetaType::fromType<QString>());
        return V;
    case QMetaType::QByteArray:
        // Empty values are stored as Null, bytes as texts are.
        if (V.toByteArray().isEmpty()) return QVariant(QMetaType::fromType<QByteArray>());
        return V;
    // Dates and times become ISO texts, which do not depend on the locale. Milliseconds are added
    // only when there are some: 07:08:09 stays as it is, and 40 ms more gives 07:08:09.040.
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

// The connection name stays the same for the writer's lifetime, so Open can be called again after
// Close.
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
    // Kept so that HideSecret can take it out of error texts.
    FPassword = Spec.Password;
    FDb = OpenConnection(Spec, FConnectionName, CreateSQLite);
    FDialect = SqlDialectOf(FDb);
}

void TQVXSqlTableWriter::Close() {
    // Queries and database handles are released before removeDatabase, since Qt warns that a
    // connection is still in use while they exist.
    FInsert = QSqlQuery();
    if (FDb.isValid()) {
        if (FInTransaction) FDb.rollback();
        FInTransaction = false;
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

// Throws on every call; callers such as Flush count on it not returning.
void TQVXSqlTableWriter::Fail(const QString& What, const QSqlQuery& Q) const {
    QString text = Q.lastError().text().trimmed();
    throw EDatabaseError(HideSecret(What + QStringLiteral(": ") + text, FPassword));
}

void TQVXSqlTableWriter::Exec(const QString& Sql) {
    QSqlQuery q(FDb);
    if (!q.exec(Sql)) Fail(QStringLiteral("The database refused \"%1\"").arg(Sql), q);
}

// The exact spelling wins, otherwise a single match that ignores case. With Orders and ORDERS
// present, asking for orders gives an empty name rather than a guess.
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
    // The name is quoted, and many databases compare quoted names by case, so it should be spelled
    // as FindTable returned it.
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
    // FTargetColumns keeps the order of Columns, so the index given to SetValue is a position in
    // the caller's list. Columns of the table that are not named here are left out of the insert
    // and get the database's defaults.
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
    // With 8 columns, 30000 / 8 allows 3750 rows and 2000 / 8 allows 250, before the cap of
    // MaxRowsPerStatement. The lower bound of 1 serves tables with more columns than maxValues.
    FRowsPerStatement = FColumns == 0 ? 1 : qBound(1, maxValues / FColumns, MaxRowsPerStatement);
    if (FDb.driverName() == u"QODBC" && FDialect == tdGeneric) FRowsPerStatement = 1;
    FPosted = FSinceCommit = 0;
    FUseCopy = false;
    if (FDialect == tdPostgreSQL && FDb.driverName() == u"QPSQL" && FColumns > 0 && LibPq().Ok) {
        const QVariant h = FDb.driver()->handle();
        // The type name is checked before the pointer is read out of the variant. Both names stand
        // for the same type, as PGconn is a typedef of pg_conn.
        if (h.isValid() &&
            (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0)) {
            FPgConn = *static_cast<void* const*>(h.constData());
            // Started before COPY, because the connection takes no other command while a COPY is
            // running.
            FInTransaction = FDb.transaction();
            FUseCopy = StartCopy();
            if (FUseCopy) {
                FRow.assign(size_t(FColumns), QVariant());
                return;
            }
        }
    }
    FInsert = QSqlQuery(FDb);
    // Preparing the statement is the test for lists of rows: when it is refused, one row per
    // statement is tried, and only a failure of that is an error.
    if (FRowsPerStatement > 1 && !FInsert.prepare(InsertText(FRowsPerStatement)))
        FRowsPerStatement = 1; // a database without rows lists in VALUES
    if (FRowsPerStatement == 1 && !FInsert.prepare(InsertText(1)))
        Fail(QStringLiteral("Cannot insert into %1").arg(Table), FInsert);
    // One flat array, row after row: with 3 columns, column 1 of row 2 is at 2 * 3 + 1 = 7.
    FPending.assign(size_t(FRowsPerStatement) * size_t(FColumns), QVariant());
    FPendingRows = 0;
    FRow.assign(size_t(FColumns), QVariant());
    // A refused COPY has already left a new transaction open. Where the driver has no transactions
    // this stays false and no commit is attempted.
    if (!FInTransaction) FInTransaction = FDb.transaction();
}

bool TQVXSqlTableWriter::StartCopy() {
    const TLibPq& pq = LibPq();
    const QByteArray sql = QStringLiteral("COPY %1 (%2) FROM STDIN")
                               .arg(FTable, FTargetColumns.join(QStringLiteral(", ")))
                               .toUtf8();
    void* r = pq.PQexec(FPgConn, sql.constData());
    const int status = r ? pq.PQresultStatus(r) : -1;
    // Read before PQclear, which frees the result and its message.
    FCopyError = r ? QString::fromUtf8(pq.PQresultErrorMessage(r)).trimmed() : QString();
    if (r) pq.PQclear(r);
    if (status != kCopyIn) {
        // The transaction is broken by the failed statement: start again.
        if (FInTransaction) FDb.rollback();
        FInTransaction = FDb.transaction();
        FCopyConn = nullptr;
        return false;
    }
    FCopyConn = FPgConn;
    FCopyBuffer.clear();
    // The same size at which CopyRow sends the buffer, so it seldom has to grow.
    FCopyBuffer.reserve(1 << 18);
    return true;
}

void TQVXSqlTableWriter::CopyRow() {
    // Tabs separate the values and a line feed ends the row: 7, Null and abc become 7, tab, \N,
    // tab, abc.
    for (int i = 0; i < FColumns; ++i) {
        if (i) FCopyBuffer += '\t';
        AppendCopyValue(FCopyBuffer, SqlBindValue(FRow[size_t(i)]));
    }
    FCopyBuffer += '\n';
    ++FPosted;
    ++FSinceCommit;
    const TLibPq& pq = LibPq();
    // Sending at 256 KB keeps the memory to that size plus one row.
    if (FCopyBuffer.size() >= (1 << 18)) {
        if (pq.PQputCopyData(FCopyConn, FCopyBuffer.constData(), int(FCopyBuffer.size())) != 1)
            throw EDatabaseError(QStringLiteral("Cannot insert into %1: %2")
                                     .arg(FTable, QString::fromUtf8(pq.PQerrorMessage(FCopyConn))));
        FCopyBuffer.clear();
    }
    // The COPY has to end before the commit can be sent, and a new one starts in the next
    // transaction. With CommitEvery at 10000, 25000 rows are committed after 10000 and 20000, the
    // rest by Finish. A refused restart is an error here, as the INSERT way has not been set up.
    if (CommitEvery > 0 && FSinceCommit >= CommitEvery) {
        EndCopy();
        if (FInTransaction && !FDb.commit())
            throw EDatabaseError(QStringLiteral("Cannot commit: ") + FDb.lastError().text());
        FSinceCommit = 0;
        FInTransaction = FDb.transaction();
        if (!StartCopy())
            throw EDatabaseError(HideSecret(
                QStringLiteral("Cannot insert into %1: %2").arg(FTable, FCopyError), FPassword));
    }
}

void TQVXSqlTableWriter::EndCopy() {
    if (!FCopyConn) return;
    const TLibPq& pq = LibPq();
    void* conn = FCopyConn;
    // Cleared before anything can throw, so that Abort does not end the same COPY a second time.
    FCopyConn = nullptr;
    bool ok = FCopyBuffer.isEmpty() ||
              pq.PQputCopyData(conn, FCopyBuffer.constData(), int(FCopyBuffer.size())) == 1;
    FCopyBuffer.clear();
    // A message in place of null makes the server fail the COPY, so a partly sent buffer is not
    // accepted as complete.
    ok = pq.PQputCopyEnd(conn, ok ? nullptr : "the export failed") == 1 && ok;
    QString error;
    // Results must be read until null before the connection takes another command. Errors the
    // server finds in the data arrive here; the first one is reported.
    while (void* r = pq.PQgetResult(conn)) {
        if (pq.PQresultStatus(r) != kCommandOk) {
            ok = false;
            if (error.isEmpty()) error = QString::fromUtf8(pq.PQresultErrorMessage(r)).trimmed();
        }
        pq.PQclear(r);
    }
    if (!ok)
        throw EDatabaseError(
            HideSecret(QStringLiteral("Cannot insert into %1: %2").arg(FTable, error), FPassword));
}

QString TQVXSqlTableWriter::InsertText(int Rows) const {
    // Two columns and three rows give VALUES (?, ?), (?, ?), (?, ?). Without columns there is no
    // list to write, so each row is inserted from defaults.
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
    // A row still open is posted first. Clearing FRow then makes a column that is not set Null
    // instead of repeating the previous row's value.
    if (FInRow) PostRow();
    std::fill(FRow.begin(), FRow.end(), QVariant());
    FInRow = true;
}

void TQVXSqlTableWriter::SetValue(int Column, const QVariant& Value) {
    if (Column < 0 || Column >= FColumns) return;
    FRow[size_t(Column)] = Value;
}

void TQVXSqlTableWriter::PostRow() {
    // Without a NewRow before it nothing is posted, so a second call does not write the row twice.
    if (!FInRow) return;
    FInRow = false;
    if (FUseCopy) {
        CopyRow();
        return;
    }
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
    // The number of placeholders is fixed when a statement is prepared, so a short last batch
    // needs its own. At 250 rows per statement, 620 rows take two full statements and one of 120.
    if (Rows != FRowsPerStatement) {
        partial = QSqlQuery(FDb);
        if (!partial.prepare(InsertText(Rows)))
            Fail(QStringLiteral("Cannot insert into %1").arg(FTable), partial);
        q = &partial;
    }
    const size_t n = size_t(Rows) * size_t(FColumns);
    for (size_t i = 0; i < n; ++i) q->bindValue(int(i), FPending[i]);
    if (!q->exec()) {
        // Reset before the error is thrown, so that a later Flush does not send the refused rows
        // again.
        FPendingRows = 0;
        Fail(QStringLiteral("Cannot insert into %1").arg(FTable), *q);
    }
    FPendingRows = 0;
    FPosted += Rows;
    FSinceCommit += Rows;
    // Checked only after a whole statement: with 300 rows per statement and CommitEvery at 1000,
    // the commit comes after 1200 rows.
    if (FInTransaction && CommitEvery > 0 && FSinceCommit >= CommitEvery) {
        if (!FDb.commit())
            throw EDatabaseError(QStringLiteral("Cannot commit: ") + FDb.lastError().text());
        FSinceCommit = 0;
        FInTransaction = FDb.transaction();
    }
}

void TQVXSqlTableWriter::Finish() {
    if (FInRow) PostRow();
    if (FUseCopy)
        EndCopy();
    else
        Flush(FPendingRows);
    if (FInTransaction) {
        FInTransaction = false;
        if (!FDb.commit())
            throw EDatabaseError(QStringLiteral("Cannot commit: ") + FDb.lastError().text());
    }
}

void TQVXSqlTableWriter::Abort() {
    FInRow = false;
    // The COPY is ended with an error and its results are read first, because the rollback below
    // cannot be sent while it runs. Rows committed earlier through CommitEvery stay in the table.
    if (FCopyConn) {
        const TLibPq& pq = LibPq();
        pq.PQputCopyEnd(FCopyConn, "the export failed");
        while (void* r = pq.PQgetResult(FCopyConn)) pq.PQclear(r);
        FCopyConn = nullptr;
        FCopyBuffer.clear();
    }
    FPendingRows = 0;
    FInsert = QSqlQuery();
    if (FInTransaction && FDb.isValid()) FDb.rollback();
    FInTransaction = false;
}

} // namespace QVX
