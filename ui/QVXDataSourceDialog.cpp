/*
 * Lets the user build or edit a database connection string through a form with three kinds of
 * source: ODBC, PostgreSQL and SQLite. Installing the hook makes the prompt open this dialog,
 * which parses a given string into the fields, runs modally and composes a new string from the
 * fields on acceptance. The kind combo's index steers everything: which fields are enabled and
 * which syntax is written. The fields are the only state shared between parsing and composing.
 */
#include <QVExport/ui/QVXDataSourceDialog.h>

#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace QVX {

namespace {

// KEY=VALUE pairs of an ODBC connection string ({...} values unescaped).
QList<QPair<QString, QString>> OdbcPairs(const QString& s) {
    // Walks the string one pair at a time, with i at the start of the next key. For example,
    // DRIVER={a}}b};SERVER=x yields DRIVER with a}b, then SERVER with x. Order and duplicates are
    // kept.
    QList<QPair<QString, QString>> r;
    int i = 0;
    while (i < s.size()) {
        const int eq = s.indexOf(u'=', i);
        // Leftover text with no equals sign, such as a trailing space, ends the scan without
        // adding a pair.
        if (eq < 0) break;
        const QString key = s.mid(i, eq - i).trimmed();
        QString value;
        int j = eq + 1;
        if (j < s.size() && s[j] == u'{') {
            for (++j; j < s.size(); ++j) {
                if (s[j] == u'}') {
                    // A doubled closing brace stands for one literal brace; a single one ends the
                    // value. Semicolons inside the braces are therefore plain characters.
                    if (j + 1 < s.size() && s[j + 1] == u'}') {
                        value += u'}';
                        ++j;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += s[j];
            }
            // Anything between the closing brace and the next semicolon is skipped. If the brace
            // was never closed, j is at the end and the loop finishes.
            const int semi = s.indexOf(u';', j);
            i = semi < 0 ? s.size() : semi + 1;
        } else {
            const int semi = s.indexOf(u';', j);
            value = s.mid(j, (semi < 0 ? s.size() : semi) - j);
            i = semi < 0 ? s.size() : semi + 1;
        }
        r.append({key, value});
    }
    return r;
}

} // namespace

TQVXDataSourceDialog::TQVXDataSourceDialog(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(tr("Data source"));
    auto* form = new QFormLayout;
    FKind = new QComboBox(this);
    // The order of the items must match dkOdbc, dkPostgreSQL and dkSQLite, since the current index
    // is compared with those constants.
    FKind->addItems({tr("ODBC driver"), tr("PostgreSQL server"), tr("SQLite file")});
    FDriver = new QComboBox(this);
    // Being editable also lets setCurrentText show a driver name that is not in the list.
    FDriver->setEditable(true);
    FDriver->addItems(OdbcDriverNames());
    FServer = new QLineEdit(this);
    FPort = new QLineEdit(this);
    FDatabase = new QLineEdit(this);
    FUser = new QLineEdit(this);
    FPassword = new QLineEdit(this);
    FPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Kind"), FKind);
    form->addRow(tr("Driver"), FDriver);
    form->addRow(tr("Server"), FServer);
    form->addRow(tr("Port"), FPort);
    form->addRow(tr("Database"), FDatabase);
    form->addRow(tr("User"), FUser);
    form->addRow(tr("Password"), FPassword);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FKind, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
    auto* box = new QVBoxLayout(this);
    box->addLayout(form);
    box->addWidget(buttons);
    // The first item was selected before the signal was connected, so the initial enabling has to
    // be done by hand.
    KindChanged();
}

void TQVXDataSourceDialog::KindChanged() {
    const int k = FKind->currentIndex();
    FDriver->setEnabled(k == dkOdbc);
    // Disabled fields keep their text, so switching the kind back and forth loses nothing. The
    // database field stays enabled throughout because it holds the file for SQLite.
    for (QLineEdit* e : {FServer, FPort, FUser, FPassword}) e->setEnabled(k != dkSQLite);
}

void TQVXDataSourceDialog::SetConnectionString(const QString& S) {
    const TQVXConnectionSpec spec = ParseConnectionSpec(S);
    if (spec.Driver == u"QPSQL") {
        FKind->setCurrentIndex(dkPostgreSQL);
        FServer->setText(spec.Host);
        FPort->setText(spec.Port > 0 ? QString::number(spec.Port) : QString());
        FDatabase->setText(spec.DatabaseName);
        FUser->setText(spec.UserName);
        FPassword->setText(spec.Password);
    } else if (spec.Driver == u"QODBC") {
        FKind->setCurrentIndex(dkOdbc);
        for (const auto& [k, v] : OdbcPairs(spec.DatabaseName)) {
            // Keys match in any letter case, and aliases share a field: host=x and SERVER=x both
            // fill the server, which is written back as SERVER. A later duplicate overwrites an
            // earlier one.
            const QString key = k.toUpper();
            if (key == u"DRIVER")
                FDriver->setCurrentText(v);
            else if (key == u"SERVER" || key == u"SERVERNAME" || key == u"HOST")
                FServer->setText(v);
            else if (key == u"PORT")
                FPort->setText(v);
            else if (key == u"DATABASE" || key == u"DBQ")
                FDatabase->setText(v);
            else if (key == u"UID" || key == u"USER")
                FUser->setText(v);
            else if (key == u"PWD" || key == u"PASSWORD")
                FPassword->setText(v);
        }
    } else {
        FKind->setCurrentIndex(dkSQLite);
        FDatabase->setText(spec.DatabaseName);
    }
    KindChanged();
}

QString TQVXDataSourceDialog::ConnectionString() const {
    switch (FKind->currentIndex()) {
    case dkPostgreSQL: {
        QUrl url;
        url.setScheme(QStringLiteral("postgresql"));
        const QString server = FServer->text().trimmed();
        // A socket folder goes in the query, as the targets read it.
        const bool socket = server.startsWith(u'/');
        // A server of /tmp gives the URL host localhost and the query item host=/tmp, as a path
        // cannot stand in the host position.
        url.setHost(socket || server.isEmpty() ? QStringLiteral("localhost") : server);
        if (!FPort->text().trimmed().isEmpty()) url.setPort(FPort->text().trimmed().toInt());
        url.setPath(u'/' + FDatabase->text().trimmed());
        url.setUserName(FUser->text());
        url.setPassword(FPassword->text());
        if (socket) {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("host"), server);
            url.setQuery(q);
        }
        // Full encoding keeps reserved characters from breaking the URL apart: an @ in the
        // password becomes %40.
        return url.toString(QUrl::FullyEncoded);
    }
    case dkSQLite:
        return FDatabase->text();
    default: {
        QString s =
            QStringLiteral("odbc:DRIVER=") + OdbcAttributeValue(FDriver->currentText()) + u';';
        const struct {
            const char* Key;
            QLineEdit* Edit;
        } parts[] = {{"SERVER", FServer},
                     {"PORT", FPort},
                     {"DATABASE", FDatabase},
                     {"UID", FUser},
                     {"PWD", FPassword}};
        for (const auto& p : parts)
            if (!p.Edit->text().isEmpty())
                s += QLatin1String(p.Key) + u'=' + OdbcAttributeValue(p.Edit->text()) + u';';
        return s;
    }
    }
}

void InstallDataSourceDialog() {
    PromptDataSourceHook() = [](QObject* Parent, const QString& ConnectionString, bool& Accepted) {
        TQVXDataSourceDialog d(qobject_cast<QWidget*>(Parent));
        if (!ConnectionString.isEmpty()) d.SetConnectionString(ConnectionString);
        Accepted = ExecDialog(d) == QDialog::Accepted;
        // Cancelling hands back the caller's string untouched.
        return Accepted ? d.ConnectionString() : ConnectionString;
    };
}

} // namespace QVX
