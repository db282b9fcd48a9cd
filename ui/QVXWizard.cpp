/*
 * Runs the export wizard as a component: Execute shows the form, takes over the user's choices and
 * passes them to a TQVExportMonitor that does the export. LoadControls moves settings from the
 * component through the controller to the form, and ControlsToProperties moves them back; both
 * need FForm and FController, which Execute sets while its form is alive. The same settings can be
 * read from and written to specification text, with picture and icon as base64 PNG. btnSpecsClick
 * does this from within the open wizard.
 */
#include <QVExport/ui/QVXWizard.h>

#include <QVExport/core/QVXSpecification.h>
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/targets/QVX2OLE.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizardForm.h>
#include <QVExport/ui/QVXWizardPages.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>

namespace QVX {

// One value for the whole process, handed out by reference: LoadControls reads it and
// ControlsToProperties passes it to the controller's Store, so all wizards share it.
int& WizardDefaultAccessVersion() {
    static int version = 2;
    return version;
}

// Names of OpenOffice export filters. They are identifiers that count by their exact spelling, not
// captions to be translated.
QStringList WizardOpenOfficeFilters() {
    return {QStringLiteral("MS Word 97"),
            QStringLiteral("MS Word 2007 XML"),
            QStringLiteral("writer8"),
            QStringLiteral("Rich Text Format"),
            QStringLiteral("writer_pdf_Export"),
            QStringLiteral("HTML (StarWriter)"),
            QStringLiteral("Text (encoded)"),
            QStringLiteral("MS Excel 97"),
            QStringLiteral("calc8"),
            QStringLiteral("Calc MS Excel 2007 XML")};
}

namespace {

// Base64 is plain ASCII without line breaks here, so the image fits in one key=value line. A
// failed save gives an empty text.
QString PngText(const QPixmap& Pixmap) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!Pixmap.save(&buffer, "PNG")) return {};
    return QString::fromLatin1(png.toBase64());
}

// A pixmap needs the window system: without a GUI application a text
// gives nothing.
std::optional<QPixmap> PngPixmap(const QString& Text) {
    // Decoding is strict: a stray character fails the whole text instead of giving damaged bytes.
    // Blanks at the ends would count as such, so they are trimmed first.
    const auto bytes = QByteArray::fromBase64Encoding(Text.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty()) return std::nullopt;
    QImage image;
    if (!image.loadFromData(bytes.decoded, "PNG") || image.isNull()) return std::nullopt;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    return QPixmap::fromImage(image);
}

} // namespace

QString PictureToText(const QPixmap& Picture) {
    return Picture.isNull() ? QString() : PngText(Picture);
}

// An empty text is a valid, null picture, while nullopt means that no image could be made from the
// text. LoadSpecificationFromStrings clears the picture in the first case and keeps the current
// one in the second.
std::optional<QPixmap> PictureFromText(const QString& Text) {
    if (Text.trimmed().isEmpty()) return QPixmap();
    return PngPixmap(Text);
}

// One PNG per size, joined by commas. Base64 never contains a comma, so IconFromText can split the
// parts again.
QString IconToText(const QIcon& Icon) {
    if (Icon.isNull()) return {};
    QList<QSize> sizes = Icon.availableSizes();
    // An icon that reports no sizes is rendered at 16 and 32 pixels instead.
    if (sizes.isEmpty()) sizes = {QSize(16, 16), QSize(32, 32)};
    QStringList parts;
    for (const QSize& size : sizes) {
        // The ratio of 1.0 keeps the pixmap at the size asked for, whatever the scaling of the
        // screen.
        const QPixmap pm = Icon.pixmap(size, 1.0);
        if (!pm.isNull()) parts << PngText(pm);
    }
    // An empty part would make IconFromText reject the whole icon, so sizes that could not be
    // encoded are dropped.
    parts.removeAll(QString());
    return parts.join(u',');
}

