#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/platform/SqliteLink.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace QVX {

namespace {

constexpr char kBookmarkMagic[4] = {'Q', 'V', 'X', 'S'};
constexpr int kBookmarkSize = 4 + 8 + 4 + 8;
// Name of the rowid of SQLite tables as the query reads it.
constexpr auto kRowId = "_rowid_";

// Drivers whose field descriptions carry a type code of their own
// (QSqlField::typeID): PostgreSQL type OIDs, ODBC SQL data types.
enum class TDriverKind { Other, PostgreSQL, ODBC };

TDriverKind DriverKindOf(const QSqlDatabase& db) {
    const QString n = db.driverName();
    if (n.startsWith(u"QPSQL")) return TDriverKind::PostgreSQL;
    if (n.startsWith(u"QODBC")) return TDriverKind::ODBC;
    return TDriverKind::Other;
}

// PostgreSQL type OIDs.
enum : int {
    pgBool = 16,
    pgBytea = 17,
    pgInt8 = 20,
    pgInt2 = 21,
    pgInt4 = 23,
    pgText = 25,
    pgBpChar = 1042,
    pgVarChar = 1043,
    pgNumeric = 1700
};
// ODBC SQL data types.
enum : int {
    sqlChar = 1,
    sqlNumeric = 2,
    sqlDecimal = 3,
    sqlSmallint = 5,
    sqlVarChar = 12,
    sqlLongVarChar = -1,
    sqlTinyint = -6,
    sqlBit = -7,
    sqlWChar = -8,
    sqlWVarChar = -9,
    sqlWLongVarChar = -10
};

// A number of p digits, s of them decimals: BCD (FMTBcd beyond 18 digits).
TFieldType DecimalType(int p, int s, int& size, int& precision) {
    precision = p;
    size = qMax(s, 0);
    return p > 18 ? ftFMTBcd : ftBCD;
}

// Field type of a column as the driver describes it. PostgreSQL reports
// the storage size of fixed-size types (uuid 16, money 8) as the length of
// their texts: only character types have a width there.
TFieldType FieldTypeOfDriverField(const QSqlField& f, TDriverKind kind, int& size, int& precision) {
    size = 0;
    precision = 15;
    const int id = f.typeID();
    const int len = f.length() > 0 ? f.length() : 0;
    if (kind == TDriverKind::PostgreSQL) {
        switch (id) {
        case pgBool:
            return ftBoolean;
        case pgBytea:
            return ftBlob;
        case pgInt2:
            return ftSmallint;
        case pgInt4:
            return ftInteger;
        case pgInt8:
            return ftLargeint;
        case pgText:
            return ftString;
        case pgVarChar:
            size = len;
            return ftString;
        case pgBpChar:
            size = len;
            return ftFixedChar;
        case pgNumeric:
            // numeric without a precision holds any number of digits.
            if (len > 0 && len <= 38) return DecimalType(len, f.precision(), size, precision);
            return ftFloat;
        default:
            if (f.metaType().id() == QMetaType::QString) return ftString;
            break;
        }
    } else if (kind == TDriverKind::ODBC) {
        switch (id) {
        case sqlBit:
            return ftBoolean;
        case sqlTinyint:
        case sqlSmallint:
            return ftSmallint;
        case sqlChar:
            size = len;
            return ftFixedChar;
        case sqlWChar:
            size = len;
            return ftFixedWideChar;
        case sqlVarChar:
            size = len;
            return ftString;
        case sqlWVarChar:
            size = len;
            return ftWideString;
        case sqlLongVarChar:
            return ftMemo;
        case sqlWLongVarChar:
            return ftWideMemo;
        case sqlNumeric:
        case sqlDecimal:
            if (len > 0 && len <= 38 && f.precision() >= 0)
                return DecimalType(len, f.precision(), size, precision);
            return ftFloat;
        default:
            break;
        }
    }
    const int meta = f.metaType().id();
    if ((meta == QMetaType::Float || meta == QMetaType::Double) && f.length() > 0 &&
        f.precision() > 0 && f.length() <= 38)
        return DecimalType(f.length(), f.precision(), size, precision);
    const TFieldType t = FieldTypeOfMetaType(meta);
    if (t == ftString) size = len;
    return t;
}

// Date and time values as SQLite stores them: ISO texts.
QVariant SQLiteBindValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(u"yyyy-MM-dd");
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.toString(t.msec() ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString s =
            dt.toString(dt.time().msec() ? u"yyyy-MM-dd HH:mm:ss.zzz" : u"yyyy-MM-dd HH:mm:ss");
        if (dt.timeSpec() == Qt::UTC) s += u'Z';
        return s;
    }
    default:
        return v;
    }
}

QString StripStatementEnd(QString sql) {
    for (;;) {
        const qsizetype n = sql.size();
        while (!sql.isEmpty() && sql.back().isSpace()) sql.chop(1);
        while (!sql.isEmpty() && sql.back() == u';') sql.chop(1);
        if (sql.size() == n) return sql;
    }
}

} // namespace

TSQLDataSet::TSQLDataSet(const QString& ConnectionName, QObject* AOwner)
    : TSQLDataSet(QSqlDatabase::database(ConnectionName, false), AOwner) {}

TSQLDataSet::TSQLDataSet(const QSqlDatabase& Database, QObject* AOwner)
    : TDataSet(AOwner), FDatabase(Database), FIdentity(NewDataSetIdentity()) {}

TSQLDataSet::TSQLDataSet(QSqlQuery&& Query, QObject* AOwner) : TSQLDataSet(QSqlDatabase(), AOwner) {
    SetQuery(std::move(Query));
}

TSQLDataSet::TSQLDataSet(const QSqlQuery& Query, QObject* AOwner)
    : TSQLDataSet(QSqlDatabase(), AOwner) {
    SetQuery(Query);
}

TSQLDataSet::TSQLDataSet(const QSqlQueryModel* Model, QObject* AOwner)
    : TSQLDataSet(QSqlDatabase(), AOwner) {
    SetQueryModel(Model);
}

