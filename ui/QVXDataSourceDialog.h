// The dialog that builds a connection string for the database targets:
// an ODBC driver of unixODBC with server, database and credentials, a
// PostgreSQL server, or a SQLite file.
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace QVX {

class TQVXDataSourceDialog : public QDialog {
    Q_OBJECT
public:
    enum TKind { dkOdbc, dkPostgreSQL, dkSQLite };
    explicit TQVXDataSourceDialog(QWidget* Parent = nullptr);

    // Fills the fields from a connection string as the targets take it.
    void SetConnectionString(const QString& S);
    // The string of the fields: values of ODBC attributes escaped by the
    // ODBC rules, the password of a URL percent-encoded.
    QString ConnectionString() const;

    QComboBox* Kind() const { return FKind; }
    QComboBox* Driver() const { return FDriver; }
    QLineEdit* Server() const { return FServer; }
    QLineEdit* Port() const { return FPort; }
    QLineEdit* Database() const { return FDatabase; }
    QLineEdit* User() const { return FUser; }
    QLineEdit* Password() const { return FPassword; }

private:
    void KindChanged();
    QComboBox *FKind, *FDriver;
    QLineEdit *FServer, *FPort, *FDatabase, *FUser, *FPassword;
};

// Installs TQVXDataSourceDialog as the dialog of PromptDataSource (shown
// through the dialog service).
void InstallDataSourceDialog();

} // namespace QVX