// All or nothing: one part that cannot be decoded rejects the icon, so a half-read one never
// replaces the current icon.
std::optional<QIcon> IconFromText(const QString& Text) {
    if (Text.trimmed().isEmpty()) return QIcon();
    QIcon icon;
    for (const QString& part : Text.split(u',')) {
        const auto pm = PngPixmap(part);
        if (!pm) return std::nullopt;
        icon.addPixmap(*pm);
    }
    return icon;
}

// StoreSQLValues is the inverse of this copy; a field added to one has to be added to the other,
// or the wizard loses it on the way.
TQVXWizardSQLValues SQLValuesOf(const TQVXSQLOptions& o) {
    TQVXWizardSQLValues v;
    v.AddCreateTable = o.AddCreateTable;
    v.MultiRowInsert = o.MultiRowInsert;
    v.FieldNameCharCase = int(o.FieldNameCharCase);
    v.CommitTerm = o.CommitTerm;
    v.SQLQuote = o.SQLQuote;
    v.SQLTerm = o.SQLTerm;
    v.BatchRecCount = o.BatchRecCount;
    return v;
}

void StoreSQLValues(const TQVXWizardSQLValues& v, TQVXSQLOptions& o) {
    o.AddCreateTable = v.AddCreateTable;
    o.MultiRowInsert = v.MultiRowInsert;
    // Clamped before the cast to keep the enum in range: -1 becomes 0, and a number above ecProper
    // becomes ecProper.
    o.FieldNameCharCase = TFieldCharCase(qBound(0, v.FieldNameCharCase, int(ecProper)));
    o.CommitTerm = v.CommitTerm;
    o.SQLQuote = v.SQLQuote;
    o.SQLTerm = v.SQLTerm;
    o.BatchRecCount = v.BatchRecCount;
}

TQVXWizardDlg::TQVXWizardDlg(QObject* AOwner) : TQVExportBaseComponent(AOwner) {
    SetTableType(teText);
}

TQVXWizardDlg::~TQVXWizardDlg() = default;

void TQVXWizardDlg::LoadControls() {
    if (!FController || !FForm) return;
    // The controller takes the component's values before the form fills its controls.
    // ControlsToProperties runs the other way round, form first.
    FController->Load(*this, SQLValuesOf(SQLOptions), FilterName, WizardDefaultAccessVersion());
    FForm->KeyGenerator = KeyGenerator;
    FForm->PropertiesToControls();
}

void TQVXWizardDlg::ControlsToProperties() {
    if (!FController || !FForm) return;
    FForm->ControlsToValues();
    // Starts from the current options, so a value that Store does not set keeps its content.
    TQVXWizardSQLValues sql = SQLValuesOf(SQLOptions);
    FController->Store(*this, sql, FilterName, WizardDefaultAccessVersion());
    StoreSQLValues(sql, SQLOptions);
    KeyGenerator = FForm->KeyGenerator;
}