TSQLDataSet::~TSQLDataSet() {
    FState = dsBrowse;
    FinalizeDirect();
    FQuery = QSqlQuery();
}

void TSQLDataSet::PrepareDirect(const QString& Sql) {
    FinalizeDirect();
    // Our SQLite calls act on the driver's handle only when both use one
    // library; else Qt's API serves the rows.
    if (!IsSQLite() || !FDatabase.driver() || !QtSQLiteDriverSharesOurLibrary()) return;
    const QVariant h = FDatabase.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
    sqlite3* db = *static_cast<sqlite3* const*>(h.constData());
    if (!db) return;
    const QByteArray sql = Sql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &FStmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(FStmt);
        FStmt = nullptr; // the driver's query goes on serving the rows
    }
}

void TSQLDataSet::FinalizeDirect() {
    if (FStmt) sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FRowInStmt = false; // what the statement held is gone with it
}

namespace {

// The connection whose driver runs the query; invalid when none does.
QSqlDatabase ConnectionOfDriver(const QSqlDriver* Driver) {
    if (!Driver) return {};
    for (const QString& name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.driver() == Driver) return db;
    }
    return {};
}

// A statement that only reads, so that running it again is harmless.
bool IsReadingStatement(const QString& Sql) {
    const QString s = Sql.trimmed();
    qsizetype n = 0;
    while (n < s.size() && s[n].isLetter()) ++n;
    const QString word = s.left(n).toUpper();
    return word == u"SELECT" || word == u"WITH" || word == u"VALUES" || word == u"TABLE";
}

} // namespace

void TSQLDataSet::AdoptQuery(QSqlQuery&& Query) {
    Close();
    FQuery = std::move(Query);
    FWrapped = true;
    FModel = nullptr;
    FSQL.clear();
    FTableName.clear();
    FDatabase = ConnectionOfDriver(FQuery.driver());
    ++FGeneration;
}

void TSQLDataSet::SetQuery(QSqlQuery&& Query) {
    AdoptQuery(std::move(Query));
}

void TSQLDataSet::SetQuery(const QSqlQuery& Query) {
    // A copy shares the result of the caller's query.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSqlQuery shared(Query);
    QT_WARNING_POP
    AdoptQuery(std::move(shared));
}

void TSQLDataSet::SetQueryModel(const QSqlQueryModel* Model) {
    AdoptQuery(Model ? Model->query() : QSqlQuery());
    FModel = Model;
}

void TSQLDataSet::OpenWrapped() {
    if (!FQuery.isActive()) {
        if (FQuery.lastQuery().trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("No SQL statement"));
        // A prepared query that has not run yet.
        if (!FQuery.exec()) RaiseQueryError(FQuery);
    }
    if (!FQuery.isSelect()) throw EDatabaseError(QStringLiteral("The query returns no records"));
    if (FQuery.isForwardOnly() && !IsReadingStatement(FQuery.lastQuery()))
        throw EDatabaseError(QStringLiteral(
            "A forward-only query is run again to be read from its first record, and this "
            "statement does not only read: run it with setForwardOnly(false)"));
    FHasRowId = false;
    BuildFields();
    if (FModel)
        for (int i = 0; i < FColumns; ++i) {
            const QString caption =
                FModel->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
            if (!caption.isEmpty() && caption != Fields(i)->FieldName())
                Fields(i)->SetDisplayLabel(caption);
        }
    FCount = CountWrapped();
    FActive = true;
    FState = dsBrowse;
    FDetached = false;
    Execute();
    Changed();
}

void TSQLDataSet::RewindWrapped() {
    if (!FQuery.isForwardOnly()) {
        FQuery.seek(-1); // before the first record
        return;
    }
    if (FQuery.at() == QSql::BeforeFirstRow) return;
    // A prepared statement runs again with its bound values; a copy of a
    // shared result gets a result of its own.
    const bool ok =
        FQuery.boundValues().isEmpty() ? FQuery.exec(FQuery.lastQuery()) : FQuery.exec();
    if (!ok) RaiseQueryError(FQuery);
}

int TSQLDataSet::CountWrapped() {
    if (FQuery.size() >= 0) return FQuery.size();
    if (!FQuery.isForwardOnly()) {
        const int n = FQuery.last() ? FQuery.at() + 1 : 0;
        FQuery.seek(-1);
        return n;
    }
    if (FDatabase.isValid()) {
        QSqlQuery q(FDatabase);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) AS qvx_count")
                          .arg(StripStatementEnd(FQuery.lastQuery())))) {
            for (const QVariant& v : FQuery.boundValues()) q.addBindValue(v);
            if (q.exec() && q.next())
                return int(qMin<qint64>(q.value(0).toLongLong(), std::numeric_limits<int>::max()));
        }
    }
    // Counted by reading the records once.
    RewindWrapped();
    int n = 0;
    while (n < std::numeric_limits<int>::max() && FQuery.next()) ++n;
    if (FQuery.lastError().type() != QSqlError::NoError) RaiseQueryError(FQuery);
    return n;
}

void TSQLDataSet::SetSQL(const QString& Text) {
    Close();
    FWrapped = false;
    FQuery = QSqlQuery();
    FSQL = Text;
    FTableName.clear();
    ++FGeneration;
}

void TSQLDataSet::SetTableName(const QString& Name) {
    Close();
    FWrapped = false;
    FQuery = QSqlQuery();
    FTableName = Name;
    FSQL.clear();
    ++FGeneration;
}

QString TSQLDataSet::QuoteIdentifier(const QString& Name) const {
    const QChar q = FDatabase.driverName().contains(u"MYSQL") ? u'`' : u'"';
    QString r;
    r.reserve(Name.size() + 2);
    r += q;
    for (QChar c : Name) {
        if (c == q) r += q;
        r += c;
    }
    r += q;
    return r;
}

QString TSQLDataSet::SQLText() const {
    if (FWrapped) return FQuery.lastQuery();
    if (!FSQL.isEmpty() || FTableName.isEmpty()) return FSQL;
    return QStringLiteral("SELECT * FROM ") + QuoteIdentifier(FTableName);
}

