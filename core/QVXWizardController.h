// The rules of the export wizard without its widgets: which steps a format
// takes, navigation, which controls are shown and enabled, the column list,
// and loading and storing every setting between a component and the
// values the pages show. The dialog only presents this state.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QVX {

// Formats the wizard offers by default: every format but teParadox.
constexpr TExportFormatTypes WizardAllFormats =
    ((TExportFormatTypes(1) << TableTypeCount) - 1) & ~(TExportFormatTypes(1) << teParadox);

constexpr TExportFormatTypes FormatBit(TTableTypeExport t) {
    return TExportFormatTypes(1) << int(t);
}
inline bool HasFormat(TExportFormatTypes s, TTableTypeExport t) {
    return int(t) >= 0 && int(t) < TableTypeCount && ((s >> int(t)) & 1) != 0;
}

enum TQVXRestriction { erDisabled, erReadOnly, erReadWrite };
enum TQVXWizardStyle { wsWindows2000, wsWindows95 };
enum TQVXDirection { edForward, edBackward };
enum TQVXFileCategory { fceDocument, fceDatabase, fceSpreadsheet, fceWEB, fceOther };

// Which controls the end user may see and change.
class TQVXUserAccess : public TPersistent {
public:
    bool Specification = true;
    TQVXRestriction TableType = erReadWrite;
    TQVXRestriction SourceFileName = erReadWrite;
    TQVXRestriction FieldMapping = erReadWrite;
    TQVXRestriction ActionAfter = erReadWrite;
    TQVXRestriction TextType = erReadWrite;
    TQVXRestriction FieldDelimiter = erReadWrite;
    TQVXRestriction TextQualifier = erReadWrite;
    TQVXRestriction RecordSeparator = erReadWrite;
    TQVXRestriction Header = erReadWrite;
    TQVXRestriction Footer = erReadWrite;
    TQVXRestriction Layout = erReadWrite;
    TQVXRestriction ColorStyle = erReadWrite;
    TQVXRestriction AccessVersion = erDisabled;
    TQVXRestriction DataFormats = erReadWrite;
    TQVXRestriction SQLOptions = erReadWrite;
    TQVXRestriction KeyGenerator = erDisabled;
    TQVXRestriction PageOrientation = erReadWrite;
    TQVXRestriction PageMargins = erReadWrite;
    void Assign(const TPersistent& Source) override;
};

inline bool RestrictionVisible(TQVXRestriction r) {
    return r != erDisabled;
}
inline bool RestrictionEnabled(TQVXRestriction r) {
    return r == erReadWrite;
}

// The format page as groups of formats.
class TQVXCategories : public TPersistent {
public:
    TQVXCategories();
    bool ShowCategories = true;
    TColor BackColor = 0x00C56131;
    TFont TextFont;
    TExportFormatTypes DocumentFormats, DatabaseFormats, SpreadsheetFormats, WEBFormats,
        OtherFormats;
    TExportFormatTypes FormatsOf(TQVXFileCategory c) const;
    void Assign(const TPersistent& Source) override;
};

// Fixed caption of a category ("Documents", ...).
QString CategoryCaption(TQVXFileCategory c);
// The order the format page shows the categories in.
const std::vector<TQVXFileCategory>& CategoryOrder();

// Text of language string id, through the component's handler when given.
using TQVXLanguageFunc = std::function<QString(int id)>;

// The SQL settings of step 4, as plain values (the SQL writer's options
// object lives above the core).
struct TQVXWizardSQLValues {
    bool AddCreateTable = false;
    bool MultiRowInsert = false;
    int FieldNameCharCase = 0;
    QString CommitTerm = QStringLiteral("COMMIT;");
    QChar SQLQuote = QChar(u'"');
    QString SQLTerm = QStringLiteral(";");
    int BatchRecCount = 2147483647;
};

