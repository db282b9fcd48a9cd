// The export wizard's form: ten steps on a stacked page set, presenting a
// TQVXWizardController. Every value the user changes goes to the
// controller at once; the controller decides what is shown and enabled.
#pragma once

#include <QVExport/core/QVXWizardController.h>

#include <QDialog>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace QVX {

class TQVXColorBox;
class TQVXLayoutPreview;
class TQVXOrientationPicture;
class TQVXSideStrip;

class TfrmQVXWizard : public QDialog {
    Q_OBJECT
public:
    TfrmQVXWizard(TQVXWizardController& Controller, QWidget* Parent = nullptr);
    ~TfrmQVXWizard() override;

    TQVXWizardController& W;
    TQVXWizardStyle WizardStyle = wsWindows2000;
    bool ShowCategories = false;
    TQVXCategories Categories;
    bool ConfirmCancelExit = true;
    bool ConfirmFileOverwrite = false;
    bool ConfirmExecuteStart = false;
    QString InitialDir;
    // Hooks of the component: the specifications button, the table names
    // of a database, the OpenOffice filter names.
    std::function<void()> OnSpecifications;
    std::function<QStringList()> OnTableNames;
    QStringList FilterNames;

    bool IsRun = false;
    bool IsCanceled = false;

    // Header, strip and step counter.
    QWidget* pnlDescription = nullptr;
    QLabel* lblCaption = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblStep = nullptr;
    QLabel* lblStepInfo = nullptr;
    TQVXSideStrip* pbLogo = nullptr;
    QPushButton *btnSpecs = nullptr, *btnFirst = nullptr, *btnPrev = nullptr, *btnNext = nullptr,
                *btnLast = nullptr, *btnCancel = nullptr;
    QStackedWidget* pnlSteps = nullptr;
    // Index 0 is the category page, 1 to 10 the steps.
    std::array<QWidget*, 11> pnlStep{};
    // A problem found on the page shown (an invalid name, a margin).
    QLabel* lblProblem = nullptr;