bool TSQLDataSet::IsSQLite() const {
    if (FWrapped) return FQuery.driver() && FQuery.driver()->dbmsType() == QSqlDriver::SQLite;
    return FDatabase.driverName().startsWith(u"QSQLITE");
}

void TSQLDataSet::CheckActive() const {
    if (!FActive)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TSQLDataSet::RaiseError(const QSqlError& e) {
    QString text = e.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("The query failed");
    throw EDatabaseError(text);
}

void TSQLDataSet::RaiseQueryError(const QSqlQuery& q) {
    RaiseError(q.lastError());
}

void TSQLDataSet::Open() {
    if (FActive) return;
    if (FWrapped) {
        OpenWrapped();
        return;
    }
    const QString sql = SQLText();
    if (sql.trimmed().isEmpty()) throw EDatabaseError(QStringLiteral("No SQL statement"));
    if (!FDatabase.isValid()) throw EDatabaseError(QStringLiteral("No database connection"));
    if (!FDatabase.isOpen() && !FDatabase.open()) {
        QString text = FDatabase.lastError().text().trimmed();
        throw EDatabaseError(text.isEmpty() ? QStringLiteral("Cannot open the database") : text);
    }
    // Drivers other than SQLite hold one result set per connection: count
    // before the query runs.
    const int count = IsSQLite() ? -1 : CountQuery();
    FQuery = QSqlQuery(FDatabase);
    FQuery.setForwardOnly(true);
    FHasRowId = false;
    // A table of SQLite is read with its rowid as a hidden last column, so
    // that rows can be updated and deleted; views and tables without rowid
    // fall back to the plain query.
    if (!FTableName.isEmpty() && IsSQLite()) {
        const QString withRowId = QStringLiteral("SELECT *, %1 FROM %2")
                                      .arg(QLatin1String(kRowId), QuoteIdentifier(FTableName));
        FHasRowId = FQuery.prepare(withRowId) && FQuery.exec();
        if (!FHasRowId) {
            FQuery = QSqlQuery(FDatabase);
            FQuery.setForwardOnly(true);
        }
    }
    if (!FHasRowId && (!FQuery.prepare(sql) || !FQuery.exec())) {
        const QSqlError error = FQuery.lastError();
        FQuery = QSqlQuery();
        RaiseError(error);
    }
    BuildFields();
    PrepareDirect(FHasRowId ? QStringLiteral("SELECT *, %1 FROM %2")
                                  .arg(QLatin1String(kRowId), QuoteIdentifier(FTableName))
                            : sql);
    if (FStmt) FQuery.finish();
    FActive = true;
    FState = dsBrowse;
    FDetached = false;
    FCount = count;
    FRecNo = 0;
    FEof = true;
    if (ReadNext()) {
        FRecNo = 1;
        FEof = false;
    }
    Changed();
}

void TSQLDataSet::BuildFields() {
    const QSqlRecord rec = FQuery.record();
    FColumns = qMax(0, rec.count() - (FHasRowId ? 1 : 0));
    sqlite3_stmt* stmt = nullptr;
    if (const QSqlResult* r = FQuery.result()) {
        const QVariant h = r->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0 &&
            QtSQLiteDriverSharesOurLibrary())
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
    }
    struct Def {
        QString name;
        TFieldType type;
        int size, precision;
    };
    std::vector<Def> defs;
    defs.reserve(size_t(FColumns));
    const TDriverKind kind = stmt ? TDriverKind::Other : DriverKindOf(FDatabase);
    for (int i = 0; i < FColumns; ++i) {
        Def d{rec.fieldName(i), ftString, 0, 15};
        // Qt's driver drops the double quotes of column names (we"ird).
        if (const char* n = stmt ? sqlite3_column_name(stmt, i) : nullptr)
            d.name = QString::fromUtf8(n);
        const char* decl = stmt ? sqlite3_column_decltype(stmt, i) : nullptr;
        if (decl)
            d.type = FieldTypeFromDeclared(QString::fromUtf8(decl), &d.size, &d.precision);
        else {
            // Expressions have no declared type: the driver's type, taken
            // from the first row, or that of its field description. SQLite
            // integers have 64 bits.
            d.type = FieldTypeOfDriverField(rec.field(i), kind, d.size, d.precision);
            if (stmt && (d.type == ftSmallint || d.type == ftInteger)) d.type = ftLargeint;
        }
        defs.push_back(std::move(d));
    }
    // Fields of the same names and types are kept, with their settings.
    bool same = FieldCount() == FColumns;
    for (int i = 0; same && i < FColumns; ++i)
        same = Fields(i)->FieldName() == defs[size_t(i)].name &&
               Fields(i)->DataType() == defs[size_t(i)].type &&
               Fields(i)->Size() == defs[size_t(i)].size;
    if (!same) {
        ClearFields();
        for (const Def& d : defs) {
            TField* f = AddField(std::make_unique<TField>(this, d.name, d.type, d.size));
            f->SetPrecision(d.precision);
        }
    }
    FDriverTypes.resize(size_t(FColumns));
    for (int i = 0; i < FColumns; ++i) FDriverTypes[size_t(i)] = rec.field(i).typeID();
    FRaw.assign(size_t(FColumns), VarNull());
    FValues.assign(size_t(FColumns), QVariant());
    FConverted.assign(size_t(FColumns), 0);
    FRawTaken.assign(size_t(FColumns), TRawFieldValue());
    FRawKept.assign(size_t(FColumns), std::string());
}

