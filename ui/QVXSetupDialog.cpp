/*
 * Asks for the format, file, separator and options of an export. SetExportParam builds a
 * TfrmExportDlg, fills in texts and values, runs it through ExecDialog and copies the fields back
 * only on acceptance. The constructor leaves the format group empty and the captions mostly blank,
 * so the form needs that filling first. Inside the form the chosen format leads: rgTableTypeClick
 * enables what fits it, adapts the file extension and then calls rgSeparatorClick for the controls
 * that depend on the separator group.
 */
#include <QVExport/ui/QVXSetupDialog.h>

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace QVX {

// The position in this list is the numeric value of TCharacterSet: SetExportParam casts between
// the two and clamps to 0..4, so order and count must stay in step.
QStringList CharacterSetNames() {
    return {QStringLiteral("ANSI (Windows)"), QStringLiteral("ASCII (MS DOS)"),
            QStringLiteral("EBCDIC (IBM mainframe)"), QStringLiteral("UTF-8"),
            QStringLiteral("Unicode")};
}

namespace {

// The name with its extension replaced by Ext (removed for an empty one).
QString WithExtension(const QString& Name, const QString& Ext) {
    // Searches from the end and stops at a path separator, so a dot in a folder name is not taken:
    // "/data.v2/report" with ".txt" gives "/data.v2/report.txt", and "report.csv" gives
    // "report.txt". Ext has to bring its own dot.
    int dot = -1;
    for (int i = int(Name.size()) - 1; i >= 0; --i) {
        const QChar c = Name[i];
        if (c == u'.') {
            dot = i;
            break;
        }
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    return (dot < 0 ? Name : Name.left(dot)) + Ext;
}

// The index is the id of the separator's radio button; id 4 stands for the free symbol and has no
// entry here.
const QString kSeparators[4] = {QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral(","),
                                QStringLiteral(" ")};

} // namespace

TfrmExportDlg::TfrmExportDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmExportDlg"));
    setWindowTitle(QStringLiteral("Setup of the data export"));
    setModal(true);

    auto* root = new QVBoxLayout(this);
    // Ties the window to the size its layout needs, so it fits the format buttons and captions
    // added later.
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = new QHBoxLayout;
    root->addLayout(top);

    rgTableType = new QGroupBox(this);
    rgTableType->setObjectName(QStringLiteral("rgTableType"));
    // The layout installs itself on the group box; AddTableType fetches it from there.
    new QGridLayout(rgTableType);
    TableTypes = new QButtonGroup(this);
    top->addWidget(rgTableType, 1);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    rgSeparator = new QGroupBox(this);
    rgSeparator->setObjectName(QStringLiteral("rgSeparator"));
    Separators = new QButtonGroup(this);
    auto* sepLayout = new QGridLayout(rgSeparator);
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(rgSeparator);
        r->setObjectName(QStringLiteral("rbSeparator%1").arg(i));
        Separators->addButton(r, i);
        sepLayout->addWidget(r, i, 0);
    }
    edSymbol = new QLineEdit(rgSeparator);
    edSymbol->setObjectName(QStringLiteral("edSymbol"));
    edSymbol->setMaximumWidth(60);
    sepLayout->addWidget(edSymbol, 4, 1);
    // Stays off until rgTableTypeClick has seen a format that uses separators.
    rgSeparator->setEnabled(false);
    right->addWidget(rgSeparator);

    // Takes the member pointer by reference to fill it in; the order of the calls is the order on
    // the form.
    auto check = [&](QCheckBox*& box, const char* name) {
        box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        right->addWidget(box);
    };
    check(cbAddTitle, "cbAddTitle");
    check(cbFixed, "cbFixed");
    check(cbSelectedRecord, "cbSelectedRecord");
    check(cbBlankIfZero, "cbBlankIfZero");
    lblCharacterSet = new QLabel(this);
    lblCharacterSet->setObjectName(QStringLiteral("lblCharacterSet"));
    cbCharacterSet = new QComboBox(this);
    cbCharacterSet->setObjectName(QStringLiteral("cbCharacterSet"));
    cbCharacterSet->addItems(CharacterSetNames());
    lblCharacterSet->setBuddy(cbCharacterSet);
    right->addWidget(lblCharacterSet);
    right->addWidget(cbCharacterSet);
    right->addStretch(1);

    lblFileName = new QLabel(this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    root->addWidget(lblFileName);
    auto* fileRow = new QHBoxLayout;
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setMinimumWidth(360);
    lblFileName->setBuddy(edFileName);
    btnOpenDlg = new QPushButton(QStringLiteral("..."), this);
    btnOpenDlg->setObjectName(QStringLiteral("btnOpenDlg"));
    btnOpenDlg->setFixedWidth(28);
    // Without this the button could become the default while it has the focus, and Enter would
    // open the file dialog instead of pressing OK.
    btnOpenDlg->setAutoDefault(false);
    fileRow->addWidget(edFileName, 1);
    fileRow->addWidget(btnOpenDlg);
    root->addLayout(fileRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    // idClicked comes from clicks, not from setChecked(), so code that checks a button has to call
    // the handler itself, as SetExportParam does.
    connect(TableTypes, &QButtonGroup::idClicked, this, [this] { rgTableTypeClick(); });
    connect(Separators, &QButtonGroup::idClicked, this, [this] { rgSeparatorClick(); });
    connect(edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
    connect(btnOpenDlg, &QPushButton::clicked, this, [this] { btnOpenDlgClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The button's id in the group is the enum value, which lets SelectedTableType cast the checked id
// straight back.
QRadioButton* TfrmExportDlg::AddTableType(TTableTypeExport t, const QString& Caption) {
    auto* r = new QRadioButton(Caption, rgTableType);
    r->setObjectName(QStringLiteral("rbTableType_") + TableTypeName(t).mid(2));
    r->setProperty("Tag", int(t));
    const int n = int(TableTypes->buttons().size());
    TableTypes->addButton(r, int(t));
    // Two columns, filled top to bottom.
    auto* grid = static_cast<QGridLayout*>(rgTableType->layout());
    const int rows = 13;
    // Here n is the count before this button: the fifteenth has n = 14 and goes to row 14 % 13 = 1
    // in column 14 / 13 = 1.
    grid->addWidget(r, n % rows, n / rows);
    return r;
}

// Null when the format was not offered.
QRadioButton* TfrmExportDlg::TableTypeItem(TTableTypeExport t) const {
    return qobject_cast<QRadioButton*>(TableTypes->button(int(t)));
}

TTableTypeExport TfrmExportDlg::SelectedTableType() const {
    const int id = TableTypes->checkedId();
    // The group reports -1 while nothing is checked.
    return id < 0 ? teText : TTableTypeExport(id);
}

int TfrmExportDlg::SeparatorIndex() const {
    return Separators->checkedId();
}

void TfrmExportDlg::rgTableTypeClick() {
    const TTableTypeExport t = SelectedTableType();
    edFileName->setEnabled(t != teClipboard);
    btnOpenDlg->setEnabled(t != teClipboard);
    rgSeparator->setEnabled(t == teText || t == teClipboard);
    // These tests rely on the order of the enum: whatever is declared after teDBase gets titles
    // and a character set.
    cbAddTitle->setEnabled(int(t) > int(teDBase));
    cbCharacterSet->setEnabled(int(t) > int(teDBase));
    lblCharacterSet->setEnabled(int(t) > int(teDBase));
    // Must follow the change of rgSeparator above, whose enabled state it reads.
    rgSeparatorClick();
    // An empty name stays empty; otherwise it would turn into a bare extension and enable OK.
    if (!edFileName->text().isEmpty())
        edFileName->setText(
            WithExtension(edFileName->text(), TQVExportBaseComponent::GetDefExt(t)));
}

void TfrmExportDlg::rgSeparatorClick() {
    const bool sep = rgSeparator->isEnabled();
    cbFixed->setEnabled(sep && SelectedTableType() == teText);
    // The symbol field is usable only with the fifth button, id 4.
    edSymbol->setEnabled(sep && SeparatorIndex() == 4);
}

void TfrmExportDlg::edFileNameChange() {
    btnOk->setEnabled(!edFileName->text().isEmpty());
}

void TfrmExportDlg::btnOpenDlgClick() {
    const TTableTypeExport t = SelectedTableType();
    const QString ext = TQVExportBaseComponent::GetDefExt(t);
    QRadioButton* item = TableTypeItem(t);
    // Builds a "description|patterns" pair, the form QtFileFilter takes apart; an extension of
    // .TXT gives a pattern of *.txt.
    const QString filter = (item ? item->text() : QString()) + QStringLiteral("|*") + ext.toLower();
    QString name = edFileName->text();
    if (QVXOpenSaveFileDialog(this, filter, false, name, TitleSaveDlg, QString()))
        edFileName->setText(name);
}

void TfrmExportDlg::btnOkClick() {
    // This format asks for a table name and skips the overwrite question. Cancelling the input
    // returns to the form with strAccessTable unchanged.
    if (SelectedTableType() == teAccess) {
        QString table = strAccessTable;
        if (!QVXInputQuery(strTName, DefaultLanguageString(82), table)) return;
        strAccessTable = table;
        accept();
        return;
    }
    const QString name = edFileName->text();
    if (QFileInfo::exists(name)) {
        QString prompt = strFPrompt;
        prompt.replace(QStringLiteral("%s"), name);
        // Closing the box counts as No, and the form stays open for another name.
        if (DialogMessageBox(prompt, windowTitle(), mtWarning, mbYes | mbNo) != mrYes) return;
    }
    accept();
}

bool SetExportParam(TQVXCustomBaseComponent* Sender, TQVXExportParams& P,
                    TExportFormatTypes Formats) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // Texts come from the language of Sender, or from the default language when it is null.
    auto lang = [&](int id) {
        return Sender ? Sender->GetLanguageString(id) : DefaultLanguageString(id);
    };
    TfrmExportDlg f(QApplication::activeWindow());
    f.strFPrompt = lang(7);
    // The question for the table name reads the table-name text.
    f.strTName = lang(82);
    f.setWindowTitle(lang(10));
    f.TitleSaveDlg = lang(80);
    f.rgTableType->setTitle(lang(28));
    // The caption ids run parallel to the enum: format t has text 29 + t, so value 3 reads text
    // 32. A new enum value needs its text at the matching place.
    for (int t = 0; t < TableTypeCount; ++t)
        if (InFormats(Formats, TTableTypeExport(t)))
            f.AddTableType(TTableTypeExport(t), lang(29 + t));
    const auto items = f.TableTypes->buttons();
    if (items.isEmpty()) return false;
    // The first offered format is the fallback; the format in P replaces it only if it is among
    // those offered. The group is exclusive, so the second check clears the first.
    items.first()->setChecked(true);
    if (QRadioButton* r = f.TableTypeItem(P.TableType)) r->setChecked(true);

    f.rgSeparator->setTitle(lang(70));
    for (int i = 0; i < 5; ++i) f.Separators->button(i)->setText(lang(71 + i));
    f.cbAddTitle->setText(lang(63));
    f.cbFixed->setText(lang(76));
    f.cbSelectedRecord->setText(lang(62));
    f.cbBlankIfZero->setText(lang(65));
    f.lblCharacterSet->setText(lang(61));
    f.lblFileName->setText(lang(79));
    f.btnOk->setText(lang(11));
    f.btnCancel->setText(lang(12));
    f.cbCharacterSet->setCurrentIndex(std::clamp(int(P.CharacterSet), 0, 4));
    if (!P.FileName.isEmpty()) f.edFileName->setText(P.FileName);
    f.strAccessTable = P.TableName;

    // A separator found in the table selects its button, ";" giving 1. Others, such as "|", stay
    // at 4 and go into the symbol field.
    int sep = 4;
    for (int i = 0; i < 4; ++i)
        if (P.Separator == kSeparators[i]) sep = i;
    f.Separators->button(sep)->setChecked(true);
    if (sep == 4 && !P.Separator.isEmpty()) f.edSymbol->setText(P.Separator);
    f.cbAddTitle->setChecked(P.AddTitle);
    f.cbFixed->setChecked(P.Fixed);
    // Brings the enabled states in line with the values set above, so it has to come after the
    // format and separator are checked. It also gives a file name passed in P the extension of the
    // selected format.
    f.rgTableTypeClick();
    f.rgSeparatorClick();
    // SelectedRecord has three values: 0 and 1 are the states of the box, and 2 disables it. The
    // disabled box is skipped when reading back, so 2 survives.
    f.cbSelectedRecord->setChecked(P.SelectedRecord == 1);
    // A grid whose selection cannot be exported keeps its mode.
    f.cbSelectedRecord->setEnabled(P.SelectedRecord != 2);
    f.cbBlankIfZero->setChecked(P.BlankIfZero);

    // P has not been written up to this point, so cancelling leaves it as it came.
    if (ExecDialog(f) != QDialog::Accepted) return false;
    P.FileName = f.edFileName->text();
    P.TableName = f.strAccessTable;
    P.TableType = f.SelectedTableType();
    P.CharacterSet = TCharacterSet(std::clamp(f.cbCharacterSet->currentIndex(), 0, 4));
    const int s = f.SeparatorIndex();
    // An empty symbol field falls back to a space, so the separator returned is never empty.
    if (s >= 0 && s < 4)
        P.Separator = kSeparators[s];
    else
        P.Separator = f.edSymbol->text().isEmpty() ? QStringLiteral(" ") : f.edSymbol->text();
    P.AddTitle = f.cbAddTitle->isChecked();
    P.Fixed = f.cbFixed->isChecked();
    P.BlankIfZero = f.cbBlankIfZero->isChecked();
    if (f.cbSelectedRecord->isEnabled()) P.SelectedRecord = f.cbSelectedRecord->isChecked() ? 1 : 0;
    return true;
}

bool SetExportParam(QObject* Sender, QString& FileName, QString& TableName,
                    TTableTypeExport& TableType, TCharacterSet& CharacterSet, QString& Separator,
                    bool& AddTitle, bool& Fixed, bool& BlankIfZero, int& SelectedRecord,
                    TExportFormatTypes Formats) {
    // Filled by position, so the order here must match the order of the fields in
    // TQVXExportParams.
    TQVXExportParams p{FileName, TableName, TableType,   CharacterSet,  Separator,
                       AddTitle, Fixed,     BlankIfZero, SelectedRecord};
    // A Sender of another class casts to null and gets the default language. On false the caller's
    // variables keep their values, as the edits went into p.
    if (!SetExportParam(qobject_cast<TQVXCustomBaseComponent*>(Sender), p, Formats)) return false;
    FileName = p.FileName;
    TableName = p.TableName;
    TableType = p.TableType;
    CharacterSet = p.CharacterSet;
    Separator = p.Separator;
    AddTitle = p.AddTitle;
    Fixed = p.Fixed;
    BlankIfZero = p.BlankIfZero;
    SelectedRecord = p.SelectedRecord;
    return true;
}

} // namespace QVX