    // Step 1.
    QGroupBox* rgTableType = nullptr;
    QButtonGroup* grpTableType = nullptr;
    QScrollArea* sbCategory = nullptr;
    QButtonGroup* grpCategory = nullptr;
    // Step 2.
    QComboBox* cbCharacterSet = nullptr;
    QCheckBox *cbSelectedRecord = nullptr, *cbAddTitle = nullptr, *cbAddBlankRow = nullptr,
              *cbBlankIfZero = nullptr, *cbWithoutFieldMask = nullptr;
    // Step 3.
    QRadioButton *rbText1 = nullptr, *rbText2 = nullptr;
    QGroupBox* rgSeparator = nullptr;
    QButtonGroup* grpSeparator = nullptr;
    QLineEdit* edSymbol = nullptr;
    QLabel *lblRecSeparator = nullptr, *lblQualifier = nullptr;
    QComboBox *cbRecSeparator = nullptr, *cbQualifier = nullptr;
    // Step 4.
    QCheckBox *chkAddCreateTable = nullptr, *chkMultiRowInsert = nullptr;
    QComboBox* cbFieldNameCharset = nullptr;
    QGroupBox* gbSQL = nullptr;
    QLineEdit *edCommit = nullptr, *edAddCommit = nullptr;
    QComboBox *cbSQLQuote = nullptr, *cbSQLTerm = nullptr;
    QWidget* pnlSQLTop = nullptr;
    // Step 5.
    QGroupBox* gbFormat = nullptr;
    QComboBox* cbDateOrder = nullptr;
    QLineEdit *edDateDelimiter = nullptr, *edTimeDelimiter = nullptr, *edDecimalSymbol = nullptr,
              *edThousandSymbol = nullptr, *edCurrencyString = nullptr, *edTrue = nullptr,
              *edFalse = nullptr;
    QCheckBox *cbFourDigitYear = nullptr, *cbLeadingZerosInDate = nullptr;
    // Step 6.
    QListWidget* clbFields = nullptr;
    QToolButton *btnUp = nullptr, *btnDown = nullptr;
    QMenu* pmColumns = nullptr;
    QMenu* miInsertSysVar = nullptr;
    QGroupBox *gbTitle = nullptr, *gbData = nullptr;
    QLineEdit* edTitleCaption = nullptr;
    QComboBox *cbTitleAlignment = nullptr, *cbDataAlignment = nullptr;
    TQVXColorBox *QVColorsCBTitle = nullptr, *QVColorsCBData = nullptr;
    QLineEdit *edTitleFont = nullptr, *edDataFont = nullptr;
    QPushButton *btnTitleFont = nullptr, *btnDataFont = nullptr;
    QLabel *lblWidth = nullptr, *lblWidthFix = nullptr;
    QLineEdit* edWidth = nullptr;
    // Step 7.
    QCheckBox *chkHeader = nullptr, *chkFooter = nullptr;
    QPlainTextEdit *memoHeader = nullptr, *memoFooter = nullptr;
    // Step 8.
    QGroupBox *gbOrientation = nullptr, *gbMargin = nullptr;
    QButtonGroup* grpOrientation = nullptr;
    TQVXOrientationPicture* imgOrientation = nullptr;
    QLineEdit *edMarginLeft = nullptr, *edMarginTop = nullptr, *edMarginRight = nullptr,
              *edMarginBottom = nullptr;
    QCheckBox* chkAutofit = nullptr;
    // Step 9.
    QGroupBox* rgLayout = nullptr;
    QButtonGroup* grpLayout = nullptr;
    QRadioButton *rbColorsFonts = nullptr, *rbDataOnly = nullptr;
    QLabel* lblStyle = nullptr;
    QComboBox* cbColorStyle = nullptr;
    QGroupBox* gbPreview = nullptr;
    TQVXLayoutPreview* pbLayout = nullptr;
    // Step 10.
    QLabel* lblFileName = nullptr;
    QLineEdit* edFileName = nullptr;
    QPushButton* btnFileName = nullptr;
    QLabel* lblTableName = nullptr;
    QComboBox* cbTableNames = nullptr;
    QComboBox* cbAccessVersion = nullptr;
    QLabel* lblOOFileFilter = nullptr;
    QComboBox* cbOOFileFilter = nullptr;
    QLabel* lblKeyGenerator = nullptr;
    QLineEdit* edKeyGenerator = nullptr;
    QCheckBox* cbMerged = nullptr;
    QCheckBox* cbRowsPerFile = nullptr;
    QLineEdit* edRowsPerFile = nullptr;
    QGroupBox* rbActionAfterExport = nullptr;
    QButtonGroup* grpActionAfter = nullptr;

    // The wizard's key generator (sheet name) edited on step 10.
    QString KeyGenerator;

    // Builds the format page and fills every page from the controller.
    void PropertiesToControls();
    // Reads the pages into the controller.
    void ControlsToValues();
    void UpdateButtons();
    TTableTypeExport GetTableTypeIndex() const;

    void btnNextClick();
    void btnPrevClick();
    void btnFirstClick();
    void btnLastClick();
    void GoToStep(int Step);
    void btnLastButtonClick();
    void btnFileNameClick();
    void FormatClicked(int Format);
    // Shows a column's properties on the column page.
    void ShowColumn(int Index);
    void FillColumnList();

    void reject() override;

protected:
    void changeEvent(QEvent* e) override;

private:
    void BuildPages();
    void BuildFormatPages();
    QWidget* BuildStep2();
    QWidget* BuildStep3();
    QWidget* BuildStep4();
    QWidget* BuildStep5();
    QWidget* BuildStep6();
    QWidget* BuildStep7();
    QWidget* BuildStep8();
    QWidget* BuildStep9();
    QWidget* BuildStep10();
    void Changed();
    void ApplyRestrictions();
    void CommitEditor(int Tag);
    void PickFont(int Tag);
    void ColumnsContextMenu(const QPoint& At);
    void MoveSelectedColumn(int Delta);
    // The arrow buttons: drawn in the button text colour, enabled while the
    // selected column can move that way.
    void UpdateOrderButtons();
    void PaintOrderIcons();
    void SyncColumnOrderFromList();
    void ShowProblem(const QString& Text);
    void ResolveMnemonics();
    bool ConfirmFinish();
    QString T(int id) const { return W.Text(id); }
    bool FLoading = false;
    // Visibility from the restrictions, kept for controls whose visibility
    // the format changes as well.
    bool FKeyGeneratorAllowed = false;
};

} // namespace QVX