namespace {

bool IsWholeType(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc;
}

bool IsRealType(TFieldType t) {
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd;
}

bool IsTextType(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar ||
           t == ftMemo || t == ftWideMemo;
}

// An ISO date (yyyy-mm-dd) read straight from the bytes.
bool ParseIsoDate(const char* t, int n, QDate& d) {
    if (n != 10 || t[4] != '-' || t[7] != '-') return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int k = from; k < from + len; ++k) {
            if (t[k] < '0' || t[k] > '9') return -1;
            v = v * 10 + (t[k] - '0');
        }
        return v;
    };
    const int y = num(0, 4), m = num(5, 2), day = num(8, 2);
    // Days of the Gregorian calendar from year 1, as QDate takes them.
    if (y < 1 || m < 1 || m > 12 || day < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (day > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    // The Julian day number of the Gregorian date.
    const int a = (14 - m) / 12;
    const qint64 yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    d = QDate::fromJulianDay(day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 -
                             32045);
    return true;
}

// UTF-8 into S, reusing its buffer when nothing else holds it.
void DecodeText(const char* t, int n, QString& S) {
    bool ascii = true;
    for (int k = 0; k < n; ++k)
        if (static_cast<unsigned char>(t[k]) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii || !S.isDetached()) {
        S = QString::fromUtf8(t, n);
        return;
    }
    S.resize(n);
    char16_t* d = reinterpret_cast<char16_t*>(S.data());
    for (int k = 0; k < n; ++k) d[k] = char16_t(static_cast<unsigned char>(t[k]));
}

// SQLite values read through the same code from a statement's column and
// from the argument of an SQL function.
struct TStmtColumn {
    sqlite3_stmt* S;
    int I;
    int Type() const { return sqlite3_column_type(S, I); }
    qint64 Int64() const { return sqlite3_column_int64(S, I); }
    double Double() const { return sqlite3_column_double(S, I); }
    const char* Text() const { return reinterpret_cast<const char*>(sqlite3_column_text(S, I)); }
    const char* Blob() const { return static_cast<const char*>(sqlite3_column_blob(S, I)); }
    int Bytes() const { return sqlite3_column_bytes(S, I); }
};

struct TValueArg {
    sqlite3_value* V;
    int Type() const { return sqlite3_value_type(V); }
    qint64 Int64() const { return sqlite3_value_int64(V); }
    double Double() const { return sqlite3_value_double(V); }
    const char* Text() const { return reinterpret_cast<const char*>(sqlite3_value_text(V)); }
    const char* Blob() const { return static_cast<const char*>(sqlite3_value_blob(V)); }
    int Bytes() const { return sqlite3_value_bytes(V); }
};

// A value read raw (TSQLDataSet::RawFieldData) as a column.
struct TRawColumn {
    const TRawFieldValue& R;
    int Type() const {
        return R.Kind == TRawFieldValue::rvInteger  ? SQLITE_INTEGER
               : R.Kind == TRawFieldValue::rvDouble ? SQLITE_FLOAT
                                                    : SQLITE_TEXT;
    }
    qint64 Int64() const { return R.Int; }
    double Double() const { return R.Double; }
    const char* Text() const { return R.Text; }
    const char* Blob() const { return nullptr; }
    int Bytes() const { return R.Bytes; }
};

// The value as SQLite holds it; ISO date texts of date fields as dates.
template <class C> QVariant SQLiteRawValue(const C& c, TFieldType t) {
    switch (c.Type()) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(c.Int64()));
    case SQLITE_FLOAT:
        return QVariant(c.Double());
    case SQLITE_TEXT: {
        const char* p = c.Text();
        const int n = c.Bytes();
        QDate d;
        if (t == ftDate && ParseIsoDate(p, n, d)) return QVariant(d);
        return QVariant(QString::fromUtf8(p, n));
    }
    case SQLITE_BLOB: {
        const char* b = c.Blob();
        return QVariant(QByteArray(b, c.Bytes()));
    }
    default:
        return VarNull();
    }
}

// The value as a value of the field type, into out in place (no allocation
// for numbers, dates and ASCII texts that fit the buffer of the previous
// row).
template <class C> void SQLiteFieldValue(const C& c, TFieldType t, QVariant& out) {
    switch (c.Type()) {
    case SQLITE_INTEGER: {
        const qint64 v = c.Int64();
        if (t == ftLargeint) {
            out.setValue(qlonglong(v));
            return;
        }
        if (IsWholeType(t) && v >= std::numeric_limits<int>::min() &&
            v <= std::numeric_limits<int>::max()) {
            out.setValue(int(v));
            return;
        }
        if (IsRealType(t)) {
            out.setValue(double(v));
            return;
        }
        break;
    }
    case SQLITE_FLOAT:
        if (IsRealType(t)) {
            out.setValue(c.Double());
            return;
        }
        break;
    case SQLITE_TEXT: {
        const char* p = c.Text();
        const int n = c.Bytes();
        if (t == ftDate) {
            QDate d;
            if (ParseIsoDate(p, n, d)) {
                out.setValue(d);
                return;
            }
        } else if (IsTextType(t)) {
            if (out.typeId() == QMetaType::QString && out.isDetached()) {
                DecodeText(p, n, *static_cast<QString*>(out.data()));
            } else {
                QString s;
                DecodeText(p, n, s);
                out.setValue(std::move(s));
            }
            return;
        }
        break;
    }
    case SQLITE_NULL:
        out = VarNull();
        return;
    default:
        break;
    }
    out = ConvertFieldValue(t, SQLiteRawValue(c, t));
}

// Aggregate qvx_text_extent(value, field type): the longest text of the
// values as the dataset gives them (SQLiteFieldValue, ValueTextLength),
// as UTF-16 units * 2^32 + UTF-8 bytes.
struct TExtentState {
    qint64 Chars, Bytes;
};

void TextExtentStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* st = static_cast<TExtentState*>(sqlite3_aggregate_context(ctx, sizeof(TExtentState)));
    if (!st) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const TValueArg a{argv[0]};
    const int type = a.Type();
    if (type == SQLITE_NULL) return;
    const TFieldType t = TFieldType(sqlite3_value_int(argv[1]));
    int chars = 0, bytes = 0;
    if (type == SQLITE_TEXT && IsTextType(t)) {
        const unsigned char* p = sqlite3_value_text(argv[0]);
        const int n = sqlite3_value_bytes(argv[0]);
        int k = 0;
        while (k < n && p[k] < 0x80) ++k;
        if (k == n) {
            chars = bytes = n;
        } else {
            ValueTextLength(QVariant(QString::fromUtf8(reinterpret_cast<const char*>(p), n)), chars,
                            bytes);
        }
    } else if (type == SQLITE_INTEGER && (t == ftLargeint || IsWholeType(t)) &&
               (t == ftLargeint || (sqlite3_value_int64(argv[0]) >= INT_MIN &&
                                    sqlite3_value_int64(argv[0]) <= INT_MAX))) {
        // Decimal digits and the sign, as the integer's text.
        const qint64 v = sqlite3_value_int64(argv[0]);
        quint64 m = v < 0 ? 0 - quint64(v) : quint64(v);
        chars = v < 0 ? 2 : 1;
        while (m >= 10) m /= 10, ++chars;
        bytes = chars;
    } else if (QDate d; type == SQLITE_TEXT && t == ftDate &&
                        ParseIsoDate(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                                     sqlite3_value_bytes(argv[0]), d)) {
        chars = bytes = 10; // yyyy-mm-dd
    } else {
        try {
            QVariant v;
            SQLiteFieldValue(a, t, v);
            ValueTextLength(v, chars, bytes);
        } catch (...) {
            sqlite3_result_error(ctx, "qvx_text_extent: conversion failed", -1);
            return;
        }
    }
    st->Chars = qMax<qint64>(st->Chars, chars);
    st->Bytes = qMax<qint64>(st->Bytes, bytes);
}

void TextExtentFinal(sqlite3_context* ctx) {
    auto* st = static_cast<TExtentState*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, st ? (st->Chars << 32) | st->Bytes : 0);
}

constexpr auto kTextExtent = "qvx_text_extent";

} // namespace

QVariant TSQLDataSet::StmtRawValue(int i) const {
    return SQLiteRawValue(TStmtColumn{FStmt, i}, i < FColumns ? Fields(i)->DataType() : ftUnknown);
}

// Column i of the statement's row as a value of the field's type, into
// FValues in place.
void TSQLDataSet::ConvertFromStmt(int i) const {
    SQLiteFieldValue(TStmtColumn{FStmt, i}, Fields(i)->DataType(), FValues[size_t(i)]);
}

// Column i as RawFieldData read it, converted as ConvertFromStmt would.
void TSQLDataSet::ConvertRawTaken(int i) const {
    SQLiteFieldValue(TRawColumn{FRawTaken[size_t(i)]}, Fields(i)->DataType(), FValues[size_t(i)]);
}

// The value of column i of the current row in FValues.
void TSQLDataSet::Materialize(int i) const {
    char& c = FConverted[size_t(i)];
    if (c == 1) return;
    if (c == 2)
        ConvertRawTaken(i);
    else if (FRowInStmt)
        ConvertFromStmt(i);
    else
        FValues[size_t(i)] = ConvertFieldValue(Fields(i)->DataType(), FRaw[size_t(i)]);
    c = 1;
}

// Before the statement steps: values still in it are converted, those read
// raw are kept as they are (texts copied), and converted only where the
// statement has no next row (ConvertKeptRow), so that the last record stays
// readable without converting every record.
void TSQLDataSet::KeepRowFromStmt() const {
    if (!FRowInStmt) return;
    for (int i = 0; i < FColumns; ++i) {
        char& c = FConverted[size_t(i)];
        if (c == 0) {
            ConvertFromStmt(i);
            c = 1;
        } else if (c == 2) {
            TRawFieldValue& r = FRawTaken[size_t(i)];
            if (r.Kind == TRawFieldValue::rvUtf8 || r.Kind == TRawFieldValue::rvDate) {
                std::string& k = FRawKept[size_t(i)];
                k.assign(r.Text, size_t(r.Bytes));
                r.Text = k.data();
            }
        }
    }
    FRowInStmt = false;
}

void TSQLDataSet::ConvertKeptRow() const {
    for (int i = 0; i < FColumns; ++i) Materialize(i);
}

// Values still in the statement are converted before it moves on.
void TSQLDataSet::TakeRowFromStmt() const {
    if (!FRowInStmt) return;
    for (int i = 0; i < FColumns; ++i) {
        char& c = FConverted[size_t(i)];
        if (c == 0)
            ConvertFromStmt(i);
        else if (c == 2)
            ConvertRawTaken(i);
        c = 1;
    }
    FRowInStmt = false;
}

// FRaw from the converted values of a row read from the statement.
void TSQLDataSet::LoadRawRow() {
    if (!FRowLazy) return;
    TakeRowFromStmt();
    for (int i = 0; i < FColumns; ++i) FRaw[size_t(i)] = FValues[size_t(i)];
    FRowLazy = false;
}

bool TSQLDataSet::ReadNext() {
    if (FStmt) {
        KeepRowFromStmt();
        const int rc = sqlite3_step(FStmt);
        if (rc != SQLITE_ROW) {
            ConvertKeptRow(); // the record stays current
            if (rc == SQLITE_DONE) return false;
            throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(FStmt))));
        }
        if (FHasRowId) FRowId.setValue(qlonglong(sqlite3_column_int64(FStmt, FColumns)));
        std::fill(FConverted.begin(), FConverted.end(), 0);
        FRowLazy = FRowInStmt = true;
        return true;
    }
    FRowLazy = FRowInStmt = false;
    if (!FQuery.next()) {
        if (FQuery.lastError().type() != QSqlError::NoError) RaiseQueryError(FQuery);
        return false;
    }
    for (int i = 0; i < FColumns; ++i)
        FRaw[size_t(i)] = FQuery.isNull(i) ? VarNull() : FQuery.value(i);
    FRowId = FHasRowId ? FQuery.value(FColumns) : QVariant();
    std::fill(FConverted.begin(), FConverted.end(), 0);
    return true;
}

void TSQLDataSet::Execute() {
    if (FStmt) {
        // The row read before is gone with the reset.
        if (FRowInStmt) {
            for (int i = 0; i < FColumns; ++i)
                if (FConverted[size_t(i)] != 1) FValues[size_t(i)] = VarNull();
            std::fill(FConverted.begin(), FConverted.end(), 1);
            FRowInStmt = false;
        }
        sqlite3_reset(FStmt);
    } else if (FWrapped) {
        RewindWrapped();
    } else if (!FQuery.exec())
        RaiseQueryError(FQuery);
    FDetached = false;
    FRecNo = 0;
    FEof = true;
    if (ReadNext()) {
        FRecNo = 1;
        FEof = false;
    }
}

