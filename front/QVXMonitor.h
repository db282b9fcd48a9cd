// A format-neutral export component: it carries the export settings and a
// chosen format, and its run creates that format's writer, hands it the
// settings, runs it and takes back its statistics. Headless: the setup
// dialog comes in through ExportSetupDialog().
#pragma once

#include <QVExport/core/ExportDS.h>
#include <QVExport/writers/QVX2SQL.h>

#include <functional>

namespace QVX {

// Every format but teParadox.
constexpr TExportFormatTypes AllFormats =
    ((TExportFormatTypes(1) << TableTypeCount) - 1) & ~(TExportFormatTypes(1) << teParadox);
// Defined with the database targets (every format but teParadox).
TExportFormatTypes GetAvailableExportFormats();
inline bool InFormats(TExportFormatTypes s, TTableTypeExport t) {
    return int(t) >= 0 && int(t) < TableTypeCount && (s >> int(t)) & 1;
}
inline TExportFormatTypes FormatSet(std::initializer_list<TTableTypeExport> l) {
    TExportFormatTypes s = 0;
    for (auto t : l) s |= TExportFormatTypes(1) << int(t);
    return s;
}

// What the setup dialog edits. SelectedRecord: 0 all records, 1 the
// selected ones, 2 a grid whose selection the dialog does not offer.
struct TQVXExportParams {
    QString FileName;
    QString TableName;
    TTableTypeExport TableType = teText;
    TCharacterSet CharacterSet = csUnicode;
    QString Separator;
    bool AddTitle = false;
    bool Fixed = false;
    bool BlankIfZero = false;
    int SelectedRecord = 0;
};

// Shows the setup dialog for Sender (whose language strings it uses); true
// when the user pressed OK, and only then are the parameters changed. The
// widgets library installs it; without it the dialog answers False.
using TQVXExportSetupDialog = std::function<bool(
    TQVXCustomBaseComponent* Sender, TQVXExportParams& Params, TExportFormatTypes Formats)>;
TQVXExportSetupDialog& ExportSetupDialog();

class TQVExportMonitor;
// Called with each writer the monitor creates, after it got the monitor's
// settings and before it runs.
using TQVXWriterEvent =
    std::function<void(TQVExportMonitor& Sender, TQVExportBaseComponent& Writer)>;

class TQVExportMonitor : public TQVExportBaseComponent {
    Q_OBJECT
    Q_PROPERTY(uint Formats MEMBER Formats)
    Q_PROPERTY(QString FilterName MEMBER FilterName)
public:
    explicit TQVExportMonitor(QObject* AOwner = nullptr);
    ~TQVExportMonitor() override;

    TExportFormatTypes Formats = GetAvailableExportFormats();
    QString FilterName = QStringLiteral("MS Word 97");
    const TQVXSQLOptions& SQLOptions() const { return FSQLOptions; }
    TQVXSQLOptions& SQLOptions() { return FSQLOptions; }
    void SetSQLOptions(const TQVXSQLOptions& v) { FSQLOptions.Assign(v); }
    TQVXWriterEvent OnCreateWriter;

    // Runs the export; with withSetParam the setup dialog comes first and a
    // cancel there ends the call without exporting or changing a property.
    void Execute(bool withSetParam);
    void Execute() { Execute(false); }

    void ExportDataSet();
    void ExportToDBF();
    void ExportToText();
    void ExportToExcel();
    void ExportToWord();
    void ExportToCellFile();
    void ExportToAccess();
    void ExportToADO();
    void ExportToOpenOffice();

    // The base's settings; from another monitor also Formats, SQLOptions
    // and FilterName.
    void Assign(const TQVExportBaseComponent& Source);
    void LoadSpecificationFromStrings(const QStringList& List) override;
    void SaveSpecificationToStream(QIODevice* Stream, const QString& SpecName) override;
    void SaveSpecificationToStringList(QStringList& List, const QString& SpecName) override;

private:
    void RunWriter(TTableTypeExport Format);
    TQVXSQLOptions FSQLOptions;
};

// Hands a writer the settings of another component: the export base's
// (Assign), then every published property and settings object both have,
// so that a writer prepared elsewhere (with its format's own settings) can
// run through the monitor.
void AssignWriterSettings(TQVExportBaseComponent& From, TQVExportBaseComponent& To);

} // namespace QVX
