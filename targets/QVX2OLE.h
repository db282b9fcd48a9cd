// Database targets: the record loop over a set of database operations, and
// the Access target.
#pragma once

#include <QVExport/core/ExportDS.h>
#include <QVExport/targets/QVXSqlTableWriter.h>

#include <memory>

namespace QVX {

// Inserts the exported rows into the table TableName of the database
// FileName names, through the database operations its descendants fill.
// Whatever fails, FinilizeConnection runs and rows not yet committed are
// dropped; the run fails with the error.
class TQVExportToADODOA : public TQVExportBaseComponent {
    Q_OBJECT
    Q_PROPERTY(bool UseCurrentInstance MEMBER UseCurrentInstance)
    Q_PROPERTY(QString UserName MEMBER UserName)
public:
    explicit TQVExportToADODOA(QObject* AOwner = nullptr);

    bool UseCurrentInstance = false;
    QString UserName;
    // Handed to the driver by its own rules; never stored in a
    // specification file nor shown in a message.
    QString Password;
    bool IsNewestCom() const { return FIsNewestCom; }

    void Prepare() override;

protected:
    virtual void InitializeConnection() {}
    virtual void FinilizeConnection() {}
    virtual void OpenDatabase(const QString&) {}
    virtual bool TableExists(const QString&) { return false; }
    virtual void DeleteTable(const QString&) {}
    virtual void CreateNewTable() {}
    virtual void OpenRecordset() {}
    virtual void AddNewRecord() {}
    virtual void UpdateField(int, TField*, const QVariant&) {}
    virtual void PostRecord() {}
    // After the last record: what is still pending is written and committed.
    virtual void FinishRecords() {}
    // After a failure: what is pending is dropped.
    virtual void AbortRecords() {}

    // The exported columns with the names and types the table gets.
    std::vector<TQVXSqlTableWriter::TColumnDef> ColumnDefs();
    // The names of ColumnDefs.
    QStringList ColumnNames();

    bool FIsNewestCom = false;
    TFont fontUser;
};

// The Qt SQL operations shared by the ADO and Access targets.
class TQVExportToSqlTarget : public TQVExportToADODOA {
    Q_OBJECT
    Q_PROPERTY(int CommitEvery MEMBER CommitEvery)
public:
    using TQVExportToADODOA::TQVExportToADODOA;
    // Rows per transaction; 0: the whole run in one transaction.
    int CommitEvery = 10000;
    // The table the run wrote into, as the database names it.
    QString TargetTable() const { return FTarget; }

protected:
    void FinilizeConnection() override;
    bool TableExists(const QString& Name) override;
    void DeleteTable(const QString& Name) override;
    void CreateNewTable() override;
    void OpenRecordset() override;
    void AddNewRecord() override;
    void UpdateField(int Index, TField* Field, const QVariant& Value) override;
    void PostRecord() override;
    void FinishRecords() override;
    void AbortRecords() override;
    // An existing table is appended to; otherwise it is created.
    virtual bool AppendsToExisting() const { return true; }

    std::unique_ptr<TQVXSqlTableWriter> FWriter;
    QString FTarget;
};

// Writes into an Access database file through an Access ODBC driver of
// unixODBC; without one the run fails saying so. Without soMergeData an
// existing table is replaced, with it appended to.
class TQVExportToAccess : public TQVExportToSqlTarget {
    Q_OBJECT
    Q_PROPERTY(TMSAccessVersion MSAccessVersion MEMBER MSAccessVersion)
public:
    enum TMSAccessVersion { avAuto, avAccess97, avAccess2000, avAccess2007 };
    Q_ENUM(TMSAccessVersion)
    // The default of MSAccessVersion for new Access targets (process-wide).
    static TMSAccessVersion& DefaultVersion();
    explicit TQVExportToAccess(QObject* AOwner = nullptr);
    TMSAccessVersion MSAccessVersion;
    QString Extension() const override { return QStringLiteral(".MDB"); }

protected:
    void InitializeConnection() override;
    void OpenDatabase(const QString& Name) override;
    bool TableExists(const QString& Name) override;
    bool AppendsToExisting() const override { return Has(soMergeData); }

private:
    QString FDriver;
};

// The ODBC driver of unixODBC that reads and writes Access files; empty
// when there is none.
QString AccessOdbcDriver();
bool MSAccessIsInstalled();
bool MSJETIsInstalled();
// Table names of an Access file (through its ODBC driver); system tables
// left out. An empty name raises EQVXInvalidPropertyException; read errors
// leave the list as far as it was filled.
void GetAccessTableNames(QStringList& List, const QString& DatabaseName);

} // namespace QVX
