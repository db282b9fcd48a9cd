// A Qt-style front over the export components: one object, a source, a
// format and write(); failures come back as false and errorString().
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QIODevice;
class QItemSelectionModel;
class QSqlQueryModel;

namespace QVX {

class TDataSet;
class TSQLDataSet;

// Writes a table to a file in any format this build writes:
//
//     QVX::Exporter exporter;
//     exporter.setSource(&model);
//     if (!exporter.write("orders.xlsx")) qWarning() << exporter.errorString();
//
// The format comes from setFormat() or else from the file's extension. The
// writer starts from today's defaults (ApplyToolDefaults: UTF-8, a header
// row, ISO dates, RFC 4180 CSV ...) unless setClassicDefaults(true);
// component() reaches every published property of it. The exporter never
// shows a message box, a progress window or a wait cursor: each write()
// clears soShowMessage, soWaitCursor and AnimatedStatus on the component.
// write() runs on the calling thread; cancel() may be called from any thread.
class Exporter : public QObject {
    Q_OBJECT
public:
    // Fills values with one value per column for the 0-based row; false
    // stops the export (write() then fails).
    using RowFunction = std::function<bool(int row, QVariantList& values)>;

    explicit Exporter(QObject* parent = nullptr);
    ~Exporter() override;

    // Sources; each replaces the one before. The exporter keeps pointers to
    // models, datasets and engines, which the application keeps alive.
    //
    // The top-level rows of any model: header captions as column titles,
    // display texts as values; with a selection model only the rows that
    // have a selected cell. Defined in the widgets library (QVExport::widgets).
    void setSource(QAbstractItemModel* model, QItemSelectionModel* selection = nullptr);
    // The query of a SQL model (headless; header captions as column titles).
    void setSource(QSqlQueryModel* model);
    // A query that has run: shared with the caller's query (whose position
    // moves), or taken over. A forward-only query is run again to be read
    // from its first record, so it must be a SELECT (or WITH, VALUES).
    void setSource(const QSqlQuery& query);
    void setSource(QSqlQuery&& query);
    // All of a table of a connection.
    void setSource(const QSqlDatabase& database, const QString& table);
    // A dataset of the library (opened by write() when closed).
    void setSource(TDataSet* dataSet);
    // One column of texts, one row per line.
    void setSource(const QStringList& lines, const QString& columnName = QStringLiteral("Text"));
    // rowCount rows of columns named by columnNames (or Column1 ...
    // ColumnN), filled by rows; column types from the values of row 0.
    void setSource(const QStringList& columnNames, int rowCount, RowFunction rows);
    void setSource(int columnCount, int rowCount, RowFunction rows);
    // Any data engine (ColumnSource csDataEngine).
    void setSource(TQVXCustomDataEngine* engine);

    // A format name with or without its te prefix, in any case (Text,
    // teXLS, Excel2007), or an extension (csv, tsv, .xlsx). Creates the
    // writer, which then serves every write(). False, with errorString(),
    // for a name this build cannot write. An empty name goes back to the
    // format of each file's extension.
    bool setFormat(const QString& name);
    QString format() const;
    // The components' own defaults instead of today's. A change replaces
    // the writer (and what was set through component()).
    void setClassicDefaults(bool classic);
    bool classicDefaults() const { return FClassic; }

    // The writer: of the format set by setFormat(), else the one the last
    // write() used (a file of another format gets a new one); none before
    // either.
    TQVExportBaseComponent* component() const { return FWriter.get(); }

    // Writes the file named exactly (no extension is added). True when
    // every row was written.
    bool write(const QString& fileName);
    // Writes into an open device (through a temporary file; formats that
    // write further files, such as DBF memo files, give the main file only).
    // Needs setFormat() unless the device is a QFile with a name.
    bool write(QIODevice* device);

    // Why the last write() failed; empty after a successful one.
    QString errorString() const { return FError; }
    // The last write() stopped on cancel() (errorString() says so too).
    bool wasCanceled() const { return FCanceled; }
    // Records the last write() wrote.
    qint64 writtenRows() const { return FRows; }

public slots:
    // Stops a running write() before its next row; the rows written so far
    // stay in the file, and write() returns false.
    void cancel();

signals:
    // During write(): done of total records written.
    void progress(qint64 done, qint64 total);

private:
    void clearSource();
    void setEngineSource(std::unique_ptr<TQVXCustomDataEngine> engine, bool selectedOnly);
    bool fail(const QString& message);
    TQVExportBaseComponent* writerFor(TTableTypeExport format, const QString& fileName);
    bool run(const QString& fileName);

    bool FClassic = false;
    bool FHasFormat = false;
    TTableTypeExport FFormat = teText;
    QString FProfileName; // the file name whose extension chose the profile
    std::unique_ptr<TQVExportBaseComponent> FWriter;
    QString FAppliedName; // the table name the exporter gave the writer

    // The source: a dataset or an engine of the exporter's own, or the
    // application's.
    std::unique_ptr<TDataSet> FOwnDataSet;
    std::unique_ptr<TQVXCustomDataEngine> FOwnEngine;
    QPointer<TDataSet> FDataSet;
    QPointer<TQVXCustomDataEngine> FEngine;
    bool FSelectedOnly = false;
    bool FModelSource = false;
    QString FSourceName; // a table's name

    QString FError;
    bool FCanceled = false;
    qint64 FRows = 0;
    std::atomic<bool> FCancel{false};
};

} // namespace QVX