// What the pages show: one value per control.
struct TQVXWizardValues {
    TTableTypeExport Format = teText;
    // Step 2.
    int CharacterSet = csUnicode;
    bool SelectedRecord = false, AddTitle = false, AddBlankRow = false, BlankIfZero = false,
         WithoutFieldMask = false;
    // Step 3. SeparatorIndex: 0 none, 1 tab, 2 ";", 3 ",", 4 space, 5 other.
    bool Fixed = false;
    int SeparatorIndex = 1;
    QString OtherSymbol;
    QString RecordSeparatorText = QStringLiteral("CRLF");
    QString QualifierText;
    // Step 4.
    bool AddCreateTable = false, MultiRowInsert = false;
    int FieldNameCharCase = 0;
    QString CommitTerm, SQLQuote, SQLTerm, AddCommitText;
    // Step 5.
    int DateOrder = 0;
    QString DateDelimiter, TimeDelimiter;
    bool FourDigitYear = false, LeadingZerosInDate = false;
    QString DecimalSymbol, ThousandSymbol, CurrencyString, BooleanTrue, BooleanFalse;
    // Step 7.
    bool HeaderOn = false, FooterOn = false;
    QStringList Header, Footer;
    // Step 8.
    int Orientation = 0;
    QString MarginLeft, MarginTop, MarginRight, MarginBottom;
    bool AutoFit = false;
    // Step 9.
    int Layout = 0;
    bool ColorsFonts = false;
    int StyleIndex = 0;
    // Step 10.
    QString FileName, TableName;
    int AccessVersion = 0;
    QString FilterName;
    bool Merged = false;
    bool RowsPerFileOn = false;
    QString RowsPerFileText;
    int ActionAfter = 0;
};

// Controls whose state depends on the format, the restrictions or other
// controls.
enum TQVXWizardControl {
    wcTableType,
    wcSelectedRecord,
    wcAddTitle,
    wcAddBlankRow,
    wcWithoutFieldMask,
    wcTextType,
    wcSeparator,
    wcOtherSymbol,
    wcQualifier,
    wcRecordSeparator,
    wcSQL,
    wcDataFormats,
    wcColumnList,
    wcAlignment,
    wcColorsFonts,
    wcWidth,
    wcHeaderCheck,
    wcHeaderMemo,
    wcFooterCheck,
    wcFooterMemo,
    wcOrientation,
    wcMargins,
    wcAutoFit,
    wcLayout,
    wcReversedColumnar,
    wcColorChoice,
    wcColorStyle,
    wcFileName,
    wcTableName,
    wcAccessVersion,
    wcFilterName,
    wcKeyGenerator,
    wcMerged,
    wcRowsPerFile,
    wcActionAfter,
    wcSpecifications,
    wcControlCount
};

struct TQVXControlState {
    bool Visible = true;
    bool Enabled = true;
};

// The 44 colours of the colour boxes, in order.
const std::vector<TColor>& WizardColorTable();
// Index of a colour in the table, -1 when it is not there.
int WizardColorIndex(TColor c);
// Framework name of a table colour ("clBlack", "clBtnFace") or its
// hexadecimal form.
QString WizardColorName(TColor c);

// A failed check of the values before they are stored: the step to show
// and the message.
struct TQVXWizardProblem {
    int Step = 0;
    QString Message;
};

class TQVXWizardController {
public:
    static constexpr int StepCount = 10;

    TQVXWizardController();
    ~TQVXWizardController();

    TQVXWizardValues V;
    TQVXUserAccess UserAccess;
    TExportFormatTypes Formats = WizardAllFormats;
    bool SetupSpecificationOnly = false;
    bool SelectedRecordSupported = false;
    bool VisibleColumnsOnly = false;
    TQVXFieldDisplayFormat FieldDisplayFormat = dfFull;
    TQVXLanguageFunc Lang;
    // Called before every step change; Allow = false keeps the step.
    std::function<void(TQVXDirection Direction, bool& Allow)> OnStepChange;
    // Whether a file exists (the merge box); QFileInfo by default.
    std::function<bool(const QString& FileName)> FileExists;
    // Whether this machine can write a format now (the format list);
    // every format by default.
    std::function<bool(TTableTypeExport)> FormatAvailable;

    QString Text(int id) const;

    // Steps.
    int Step() const { return FStep; }
    TQVXDirection Direction() const { return FDirection; }
    void Reset() { FStep = 1; }
    // Whether format F takes step s at all.
    static bool FormatTakesStep(TTableTypeExport F, int s);
    // A step is shown when the format takes it and one of its controls is
    // enabled.
    bool StepValid(int s) const;
    // One press of Next, Back; true when the step changed.
    bool Next();
    bool Back();
    // "<<", ">>" and Alt+digit: repeated presses until there or stuck.
    bool First();
    bool Last();
    bool GoTo(int s);
    // The steps a user passes through from 1 to 10 by Next.
    std::vector<int> StepSequence() const;