void TSQLDataSet::Close() {
    if (!FActive) return;
    FState = dsBrowse;
    FBuffer.clear();
    FAssigned.clear();
    FinalizeDirect();
    // A wrapped query stays as the application left it, to be read again.
    if (!FWrapped) {
        FQuery.finish();
        FQuery = QSqlQuery();
    }
    FActive = false;
    FEof = true;
    FRecNo = 0;
    FDetached = false;
    FCount = -1;
    Changed();
}

void TSQLDataSet::First() {
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FRecNo == 1 && !FEof && !FDetached) return;
    Execute();
    Changed();
}

void TSQLDataSet::Next() {
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FEof) return;
    // A posted record is the last one.
    if (FDetached || !ReadNext())
        FEof = true;
    else
        ++FRecNo;
    Changed();
}

int TSQLDataSet::CountRecords() const {
    if (FCount >= 0) return FCount;
    if (!FActive) return 0;
    FCount = CountQuery();
    return FCount;
}

int TSQLDataSet::CountQuery() const {
    const QString sql = StripStatementEnd(SQLText());
    QSqlQuery q(FDatabase);
    q.setForwardOnly(true);
    qint64 n = -1;
    if (q.exec(QStringLiteral("SELECT COUNT(*) FROM (\n%1\n) AS qvx_count").arg(sql)) && q.next())
        n = q.value(0).toLongLong();
    if (n < 0) {
        // Statements that cannot be a subquery are walked.
        QSqlQuery w(FDatabase);
        w.setForwardOnly(true);
        if (!w.exec(sql)) RaiseQueryError(w);
        n = 0;
        while (w.next()) ++n;
    }
    return int(qMin<qint64>(n, std::numeric_limits<int>::max()));
}

int TSQLDataSet::RecordCount() const {
    // Drivers other than SQLite hold one result set per connection: a count
    // while the query is being read discards its rows, so the query is run
    // again up to the current record, so the cursor ends where it was.
    const bool rerun = FCount < 0 && FActive && !FStmt && !FEof && !IsSQLite();
    const int at = FRecNo;
    const int n = CountRecords();
    if (rerun) const_cast<TSQLDataSet*>(this)->Reposition(at);
    return n;
}

void TSQLDataSet::Reposition(int RecNo) {
    Execute();
    while (!FEof && FRecNo < RecNo) {
        if (ReadNext())
            ++FRecNo;
        else
            FEof = true;
    }
}

bool TSQLDataSet::MeasureFieldTexts(const std::vector<int>& FieldIndexes,
                                    std::vector<TTextExtent>& Result) {
    Result.assign(FieldIndexes.size(), TTextExtent{});
    // A wrapped query's statement may hold placeholders: its records are walked.
    if (FWrapped || !FActive || FState != dsBrowse || FieldIndexes.empty()) return false;
    for (const int i : FieldIndexes)
        if (i < 0 || i >= FColumns) return false;
    if (IsSQLite()) return MeasureSQLite(FieldIndexes, Result);
    if (DriverKindOf(FDatabase) == TDriverKind::PostgreSQL) {
        const bool rerun = !FStmt && !FEof;
        const int at = FRecNo;
        const bool ok = MeasurePostgreSQL(FieldIndexes, Result);
        if (rerun) Reposition(at);
        return ok;
    }
    return false;
}

namespace {

// The query as a common table expression whose columns are named c0, c1, ...
// (names of the query itself may repeat or be missing).
QString MeasureFrom(const QString& sql, int columns) {
    QStringList names;
    for (int i = 0; i < columns; ++i) names << QStringLiteral("c%1").arg(i);
    return QStringLiteral("WITH qvx_m(%1) AS (\n%2\n) SELECT ").arg(names.join(u", "), sql);
}

} // namespace

bool TSQLDataSet::MeasureSQLite(const std::vector<int>& FieldIndexes,
                                std::vector<TTextExtent>& Result) {
    // The values the statement gives are those that the rows hold.
    if (!FStmt) return false;
    sqlite3* db = sqlite3_db_handle(FStmt);
    QStringList items;
    for (const int i : FieldIndexes)
        items << QStringLiteral("%1(c%2, %3)")
                     .arg(QLatin1String(kTextExtent))
                     .arg(i)
                     .arg(int(Fields(i)->DataType()));
    const QByteArray q = (MeasureFrom(StripStatementEnd(SQLText()), FColumns) + items.join(u", ") +
                          QStringLiteral(" FROM qvx_m"))
                             .toUtf8();
    sqlite3_stmt* st = nullptr;
    auto prepare = [&] {
        if (sqlite3_prepare_v2(db, q.constData(), int(q.size()), &st, nullptr) == SQLITE_OK && st)
            return true;
        sqlite3_finalize(st);
        st = nullptr;
        return false;
    };
    if (!prepare()) {
        // The function is registered on the connection when first needed.
        if (sqlite3_create_function_v2(db, kTextExtent, 2, SQLITE_UTF8, nullptr, nullptr,
                                       TextExtentStep, TextExtentFinal, nullptr) != SQLITE_OK ||
            !prepare())
            return false;
    }
    const bool ok = sqlite3_step(st) == SQLITE_ROW;
    if (ok)
        for (size_t k = 0; k < FieldIndexes.size(); ++k) {
            const qint64 v = sqlite3_column_int64(st, int(k));
            Result[k] = {true, int(v >> 32), int(v & 0xFFFFFFFF)};
        }
    sqlite3_finalize(st);
    if (!ok) Result.assign(FieldIndexes.size(), TTextExtent{});
    return ok;
}