// Gives mrOk, mrCancel, or mrAbort when an exception is raised anywhere from building the form to
// the end of the export; such an exception does not reach the caller.
int TQVXWizardDlg::Execute() {
    if (OnBeforeExecute) OnBeforeExecute(this);
    int result = mrOk;
    CreateSourceDataEngine();
    // Releases the engine however the function is left. The guard stands at function level, so the
    // engine is still there for the export and for OnAfterExecute.
    struct TEngineGuard {
        TQVXWizardDlg* C;
        ~TEngineGuard() { C->DestroySourceDataEngine(); }
    } engineGuard{this};

    bool filled = false;
    // Columns set up beforehand are left alone; filled notes that these came from the engine and
    // may be cleared below.
    if (Columns.Count() == 0 && SourceDataEngine()) {
        SourceDataEngine()->FillColumns(&Columns, &Bands, RightToLeft);
        filled = true;
    }
    try {
        // Declared before form, which works on it, so it is destroyed after form.
        TQVXWizardController w;
        w.Formats = Formats;
        w.UserAccess.Assign(UserAccess);
        w.SetupSpecificationOnly = SetupSpecificationOnly;
        w.VisibleColumnsOnly = VisibleColumnsOnly;
        w.FieldDisplayFormat = FieldDisplayFormat;
        w.SelectedRecordSupported =
            SourceDataEngine() && SourceDataEngine()->SelectedRecordIsSupported();
        w.Lang = [this](int id) { return GetLanguageString(id); };
        w.FormatAvailable = [](TTableTypeExport t) { return CanWriteFormat(t); };

        TfrmQVXWizard form(w, QApplication::activeWindow());
        FForm = &form;
        FController = &w;
        // Declared after form, so it runs before form is destroyed and neither pointer is left
        // dangling, on an exception too.
        struct TFormGuard {
            TQVXWizardDlg* C;
            ~TFormGuard() {
                C->FForm = nullptr;
                C->FController = nullptr;
            }
        } formGuard{this};
        w.OnStepChange = [this, &form](TQVXDirection, bool& Allow) {
            if (OnStepChange) OnStepChange(&form, Allow);
        };
        form.WizardStyle = WizardStyle;
        form.ShowCategories = Categories.ShowCategories;
        form.Categories.Assign(Categories);
        form.ConfirmCancelExit = ConfirmCancelExit;
        form.ConfirmFileOverwrite = ConfirmFileOverwrite;
        form.ConfirmExecuteStart = ConfirmExecuteStart;
        form.InitialDir = InitialDir;
        form.FilterNames = WizardOpenOfficeFilters();
        form.OnSpecifications = [this] { btnSpecsClick(); };
        // Access and ADO sources are asked for their tables; other formats give an empty list.
        form.OnTableNames = [&form] {
            QStringList names;
            const QString source = form.edFileName->text().trimmed();
            if (form.W.V.Format == teAccess)
                GetAccessTableNames(names, source);
            else if (form.W.V.Format == teADO)
                GetADOTableNames(names, source, false);
            return names;
        };
        const QString caption = Title.isEmpty() ? GetLanguageString(17) : Title;
        form.setWindowTitle(caption);
        form.pbLogo->Caption = caption;
        if (ShowPicture && !Picture.isNull()) form.pbLogo->SetPicture(Picture);
        form.pbLogo->setVisible(ShowPicture);
        // Without the strip the pages take its place and the form narrows by
        // its width, as far as the pages allow.
        if (!ShowPicture)
            form.resize(
                std::max(form.minimumSizeHint().width(), form.width() - form.pbLogo->width()),
                form.height());
        if (!Icon.isNull()) form.setWindowIcon(Icon);
        const bool band = WizardStyle == wsWindows2000;
        form.pnlDescription->setVisible(band);
        form.lblStep->setVisible(!band);
        form.lblStepInfo->setVisible(!band);
        // Needs FForm and FController from above. It comes before the minimum size and OnShow, so
        // both meet filled controls.
        LoadControls();
        form.setMinimumSize(form.minimumSizeHint());
        if (OnShow) OnShow(&form);
        const int r = ExecDialog(form);
        // Either sign of a cancel is enough; the controls are then not copied back into the
        // properties.
        if (form.IsCanceled || r != QDialog::Accepted) {
            result = mrCancel;
        } else {
            ControlsToProperties();
            // From here on LoadControls and ControlsToProperties do nothing, so what OnClose or
            // the export changes in the component is not overwritten from the form.
            FForm = nullptr;
            if (OnClose) OnClose(this, result);
            // Checked after OnClose has been handed result; a setup-only run ends here with mrOk
            // and without an export.
            if (result == mrOk && !SetupSpecificationOnly) ExecuteWithoutDialog();
        }
    } catch (...) {
        result = mrAbort;
    }
    // Columns filled for the wizard go again, unless the user's choices in
    // them are what a setup-only run leaves behind.
    if (filled && !(SetupSpecificationOnly && result == mrOk)) {
        Columns.Clear();
        Bands.Clear();
    }
    // The form is already destroyed at this point, so the message does not appear on top of a
    // wizard that has failed.
    if (result == mrAbort && Has(soShowMessage))
        DialogMessageBox(GetLanguageString(3), GetLanguageString(17), mtError, mbOK);
    if (OnAfterExecute) OnAfterExecute(this);
    return result;
}

