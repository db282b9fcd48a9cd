// The dialogs of specification files: the list to load, save over or
// delete one, and the name-and-file dialog of a specification to be saved.
#pragma once

#include <QVExport/core/QVXDialogs.h>

#include <QDialog>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace QVX {

class TQVExportBaseComponent;

// One listed specification.
struct TQVXSpecificationFile {
    QString FileName; // full path
    QString Caption;  // the name shown
};

class TfrmQVXSpecs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQVXSpecs(QWidget* Parent = nullptr);
    ~TfrmQVXSpecs() override;

    QLabel* lblPrompt = nullptr;
    QListWidget* lbSpecs = nullptr;
    QLabel* imgLogo = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;

    // Adds an item that the form owns.
    TQVXSpecificationFile* AddSpecification(const QString& FileName, const QString& Caption);
    // Every *.qvx file of Dir, by its stored name (or its base name).
    void FillFromFolder(const QString& Dir);
    int Count() const;
    TQVXSpecificationFile* Specification(int Index) const;
    // The object in the Load button's Tag: the selected entry, or none (Tag
    // -1).
    TQVXSpecificationFile* LoadTag() const;
    // Load and Delete are enabled while the list holds an entry.
    void UpdateButtons();

    void lbSpecsClick();
    void btnDeleteClick();
    void reject() override;

private:
    std::vector<std::unique_ptr<TQVXSpecificationFile>> FFiles;
};

class TfrmQVXSaveSpec : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQVXSaveSpec(QWidget* Parent = nullptr);

    QLabel* lblSpecName = nullptr;
    QLineEdit* edSpecName = nullptr;
    QLabel* lblFileName = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btnFileName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QString Filter;

    void btnFileNameClick();
};

// The name stored in a specification file ("Specification="); empty when it
// has none or cannot be read.
QString SpecificationCaption(const QString& FileName);

// The name-and-file dialog with Data's texts; true and Data's names
// replaced on OK.
bool ShowSaveSpecDialog(TQVXSaveSpecDialogData& Data);

// The list over C's SpecificationDir: Load loads the chosen specification
// into C, Save saves C's settings over the chosen entry. Returns the modal
// result (mrNo Load, mrYes Save, mrCancel Close).
int ShowSpecificationList(TQVExportBaseComponent& C);

} // namespace QVX
