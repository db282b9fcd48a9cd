// The export wizard component: shows the wizard over its data source, takes
// the user's settings back into its properties and exports through an
// export monitor.
#pragma once

#include <QVExport/core/QVXWizardController.h>
#include <QVExport/ui/QVXMonitor.h>
#include <QVExport/ui/QVXSpecDialogs.h>

#include <QIcon>
#include <QPixmap>
#include <functional>
#include <optional>
#include <vector>

namespace QVX {

class TfrmQVXWizard;
class TQVXWizardDlg;

// Results of Execute besides mrOk and mrCancel.
constexpr int mrAbort = 3;

using TQVXGetSpecificationsEvent =
    std::function<void(QObject* Sender, std::vector<TQVXSpecificationFile>& Files)>;
using TQVXCloseEvent = std::function<void(QObject* Sender, int& Action)>;
using TQVXStepChangeEvent = std::function<void(QObject* Sender, bool& Allow)>;

// The Access version last chosen in a wizard (0 "-", 1 "97", 2 "2000").
int& WizardDefaultAccessVersion();
// The OpenOffice export filters the wizard offers.
QStringList WizardOpenOfficeFilters();

class TQVXWizardDlg : public TQVExportBaseComponent {
    Q_OBJECT
    Q_PROPERTY(QVX::TQVXFieldDisplayFormat FieldDisplayFormat MEMBER FieldDisplayFormat)
    Q_PROPERTY(bool VisibleColumnsOnly MEMBER VisibleColumnsOnly)
    Q_PROPERTY(int HelpContext MEMBER HelpContext)
    Q_PROPERTY(uint Formats MEMBER Formats)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(QPixmap Picture READ GetPicture WRITE SetPicture)
    Q_PROPERTY(bool ShowPicture MEMBER ShowPicture)
    Q_PROPERTY(QIcon Icon READ GetIcon WRITE SetIcon)
    Q_PROPERTY(bool ConfirmCancelExit MEMBER ConfirmCancelExit)
    Q_PROPERTY(bool ConfirmFileOverwrite MEMBER ConfirmFileOverwrite)
    Q_PROPERTY(bool ConfirmExecuteStart MEMBER ConfirmExecuteStart)
    Q_PROPERTY(QString InitialDir MEMBER InitialDir)
    Q_PROPERTY(bool SetupSpecificationOnly MEMBER SetupSpecificationOnly)
    Q_PROPERTY(QString FilterName MEMBER FilterName)
public:
    explicit TQVXWizardDlg(QObject* AOwner = nullptr);
    ~TQVXWizardDlg() override;

    TQVXFieldDisplayFormat FieldDisplayFormat = dfFull;
    bool VisibleColumnsOnly = false;
    int HelpContext = 0;
    TExportFormatTypes Formats = GetAvailableExportFormats();
    QString Title;
    bool ShowPicture = true;
    // The side picture and the window icon of the form; empty ones keep
    // the strip and the application's icon. Specifications hold them as
    // PNG in base64 (Wizard.Picture, Wizard.Icon: the icon one image per
    // size, joined by commas).
    QPixmap Picture;
    QIcon Icon;
    QPixmap GetPicture() const { return Picture; }
    void SetPicture(const QPixmap& Value) { Picture = Value; }
    QIcon GetIcon() const { return Icon; }
    void SetIcon(const QIcon& Value) { Icon = Value; }
    TQVXCategories Categories;
    TQVXUserAccess UserAccess;
    bool ConfirmCancelExit = true;
    bool ConfirmFileOverwrite = false;
    bool ConfirmExecuteStart = false;
    QString InitialDir;
    TQVXWizardStyle WizardStyle = wsWindows2000;
    bool SetupSpecificationOnly = false;
    TQVXSQLOptions SQLOptions;
    QString FilterName = QStringLiteral("MS Word 97");

    TQVXGetSpecificationsEvent OnGetSpecifications;
    TQVXCloseEvent OnClose;
    TNotifyEvent OnShow;
    TQVXStepChangeEvent OnStepChange;
    // Called with each writer an export creates, after it got the wizard's
    // settings and before it runs.
    TQVXWriterEvent OnCreateWriter;

    // Shows the wizard and, unless told otherwise, exports: mrOk when the
    // wizard was finished, mrCancel when the user left it, mrAbort when a
    // failure ended it, or what OnClose put into its Action.
    int Execute();
    // Exports with the current properties, without a dialog.
    void ExecuteWithoutDialog();
    // Copies the open form's state into the properties.
    void ControlsToProperties();
    // The open form (during Execute).
    TfrmQVXWizard* Form() const { return FForm; }
    TQVXWizardController* Controller() const { return FController; }

    void LoadSpecificationFromStrings(const QStringList& List) override;
    void SaveSpecificationToStringList(QStringList& List, const QString& SpecName) override;
    QString GetCaptionForFormat(TTableTypeExport t) { return GetLanguageString(29 + int(t)); }

    // The specifications list over the open form.
    void btnSpecsClick();

private:
    void LoadControls();
    TfrmQVXWizard* FForm = nullptr;
    TQVXWizardController* FController = nullptr;
};

// Text forms of the picture and the icon in a specification; a text that
// holds no image gives nothing.
QString PictureToText(const QPixmap& Picture);
std::optional<QPixmap> PictureFromText(const QString& Text);
QString IconToText(const QIcon& Icon);
std::optional<QIcon> IconFromText(const QString& Text);

TQVXWizardSQLValues SQLValuesOf(const TQVXSQLOptions& o);
void StoreSQLValues(const TQVXWizardSQLValues& v, TQVXSQLOptions& o);

} // namespace QVX
