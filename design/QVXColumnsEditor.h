// The columns editor: a dialog over the Columns of an export component, with
// the field names of its source in a drop-down, titles, widths and
// visibility; new columns from every field of the source.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QDialog>

class QTableWidget;
class QPushButton;

namespace QVX {

class IQVXDesignerHost;

class TQVXColumnsEditor : public QDialog {
    Q_OBJECT
public:
    TQVXColumnsEditor(TQVExportBaseComponent& Component, IQVXDesignerHost& Designer,
                      QWidget* Parent = nullptr);
    ~TQVXColumnsEditor() override;

    QTableWidget* Table() const { return FTable; }
    // Adds a column (for Field, with its settings picked as by the field
    // editor), or one per field of the source.
    void AddColumn(const QString& Field = {});
    void AddAllFields();
    void DeleteColumn(int Row);
    void MoveColumn(int From, int To);
    bool Changed() const { return FChanged; }

    void accept() override;
    void reject() override;

private:
    void Reload();
    void CellChanged(int Row, int Col);
    TQVExportBaseComponent& FComponent;
    IQVXDesignerHost& FDesigner;
    TQVXColumns FBackup;
    QTableWidget* FTable;
    bool FChanged = false;
    bool FLoading = false;
};

// Shows the editor through the dialog service; true when the user changed
// the columns and confirmed.
bool EditColumnsDialog(TQVExportBaseComponent& Component, IQVXDesignerHost& Designer);

} // namespace QVX
