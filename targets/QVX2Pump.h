// Data pumps: one export per table of a database, each into a file of its
// own in one folder.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QSqlDatabase>

namespace QVX {

using TTableChanging = std::function<void(QObject* Sender, const QString& TableName, bool& Skip)>;
using TTableChanged = std::function<void(QObject* Sender, const QString& TableName, bool& Abort)>;
using TGetTableNames = std::function<void(QObject* Sender, QStringList& TableNames)>;
// The writer of one table, set up and about to run (the command line
// applies its defaults there).
using TPumpExportEvent =
    std::function<void(QObject* Sender, const QString& TableName, TQVExportBaseComponent& Export)>;

// For every table of FillTableNames: a writer of TableType with the pump's
// settings writes Directory/<name><extension>, where the name is the table's
// name made safe for a file: no folder separators or characters files
// cannot hold, no leading "." or "-", distinct from the names before it
// (ignoring case). No file leaves Directory. A table's export that fails
// ends the pump with its error; one that is cancelled ends it too.
class TQVXCustomDataPump : public TQVXCustomBaseComponent {
    Q_OBJECT
    Q_PROPERTY(QString Directory MEMBER Directory)
    Q_PROPERTY(QString TableMask MEMBER TableMask)
    Q_PROPERTY(bool SystemItems MEMBER SystemItems)
public:
    explicit TQVXCustomDataPump(QObject* AOwner = nullptr);

    QString Directory;
    QString TableMask = QStringLiteral("*.*");
    bool SystemItems = false;
    // Extension of the files (with its dot); empty: the format's default.
    QString FileExtension;

    TTableChanging OnTableChanging;
    TTableChanged OnTableChanged;
    TGetTableNames OnGetTableNames;
    TPumpExportEvent OnBeforeTableExport;

    void Execute();
    // Files written by the last Execute, in order.
    const QStringList& WrittenFiles() const { return FWritten; }
    // The file name (without folder) of a table, see above; Used holds the
    // names given before (lower case) and gets this one.
    static QString SafeFileName(const QString& TableName, QStringList& Used);
    // True when Name matches TableMask ("*" and "?" wildcards, any case;
    // "*.*" and "*" match every name).
    bool MatchesMask(const QString& Name) const;

protected:
    virtual void FillTableNames(QStringList& Names) { Names.clear(); }
    // The engine of one table, owned by the pump for that table's export;
    // none by default.
    virtual TQVXCustomDataEngine* CreateDataEngine(const QString&) { return nullptr; }

private:
    QStringList FWritten;
};

// The tables of a Qt SQL connection (DatabaseName as ParseConnectionSpec
// takes it, or a connection the application opened: SetDatabase).
class TQVXDataPumpFromSQL : public TQVXCustomDataPump {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName MEMBER DatabaseName)
public:
    using TQVXCustomDataPump::TQVXCustomDataPump;
    ~TQVXDataPumpFromSQL() override;
    QString DatabaseName;
    void SetDatabase(const QSqlDatabase& Db) { FDb = Db; }
    QSqlDatabase Database() const { return FDb; }

protected:
    void FillTableNames(QStringList& Names) override;
    TQVXCustomDataEngine* CreateDataEngine(const QString& TableName) override;

private:
    void Connect();
    QSqlDatabase FDb;
    QString FOwnConnection;
};

// Pumps nothing: no engine for the legacy desktop databases.
class TQVXDataPumpFromBDE : public TQVXCustomDataPump {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName MEMBER DatabaseName)
public:
    using TQVXCustomDataPump::TQVXCustomDataPump;
    QString DatabaseName;
};

// The tables of an Access file (GetAccessTableNames); no engine of its own.
class TQVXDataPumpFromAccess : public TQVXCustomDataPump {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName MEMBER DatabaseName)
public:
    using TQVXCustomDataPump::TQVXCustomDataPump;
    QString DatabaseName;

protected:
    void FillTableNames(QStringList& Names) override;
};

} // namespace QVX