bool TSQLDataSet::MeasurePostgreSQL(const std::vector<int>& FieldIndexes,
                                    std::vector<TTextExtent>& Result) {
    QSqlQuery q(FDatabase);
    q.setForwardOnly(true);
    // Characters and bytes of the server's texts are those of the values
    // only in a UTF-8 database.
    if (!q.exec(QStringLiteral("SHOW server_encoding")) || !q.next() ||
        q.value(0).toString() != u"UTF8")
        return false;
    QStringList items;
    std::vector<size_t> measured;
    for (size_t k = 0; k < FieldIndexes.size(); ++k) {
        const int i = FieldIndexes[k];
        const QString c = QStringLiteral("c%1").arg(i);
        switch (FDriverTypes[size_t(i)]) {
        case pgText:
        case pgVarChar:
            // UTF-16 units: characters beyond the BMP count twice.
            items << QStringLiteral("max(CASE WHEN octet_length(%1) = char_length(%1) THEN "
                                    "char_length(%1) ELSE char_length(%1) + "
                                    "char_length(regexp_replace(%1, "
                                    "E'[^\\U00010000-\\U0010FFFF]', '', 'g')) END)")
                         .arg(c)
                  << QStringLiteral("max(octet_length(%1))").arg(c);
            break;
        case pgBool:
        case pgInt2:
        case pgInt4:
        case pgInt8:
            // ASCII texts as the values show them (true, false, digits).
            items << QStringLiteral("max(octet_length(%1::text))").arg(c)
                  << QStringLiteral("max(octet_length(%1::text))").arg(c);
            break;
        default:
            continue;
        }
        measured.push_back(k);
    }
    if (measured.empty()) return false;
    if (!q.exec(MeasureFrom(StripStatementEnd(SQLText()), FColumns) + items.join(u", ") +
                QStringLiteral(" FROM qvx_m")) ||
        !q.next())
        return false;
    for (size_t m = 0; m < measured.size(); ++m) {
        TTextExtent& e = Result[measured[m]];
        e.Measured = true;
        e.Chars = q.value(int(2 * m)).toInt();
        e.Utf8Bytes = q.value(int(2 * m + 1)).toInt();
    }
    return true;
}

void TSQLDataSet::MoveTo(int n) {
    if (FDetached || FEof || FRecNo < 1 || n < FRecNo) Execute();
    while (FRecNo < n) {
        if (!ReadNext()) {
            // The table changed under the query.
            FEof = true;
            FCount = -1;
            throw EDatabaseError(QStringLiteral("Record not found"));
        }
        ++FRecNo;
    }
    FEof = FRecNo == 0;
}

TBookmark TSQLDataSet::GetBookmark() const {
    if (!FActive || FRecNo == 0) return {};
    TBookmark b(kBookmarkSize, Qt::Uninitialized);
    char* p = b.data();
    std::memcpy(p, kBookmarkMagic, 4);
    qToLittleEndian<quint64>(FIdentity, p + 4);
    qToLittleEndian<quint32>(FGeneration, p + 12);
    qToLittleEndian<qint64>(FRecNo, p + 16);
    return b;
}

// The record number of a bookmark of this dataset and query; -1 otherwise.
qint64 TSQLDataSet::DecodeBookmark(const TBookmark& B) const {
    if (B.size() != kBookmarkSize || std::memcmp(B.constData(), kBookmarkMagic, 4) != 0) return -1;
    const char* p = B.constData();
    if (qFromLittleEndian<quint64>(p + 4) != FIdentity ||
        qFromLittleEndian<quint32>(p + 12) != FGeneration)
        return -1;
    return qFromLittleEndian<qint64>(p + 16);
}

bool TSQLDataSet::BookmarkValid(const TBookmark& B) const {
    if (!FActive) return false;
    const qint64 n = DecodeBookmark(B);
    return n >= 1 && n <= CountRecords();
}

void TSQLDataSet::GotoBookmark(const TBookmark& B) {
    CheckActive();
    if (FState != dsBrowse) Post();
    const qint64 n = DecodeBookmark(B);
    if (n < 0) throw EDatabaseError(QStringLiteral("Bookmark is not of this dataset"));
    if (n < 1 || n > CountRecords()) throw EDatabaseError(QStringLiteral("Record not found"));
    MoveTo(int(n));
    Changed();
}

QVariant TSQLDataSet::GetFieldData(int i) const {
    if (i < 0 || i >= FColumns) return VarNull();
    if (FState != dsBrowse) return FBuffer[size_t(i)];
    if (!FActive || FRecNo == 0) return VarNull();
    const size_t k = size_t(i);
    Materialize(i);
    return FValues[k];
}

bool TSQLDataSet::RawFieldData(int i, TRawFieldValue& V) const {
    // Only a value still in the statement: one converted before may have
    // been changed since.
    if (!FRowInStmt || i < 0 || i >= FColumns || FState != dsBrowse) return false;
    char& converted = FConverted[size_t(i)];
    TRawFieldValue& r = FRawTaken[size_t(i)];
    if (converted == 2) {
        V = r;
        return true;
    }
    if (converted) return false;
    const TFieldType t = Fields(i)->DataType();
    // One call into the connection (the value's accessors take no lock;
    // the statement is used by this thread only).
    sqlite3_value* cv = sqlite3_column_value(FStmt, i);
    switch (sqlite3_value_type(cv)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_value_int64(cv);
        // As SQLiteFieldValue converts it: int, qlonglong, or a double of a
        // float field (whole, so its text is the integer's below 1e15).
        const bool fits = t == ftLargeint || (IsWholeType(t) && v >= INT_MIN && v <= INT_MAX) ||
                          (t == ftFloat && v > -1000000000000000 && v < 1000000000000000);
        if (!fits) return false;
        r.Kind = TRawFieldValue::rvInteger;
        r.Int = v;
        break;
    }
    case SQLITE_FLOAT:
        if (t != ftFloat) return false;
        r.Kind = TRawFieldValue::rvDouble;
        r.Double = sqlite3_value_double(cv);
        break;
    case SQLITE_TEXT: {
        r.Text = reinterpret_cast<const char*>(sqlite3_value_text(cv));
        r.Bytes = sqlite3_value_bytes(cv);
        if (t == ftDate) {
            if (!ParseIsoDate(r.Text, r.Bytes, r.Date)) return false;
            r.Kind = TRawFieldValue::rvDate;
        } else if (t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo) {
            r.Kind = TRawFieldValue::rvUtf8;
        } else {
            return false;
        }
        break;
    }
    default:
        return false;
    }
    converted = 2;
    V = r;
    return true;
}

