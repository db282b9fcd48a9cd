#include <QVExport/targets/QVXTargetSql.h>

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXConvert.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace QVX {

TQVXTargetDialect SqlDialectOf(const QSqlDatabase& Db) {
    const QString d = Db.driverName();
    if (d.startsWith(u"QSQLITE")) return tdSQLite;
    if (d == u"QPSQL") return tdPostgreSQL;
    if (d == u"QMYSQL" || d == u"QMARIADB") return tdMySQL;
    if (const QSqlDriver* drv = Db.driver()) switch (drv->dbmsType()) {
        case QSqlDriver::SQLite:
            return tdSQLite;
        case QSqlDriver::PostgreSQL:
            return tdPostgreSQL;
        case QSqlDriver::MySqlServer:
            return tdMySQL;
        default:
            break;
        }
    return tdGeneric;
}

QString QuoteSqlIdentifier(const QString& Name, TQVXTargetDialect Dialect) {
    const QChar q = Dialect == tdMySQL ? u'`' : u'"';
    QString r;
    r.reserve(Name.size() + 2);
    r += q;
    for (QChar c : Name) {
        if (c == q) r += q;
        // A NUL would end the text in most client libraries.
        r += c.isNull() ? QChar(u'_') : c;
    }
    r += q;
    return r;
}

QString SqlColumnType(TFieldType Type, int Size, int Precision, TQVXTargetDialect Dialect) {
    const bool pg = Dialect == tdPostgreSQL;
    const bool lite = Dialect == tdSQLite;
    switch (Type) {
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftSmallint:
    case ftWord:
    case ftInteger:
        return QStringLiteral("INTEGER");
    case ftAutoInc:
    case ftLargeint:
        return lite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
    case ftCurrency:
        return QStringLiteral("NUMERIC(19,4)");
    case ftBCD:
    case ftFMTBcd:
        if (Size > 0 && Precision > 0)
            return QStringLiteral("NUMERIC(%1,%2)").arg(qMax(Size, Precision)).arg(Precision);
        return QStringLiteral("NUMERIC");
    case ftFloat:
        return lite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
    case ftTimeStamp:
        return lite ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP");
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
        return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return pg || lite || Dialect == tdMySQL ? QStringLiteral("TEXT")
                                                : QStringLiteral("VARCHAR(8000)");
    default:
        break;
    }
    // Strings and everything else as text.
    if (Size > 0 && (Dialect != tdMySQL || Size <= 16000))
        return QStringLiteral("VARCHAR(%1)").arg(Size);
    return pg || lite || Dialect == tdMySQL ? QStringLiteral("TEXT")
                                            : QStringLiteral("VARCHAR(8000)");
}

QString OdbcAttributeValue(const QString& Value) {
    static const QString special = QStringLiteral(";{}=[](),?*!@ \t");
    bool plain = !Value.isEmpty();
    for (QChar c : Value)
        if (special.contains(c) || c.unicode() < 0x20) plain = false;
    if (plain) return Value;
    QString r = QStringLiteral("{");
    for (QChar c : Value) {
        r += c;
        if (c == u'}') r += c;
    }
    return r + u'}';
}

QString HideSecret(QString Text, const QString& Secret) {
    if (!Secret.isEmpty()) {
        Text.replace(Secret, QStringLiteral("***"));
        // Drivers that show the text escaped.
        const QString escaped = OdbcAttributeValue(Secret);
        if (escaped != Secret) Text.replace(escaped, QStringLiteral("***"));
    }
    return Text;
}

QString TextInCharacterSet(const QString& Text, TCharacterSet Set) {
    switch (Set) {
    case csANSI_WINDOWS:
    case csASCII_MSDOS: {
        QString r = Text;
        for (QChar& c : r) {
            const int b = Set == csANSI_WINDOWS ? AnsiByte(c.unicode()) : OemByte(c.unicode());
            c = b < 0 ? QChar(u'?')
                      : (Set == csANSI_WINDOWS ? AnsiChar(uchar(b)) : OemChar(uchar(b)));
        }
        return r;
    }
    case csEBCDIC:
        return EBCDICCode(Text);
    default:
        return Text;
    }
}

namespace {

// The password attribute of an ODBC connection string removed for messages.
QString OdbcShown(const QString& s) {
    QString r;
    int i = 0;
    while (i < s.size()) {
        int eq = s.indexOf(u'=', i);
        if (eq < 0) {
            r += s.mid(i);
            break;
        }
        const QString key = s.mid(i, eq - i);
        int end = eq + 1;
        if (end < s.size() && s[end] == u'{') {
            ++end;
            while (end < s.size()) {
                if (s[end] == u'}') {
                    if (end + 1 < s.size() && s[end + 1] == u'}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        }
        const int semi = s.indexOf(u';', end);
        const int stop = semi < 0 ? s.size() : semi;
        const QString k = key.trimmed().toUpper();
        r += key + u'=' +
             (k == u"PWD" || k == u"PASSWORD" ? QStringLiteral("***")
                                              : s.mid(eq + 1, stop - eq - 1));
        if (semi < 0) break;
        r += u';';
        i = semi + 1;
    }
    return r;
}

bool LooksLikeOdbc(const QString& s) {
    const QString u = s.toUpper();
    return u.contains(u"DRIVER=") || u.contains(u"DSN=");
}

} // namespace

TQVXConnectionSpec ParseConnectionSpec(const QString& Spec, const QString& UserName,
                                       const QString& Password) {
    TQVXConnectionSpec c;
    const QUrl url(Spec);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"postgresql" || scheme == u"postgres") {
        c.Driver = QStringLiteral("QPSQL");
        const QString socketDir = QUrlQuery(url).queryItemValue(QStringLiteral("host"));
        c.Host = socketDir.isEmpty() ? url.host() : socketDir;
        c.Port = url.port();
        c.DatabaseName = url.path().mid(1);
        c.UserName = UserName.isEmpty() ? url.userName() : UserName;
        c.Password = Password.isEmpty() ? url.password() : Password;
        QUrl shown = url;
        shown.setPassword(QString());
        c.Shown = shown.toString();
    } else if (Spec.startsWith(u"odbc:", Qt::CaseInsensitive) || LooksLikeOdbc(Spec)) {
        c.Driver = QStringLiteral("QODBC");
        QString s = Spec.startsWith(u"odbc:", Qt::CaseInsensitive) ? Spec.mid(5) : Spec;
        c.Shown = QStringLiteral("odbc:") + OdbcShown(s);
        if (!UserName.isEmpty() || !Password.isEmpty()) {
            if (!s.isEmpty() && !s.endsWith(u';')) s += u';';
            if (!UserName.isEmpty())
                s += QStringLiteral("UID=") + OdbcAttributeValue(UserName) + u';';
            if (!Password.isEmpty())
                s += QStringLiteral("PWD=") + OdbcAttributeValue(Password) + u';';
        }
        c.DatabaseName = s;
        c.Password = Password;
    } else {
        c.Driver = QStringLiteral("QSQLITE");
        c.DatabaseName = Spec.startsWith(u"sqlite:", Qt::CaseInsensitive) ? Spec.mid(7) : Spec;
        c.Shown = c.DatabaseName;
    }
    return c;
}

QSqlDatabase OpenConnection(const TQVXConnectionSpec& Spec, const QString& ConnectionName,
                            bool CreateSQLite) {
    if (Spec.Driver == u"QSQLITE") {
        if (Spec.DatabaseName.isEmpty())
            throw EDatabaseError(QStringLiteral("No database file is named."));
        if (!QFileInfo::exists(Spec.DatabaseName) && !CreateSQLite)
            throw EDatabaseError(
                QStringLiteral("Database file \"%1\" does not exist.").arg(Spec.DatabaseName));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(Spec.Driver, ConnectionName);
    if (!db.isValid())
        throw EDatabaseError(
            QStringLiteral("No database driver %1 in this build.").arg(Spec.Driver));
    db.setDatabaseName(Spec.DatabaseName);
    if (Spec.Driver == u"QPSQL") {
        db.setHostName(Spec.Host);
        if (Spec.Port > 0) db.setPort(Spec.Port);
        db.setUserName(Spec.UserName);
        db.setPassword(Spec.Password);
    }
    bool opened = db.open();
    QString text = db.lastError().text().trimmed();
    if (opened && Spec.Driver == u"QSQLITE") {
        // SQLite opens any file; reading its schema tells a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            opened = false;
            text = probe.lastError().text().trimmed();
            probe = QSqlQuery();
            db.close();
        }
    }
    if (!opened) {
        // The driver's own words, never the password.
        text = HideSecret(text, Spec.Password);
        if (Spec.Driver == u"QODBC") text = HideSecret(text, Spec.DatabaseName);
        throw EDatabaseError(
            QStringLiteral("Cannot open the database %1: %2")
                .arg(Spec.Shown, text.isEmpty() ? QStringLiteral("unknown error") : text));
    }
    return db;
}

QStringList OdbcDriverNames() {
    QStringList files;
    const QByteArray sysIni = qgetenv("ODBCSYSINI");
    const QByteArray instIni = qgetenv("ODBCINSTINI");
    const QString dir = sysIni.isEmpty() ? QStringLiteral("/etc") : QString::fromLocal8Bit(sysIni);
    files << dir + u'/' +
                 (instIni.isEmpty() ? QStringLiteral("odbcinst.ini")
                                    : QString::fromLocal8Bit(instIni));
    files << QDir::homePath() + QStringLiteral("/.odbcinst.ini");
    QStringList names;
    for (const QString& f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                const QString n = line.mid(1, line.size() - 2).trimmed();
                if (!n.isEmpty() && n.compare(u"ODBC", Qt::CaseInsensitive) != 0 &&
                    !names.contains(n))
                    names << n;
            }
        }
    }
    return names;
}

} // namespace QVX
