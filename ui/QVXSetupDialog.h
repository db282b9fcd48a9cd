// The small setup dialog of the export monitor: format, file, character
// set, delimiter and a few text options.
#pragma once

#include <QVExport/ui/QVXMonitor.h>

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace QVX {

class TfrmExportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportDlg(QWidget* Parent = nullptr);

    QGroupBox* rgTableType = nullptr;
    QButtonGroup* TableTypes = nullptr; // ids: format ordinals
    QGroupBox* rgSeparator = nullptr;
    QButtonGroup* Separators = nullptr; // ids 0..4
    QLineEdit* edSymbol = nullptr;
    QCheckBox* cbAddTitle = nullptr;
    QCheckBox* cbFixed = nullptr;
    QCheckBox* cbSelectedRecord = nullptr;
    QCheckBox* cbBlankIfZero = nullptr;
    QLabel* lblCharacterSet = nullptr;
    QComboBox* cbCharacterSet = nullptr;
    QLabel* lblFileName = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btnOpenDlg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    QString TitleSaveDlg;
    QString strFPrompt;
    QString strTName;
    QString strAccessTable;

    // One radio item per format, in the order added.
    QRadioButton* AddTableType(TTableTypeExport t, const QString& Caption);
    QRadioButton* TableTypeItem(TTableTypeExport t) const;
    // The tag of the selected item; teText when none is.
    TTableTypeExport SelectedTableType() const;
    int SeparatorIndex() const;

    // The handlers of the controls.
    void rgTableTypeClick();
    void rgSeparatorClick();
    void edFileNameChange();
    void btnOpenDlgClick();
    void btnOkClick();
};

// Shows the setup dialog for Sender; true when the user pressed OK, and only
// then are the parameters changed. False at once when Formats is empty.
bool SetExportParam(TQVXCustomBaseComponent* Sender, TQVXExportParams& Params,
                    TExportFormatTypes Formats);
bool SetExportParam(QObject* Sender, QString& FileName, QString& TableName,
                    TTableTypeExport& TableType, TCharacterSet& CharacterSet, QString& Separator,
                    bool& AddTitle, bool& Fixed, bool& BlankIfZero, int& SelectedRecord,
                    TExportFormatTypes Formats);

// The names of the character sets in their order.
QStringList CharacterSetNames();

} // namespace QVX