void TQVXWizardDlg::ExecuteWithoutDialog() {
    // The resolved name is stored in the component as well, and this has to happen before the name
    // is copied to the monitor below.
    SetFileName(TQVXWizardController::ResolveFileName(TableType(), FileName(), InitialDir));
    TQVExportMonitor monitor;
    monitor.Formats = Formats;
    monitor.SetTableType(TableType());
    // Every setting the writer takes from the wizard, the byte-order mark
    // and the default font included.
    AssignWriterSettings(*this, monitor);
    monitor.SetFileName(FileName());
    monitor.SetSQLOptions(SQLOptions);
    monitor.FilterName = FilterName;
    monitor.KeyGenerator = KeyGenerator;
    monitor.OnCreateWriter = OnCreateWriter;
    // Declared after monitor, so it runs while monitor still exists; the statistic comes back even
    // if the export throws.
    struct TTakeBack {
        TQVXWizardDlg* W;
        TQVExportMonitor* M;
        ~TTakeBack() { W->Statistic.Assign(M->Statistic); }
    } back{this, &monitor};
    monitor.Execute(false);
}

void TQVXWizardDlg::LoadSpecificationFromStrings(const QStringList& List) {
    // These six options stay as the program set them: the base class loads the specification's
    // options, and the earlier state of the six is then put back.
    constexpr TQVOption kept[] = {soWaitCursor,  soDisableControls,       soUseFieldNameAsCaption,
                                  soExportBands, soExportInvisibleFields, soAutoCloseStatistic};
    const TQVOptions before = Options;
    TQVExportBaseComponent::LoadSpecificationFromStrings(List);
    for (TQVOption o : kept) Options.setFlag(o, before.testFlag(o));
    // The picture and the icon; a missing key or a value that holds no
    // image keeps the current one.
    const TQVXSpecificationReader r(List);
    if (r.Contains(QStringLiteral("Wizard.Picture")))
        if (auto pm = PictureFromText(r.RawValue(QStringLiteral("Wizard.Picture"))))
            Picture = std::move(*pm);
    if (r.Contains(QStringLiteral("Wizard.Icon")))
        if (auto icon = IconFromText(r.RawValue(QStringLiteral("Wizard.Icon"))))
            Icon = std::move(*icon);
    // The last one: the section of the wizard's own settings is named after
    // its format, which is [SQL] too for teSQL.
    const qsizetype at = List.lastIndexOf(QStringLiteral("[SQL]"));
    // A list without that heading leaves SQLOptions unchanged.
    if (at < 0) return;
    // The section ends before the next line that starts with '[' or at the end of the list.
    QStringList section;
    for (qsizetype i = at + 1; i < List.size() && !List[i].startsWith(u'['); ++i)
        section.append(List[i]);
    SQLOptions.LoadFromStrings(section);
}

namespace {

// Gives the key in lower case for comparing, or an empty text for headings, comments and lines
// without a key: "FileName = a.txt" gives "filename", while "=x" gives nothing.
QString SpecKey(const QString& Line) {
    if (Line.startsWith(u'[') || Line.startsWith(u';')) return {};
    const qsizetype eq = Line.indexOf(u'=');
    return eq > 0 ? Line.left(eq).trimmed().toLower() : QString();
}

} // namespace