const QVariant* TSQLDataSet::FieldDataRef(int i) const {
    if (i < 0 || i >= FColumns) return nullptr;
    if (FState != dsBrowse) return &FBuffer[size_t(i)];
    if (!FActive || FRecNo == 0) return nullptr;
    const size_t k = size_t(i);
    Materialize(i);
    return &FValues[k];
}

void TSQLDataSet::SetFieldData(int i, const QVariant& v) {
    if (FState == dsBrowse)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (i < 0 || i >= FColumns) throw EDatabaseError(QStringLiteral("Field index out of range"));
    FBuffer[size_t(i)] = ConvertFieldValue(Fields(i)->DataType(), v);
    FAssigned[size_t(i)] = 1;
}

void TSQLDataSet::Append() {
    CheckActive();
    if (FState != dsBrowse) Post();
    if (FTableName.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot insert into a query without a table name"));
    FBuffer.assign(size_t(FColumns), VarNull());
    FAssigned.assign(size_t(FColumns), 0);
    FState = dsInsert;
    Changed();
}

void TSQLDataSet::Edit() {
    CheckActive();
    if (FState != dsBrowse) return;
    if (!FHasRowId)
        throw EDatabaseError(QStringLiteral("Editing is not supported by this dataset"));
    if (FRecNo == 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    FBuffer.resize(size_t(FColumns));
    for (int i = 0; i < FColumns; ++i) FBuffer[size_t(i)] = GetFieldData(i);
    FAssigned.assign(size_t(FColumns), 0);
    FState = dsEdit;
}

void TSQLDataSet::Post() {
    CheckActive();
    if (FState == dsBrowse) return;
    LoadRawRow();
    const bool sqlite = IsSQLite();
    QStringList names;
    for (int i = 0; i < FColumns; ++i)
        if (FAssigned[size_t(i)]) names << QuoteIdentifier(Fields(i)->FieldName());
    const QString table = QuoteIdentifier(FTableName);
    QString sql;
    if (FState == dsInsert) {
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
        } else {
            QStringList marks;
            for (qsizetype k = 0; k < names.size(); ++k) marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, names.join(u", "), marks.join(u", "));
        }
    } else {
        if (names.isEmpty()) {
            FState = dsBrowse;
            return;
        }
        for (QString& n : names) n += QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(table, names.join(u", "), QLatin1String(kRowId));
    }
    QSqlQuery q(FDatabase);
    if (!q.prepare(sql)) RaiseQueryError(q);
    for (int i = 0; i < FColumns; ++i)
        if (FAssigned[size_t(i)]) {
            const QVariant& v = FBuffer[size_t(i)];
            q.addBindValue(sqlite ? SQLiteBindValue(v) : v);
        }
    if (FState == dsEdit) q.addBindValue(FRowId);
    if (!q.exec()) RaiseQueryError(q); // the record stays in edit or insert mode

    const bool inserted = FState == dsInsert;
    if (inserted && FHasRowId) FRowId = q.lastInsertId();
    // The current record shows the row as stored (defaults, rowid aliases,
    // conversions); without a rowid, the posted values.
    bool reread = false;
    if (FHasRowId && FRowId.isValid()) {
        QSqlQuery r(FDatabase);
        r.setForwardOnly(true);
        if (r.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                          .arg(table, QLatin1String(kRowId)))) {
            r.addBindValue(FRowId);
            if (r.exec() && r.next() && r.record().count() == FColumns) {
                for (int i = 0; i < FColumns; ++i)
                    FRaw[size_t(i)] = r.isNull(i) ? VarNull() : r.value(i);
                reread = true;
            }
        }
    }
    if (!reread)
        for (int i = 0; i < FColumns; ++i)
            if (inserted || FAssigned[size_t(i)]) FRaw[size_t(i)] = FBuffer[size_t(i)];
    std::fill(FConverted.begin(), FConverted.end(), 0);
    if (inserted) {
        if (FCount >= 0)
            ++FCount;
        else
            CountRecords();
        FRecNo = FCount;
        FDetached = true;
        FEof = false;
    }
    FState = dsBrowse;
    FBuffer.clear();
    FAssigned.clear();
    Changed();
}

void TSQLDataSet::Cancel() {
    if (FState == dsBrowse) return;
    FState = dsBrowse;
    FBuffer.clear();
    FAssigned.clear();
    Changed();
}

void TSQLDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert) {
        Cancel();
        return;
    }
    Cancel();
    if (FRecNo == 0)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!FHasRowId || !FRowId.isValid())
        throw EDatabaseError(QStringLiteral("Delete is not supported by this dataset"));
    QSqlQuery q(FDatabase);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                       .arg(QuoteIdentifier(FTableName), QLatin1String(kRowId))))
        RaiseQueryError(q);
    q.addBindValue(FRowId);
    if (!q.exec()) RaiseQueryError(q);
    // The next record takes the place of the deleted one; after the last
    // record, the new last one is current.
    const int n = FRecNo;
    const int removed = qMax(0, q.numRowsAffected());
    FCount = FCount >= 0 ? qMax(0, FCount - removed) : -1;
    const int count = CountRecords();
    FDetached = true; // forces the query to run again
    if (count == 0) {
        Execute();
    } else {
        MoveTo(qMin(n, count));
        if (n > count) FEof = true;
    }
    Changed();
}

void TSQLDataSet::EmptyTable() {
    if (FTableName.isEmpty() || FWrapped)
        throw EDatabaseError(QStringLiteral("Cannot empty a query without a table name"));
    if (FState != dsBrowse) throw EDatabaseError(QStringLiteral("Dataset in edit or insert mode"));
    const bool wasActive = FActive;
    Close();
    QSqlQuery q(FDatabase);
    if (!q.exec(QStringLiteral("DELETE FROM ") + QuoteIdentifier(FTableName))) RaiseQueryError(q);
    q = QSqlQuery();
    FCount = -1;
    if (wasActive) Open();
}

} // namespace QVX