    // Controls.
    TQVXControlState State(TQVXWizardControl c) const;
    bool Enabled(TQVXWizardControl c) const { return State(c).Enabled; }
    bool Visible(TQVXWizardControl c) const { return State(c).Visible; }
    bool OnLastStep() const { return FStep == StepCount; }
    QString LastButtonCaption() const;
    QString StepCaption() const;
    QString StepHeader(int s) const;
    QString StepInfo(int s) const;

    // Formats offered, in enumeration order, and whether each can be
    // chosen here.
    std::vector<TTableTypeExport> OfferedFormats() const;
    bool FormatSelectable(TTableTypeExport t) const;
    QString FormatCaption(TTableTypeExport t) const;
    // A format change: file name, merge box and format-dependent values.
    void SetFormat(TTableTypeExport F);
    QString DefExt() const;
    QString FilterExt() const;
    // Separator choice; typing into the other-symbol editor selects item 5.
    void SetSeparatorIndex(int i);
    void SetOtherSymbol(const QString& s);
    // The fixed-width button selects "Space".
    void SetFixed(bool Fixed);
    // Whether a file name may be typed (ADO connection texts may hold
    // anything).
    bool FileNameValid(const QString& Name) const;

    // File name rules.
    // The file-name editor's text after a switch to format F.
    static QString FileNameForFormat(TTableTypeExport F, const QString& Text,
                                     const QString& DefExt);
    // The name a run writes to: a relative name goes under InitialDir.
    static QString ResolveFileName(TTableTypeExport F, const QString& Name,
                                   const QString& InitialDir);

    // Columns (step 6): the list's own copies.
    int ColumnCount() const { return int(FColumns.size()); }
    TQVXColumn& Column(int i) { return *FColumns.at(size_t(i)); }
    const TQVXColumn& Column(int i) const { return *FColumns.at(size_t(i)); }
    QString ColumnCaption(int i) const;
    int SelectedColumn = -1;
    void SetColumnChecked(int i, bool Checked);
    // 0 all, 1 none, 2 invert.
    void CheckAll(int Mode);
    // Moves item From to the place of item To and selects it; To -1 (no
    // item under the drop point) changes nothing.
    void MoveColumn(int From, int To);
    // Inserts a system variable (tags 1 to 5) at the selected item or at the
    // end, checked, and selects it.
    void InsertSysVar(int Tag);
    // Commits an editor of the selected column by its tag (1 caption, 2
    // title alignment, 3 title colour index, 5 alignment, 6 colour index, 9
    // width). A colour index outside the table keeps the colour.
    void CommitColumn(int Tag, const QString& Text, int Index);
    void CommitColumnFont(int Tag, const TFont& Font);
    void LoadColumns(const TQVXColumns& Columns);
    void StoreColumns(TQVXColumns& Columns) const;

    // Preview colours of the layout page: A and B of the style shown.
    std::pair<TColor, TColor> PreviewColors() const;

    // Merge box and the confirmation before overwriting.
    bool MergeEnabled() const;
    bool NeedsOverwriteQuestion() const;

    // Loading and storing.
    void Load(const TQVExportBaseComponent& C, const TQVXWizardSQLValues& SQL,
              const QString& FilterName, int AccessVersion);
    // A value that cannot be stored (a margin that is no number): nothing
    // is stored then.
    std::optional<TQVXWizardProblem> Check() const;
    // Stores every value; the caller checks first.
    void Store(TQVExportBaseComponent& C, TQVXWizardSQLValues& SQL, QString& FilterName,
               int& AccessVersion) const;

private:
    bool Press(bool Forward);
    int FStep = 1;
    TQVXDirection FDirection = edForward;
    std::vector<std::unique_ptr<TQVXColumn>> FColumns;
};

// Margin text of the page setup and back; a text that is no number gives
// nothing.
QString MarginText(float Value);
std::optional<float> ParseMargin(const QString& Text);

} // namespace QVX