void TQVXWizardDlg::SaveSpecificationToStringList(QStringList& List, const QString& SpecName) {
    TQVExportBaseComponent::SaveSpecificationToStringList(List, SpecName);
    List.append(QString());
    List.append(QStringLiteral("[Wizard]"));
    List.append(QStringLiteral("Wizard.Picture=") + PictureToText(Picture));
    List.append(QStringLiteral("Wizard.Icon=") + IconToText(Icon));
    // The format's own settings of the writer an export would run, so that
    // the file drives that writer alone (the command line) to the same
    // output. They come before the SQL block: a reader takes a key's first
    // value.
    std::unique_ptr<TQVExportBaseComponent> writer(CreateExportComponent(TableType()));
    // A format without a component of its own gets no [Writer] section.
    if (writer) {
        TQVExportMonitor monitor;
        monitor.SetTableType(TableType());
        AssignWriterSettings(*this, monitor);
        monitor.SetSQLOptions(SQLOptions);
        monitor.FilterName = FilterName;
        monitor.KeyGenerator = KeyGenerator;
        // The settings take the way of a real export, from the wizard to a monitor and from there
        // to the writer.
        AssignWriterSettings(monitor, *writer);
        if (auto* sql = dynamic_cast<TQVExportToSQL*>(writer.get()))
            sql->SQLOptions.Assign(SQLOptions);
        // setProperty with an undeclared name would add a dynamic property, so the meta-object is
        // asked first.
        if (writer->metaObject()->indexOfProperty("FilterName") >= 0)
            writer->setProperty("FilterName", FilterName);
        if (OnCreateWriter) OnCreateWriter(monitor, *writer);
        QStringList own;
        writer->SaveSpecificationToStringList(own, SpecName);
        // Starts with the keys already in List and grows with each line taken over. If List has
        // "FileName=a", the writer's "filename=b" is dropped.
        QSet<QString> keys;
        for (const QString& line : List)
            if (const QString k = SpecKey(line); !k.isEmpty()) keys.insert(k);
        QStringList extra;
        for (const QString& line : own) {
            const QString k = SpecKey(line);
            // The writer's own headings and comments have an empty key and fall out here, so its
            // settings end up under the single heading [Writer].
            if (k.isEmpty() || keys.contains(k)) continue;
            keys.insert(k);
            extra.append(line);
        }
        if (!extra.isEmpty()) {
            List.append(QString());
            List.append(QStringLiteral("[Writer]"));
            List.append(extra);
        }
    }
    List.append(QString());
    // Stays at the end, as loading searches for the last [SQL] heading.
    SQLOptions.SaveToStrings(List);
}

// Runs from the form's OnSpecifications while Execute shows the wizard, so FForm is set. The
// entries come from OnGetSpecifications when assigned, otherwise from SpecificationDir, or from
// the application's folder when that is empty.
void TQVXWizardDlg::btnSpecsClick() {
    TfrmQVXSpecs f(FForm);
    f.setWindowTitle(QStringLiteral("Specifications..."));
    if (OnGetSpecifications) {
        std::vector<TQVXSpecificationFile> files;
        OnGetSpecifications(FForm, files);
        // AddSpecification makes its own copy of each entry, so files may go at the end of this
        // block.
        for (const auto& s : files) f.AddSpecification(s.FileName, s.Caption);
    } else {
        f.FillFromFolder(SpecificationDir().isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : SpecificationDir());
    }
    f.UpdateButtons();
    if (f.Count() > 0) {
        f.lbSpecs->setCurrentRow(0);
        f.lbSpecsClick();
    }
    const int r = ExecDialog(f);
    if (r == mrNo) {
        if (TQVXSpecificationFile* spec = f.LoadTag()) {
            LoadSpecification(spec->FileName);
            // The load changes the component alone. Without the refresh the controls would keep
            // the old values, and finishing the wizard would write them back over the loaded ones.
            LoadControls();
        }
    } else if (r == mrYes) {
        const int row = f.lbSpecs->currentRow();
        TQVXSpecificationFile* spec = row >= 0 ? f.Specification(row) : nullptr;
        // What stands in the controls goes into the properties first, so the saved specification
        // has the wizard's current state. Without an entry, empty names are passed on.
        ControlsToProperties();
        SaveSpecification(spec ? spec->Caption : QString(), spec ? spec->FileName : QString(),
                          true);
    }
}

} // namespace QVX
