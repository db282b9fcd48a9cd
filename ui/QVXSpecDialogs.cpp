/*
 * Lets the user load, overwrite or delete a stored export specification, and name one that is to
 * be saved. The list dialog owns its entries in FFiles and puts a raw pointer to each on its list
 * item, while the selected row travels as the Load button's Tag. A button ends the dialog with a
 * modal result (mrNo to load, mrYes to save), and the caller then asks LoadTag or Specification
 * for the entry, so the dialog object has to live until that is done. ShowSpecificationList and
 * ShowSaveSpecDialog wrap this sequence and give up early without a QApplication.
 */
#include <QVExport/ui/QVXSpecDialogs.h>

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace QVX {

namespace {

// Item data role under which a list item carries the pointer to its TQVXSpecificationFile.
constexpr int SpecRole = Qt::UserRole + 1;

// A small sheet of paper with a folded corner and lines of text.
QPixmap SpecificationPicture() {
    QPixmap p(16, 16);
    // A new QPixmap is uninitialised, so the area outside the sheet has to be cleared before
    // drawing.
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(90, 90, 90));
    g.setBrush(Qt::white);
    const QPoint sheet[] = {{2, 0}, {10, 0}, {13, 3}, {13, 15}, {2, 15}};
    g.drawPolygon(sheet, 5);
    g.drawLine(10, 0, 10, 3);
    g.drawLine(10, 3, 13, 3);
    g.setPen(QColor(40, 90, 170));
    // Three lines of text, at y = 6, 9 and 12.
    for (int y = 6; y <= 12; y += 3) g.drawLine(4, y, 11, y);
    return p;
}

// Fills the item, draws the picture at (1, 1) and the text at (20, 2).
class TSpecDelegate : public QStyledItemDelegate {
public:
    // Logo is borrowed, not owned: paint reads its pixmap each time, so the label has to exist as
    // long as the list is painted.
    TSpecDelegate(const QLabel* Logo, QObject* Parent) : QStyledItemDelegate(Parent), FLogo(Logo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        const bool selected = o.state & QStyle::State_Selected;
        p->fillRect(o.rect, o.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->drawPixmap(o.rect.left() + 1, o.rect.top() + 1, FLogo->pixmap());
        p->setPen(o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The picture covers x = 1 to 16, so text starting at 20 leaves a gap of three pixels.
        const QRect text = o.rect.adjusted(20, 2, 0, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    i.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        // The extra 20 matches the text offset in paint; 18 is the 16-pixel picture with one pixel
        // above and below.
        return {QStyledItemDelegate::sizeHint(o, i).width() + 20, 18};
    }

private:
    const QLabel* FLogo;
};

} // namespace

// Load, Save and Close end the dialog through done(), each with its own modal result, and leave
// the work to the caller. Delete does its work while the dialog stays open.
TfrmQVXSpecs::TfrmQVXSpecs(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmQVXSpecs"));
    setWindowTitle(QStringLiteral("Export specification"));
    setModal(true);
    resize(315, 174);
    auto* grid = new QGridLayout(this);
    lblPrompt = new QLabel(QStringLiteral("List of available specifications:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lbSpecs = new QListWidget(this);
    lbSpecs->setObjectName(QStringLiteral("lbSpecs"));
    lbSpecs->setUniformItemSizes(true);
    lblPrompt->setBuddy(lbSpecs);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(16, 16);
    imgLogo->setPixmap(SpecificationPicture());
    // Hidden on purpose: the label just holds the picture that the delegate draws.
    imgLogo->hide();
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along.
    lbSpecs->setItemDelegate(new TSpecDelegate(imgLogo, lbSpecs));

    auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // QDialog would otherwise let a push button act as the default one and Enter would trigger
        // it.
        b->setAutoDefault(false);
    };
    button(btnLoad, "btnLoad", QStringLiteral("Load"));
    button(btnSave, "btnSave", QStringLiteral("Save"));
    button(btnDelete, "btnDelete", QStringLiteral("Delete"));
    button(btnClose, "btnClose", QStringLiteral("Close"));
    // Tag holds a row number; with -1 LoadTag gives null.
    btnLoad->setProperty("Tag", -1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    grid->addWidget(lblPrompt, 0, 0);
    grid->addWidget(lbSpecs, 1, 0);
    grid->addLayout(buttons, 1, 1);

    connect(lbSpecs, &QListWidget::itemSelectionChanged, this, [this] { lbSpecsClick(); });
    // click() does nothing on a disabled button, so a double click obeys the same state as Load
    // itself.
    connect(lbSpecs, &QListWidget::itemDoubleClicked, btnLoad, &QPushButton::click);
    connect(btnLoad, &QPushButton::clicked, this, [this] { done(mrNo); });
    connect(btnSave, &QPushButton::clicked, this, [this] { done(mrYes); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
    UpdateButtons();
}

TfrmQVXSpecs::~TfrmQVXSpecs() = default;

// Escape and the window's close button arrive here; they give mrCancel, as the Close button does,
// in place of QDialog::Rejected.
void TfrmQVXSpecs::reject() {
    done(mrCancel);
}

TQVXSpecificationFile* TfrmQVXSpecs::AddSpecification(const QString& FileName,
                                                      const QString& Caption) {
    // Each entry is a heap object of its own, so the pointer stored in the item stays valid when
    // the vector grows and moves its elements.
    FFiles.push_back(
        std::make_unique<TQVXSpecificationFile>(TQVXSpecificationFile{FileName, Caption}));
    auto* item = new QListWidgetItem(Caption, lbSpecs);
    item->setData(SpecRole, QVariant::fromValue<void*>(FFiles.back().get()));
    item->setToolTip(FileName);
    UpdateButtons();
    return FFiles.back().get();
}

void TfrmQVXSpecs::FillFromFolder(const QString& Dir) {
    if (Dir.isEmpty()) return;
    const QDir d(Dir);
    const QFileInfoList files = d.entryInfoList({QStringLiteral("*.qvx"), QStringLiteral("*.QVX")},
                                                QDir::Files, QDir::Name);
    QStringList seen;
    for (const QFileInfo& fi : files) {
        const QString path = fi.absoluteFilePath();
        // Keeps a path from being listed twice, as both patterns can match the same file.
        if (seen.contains(path)) continue;
        seen.append(path);
        QString caption = SpecificationCaption(path);
        // Just the last suffix is cut: "a.b.qvx" gives "a.b".
        if (caption.isEmpty()) caption = fi.completeBaseName();
        AddSpecification(path, caption);
    }
}

int TfrmQVXSpecs::Count() const {
    return lbSpecs->count();
}

TQVXSpecificationFile* TfrmQVXSpecs::Specification(int Index) const {
    // item() gives null for a row out of range, -1 included, so currentRow() can be passed
    // unchecked.
    QListWidgetItem* item = lbSpecs->item(Index);
    return item ? static_cast<TQVXSpecificationFile*>(item->data(SpecRole).value<void*>())
                : nullptr;
}

TQVXSpecificationFile* TfrmQVXSpecs::LoadTag() const {
    return Specification(btnLoad->property("Tag").toInt());
}

void TfrmQVXSpecs::UpdateButtons() {
    const bool any = lbSpecs->count() > 0;
    btnLoad->setEnabled(any);
    btnDelete->setEnabled(any);
}

void TfrmQVXSpecs::lbSpecsClick() {
    const int row = lbSpecs->currentRow();
    // A row can be current without being selected, so both are checked before it goes into Tag.
    const bool selected = row >= 0 && lbSpecs->item(row)->isSelected();
    btnLoad->setProperty("Tag", selected && Specification(row) ? row : -1);
}

// After the user's consent the file goes first, then the list item, then the owned object. The
// item holds a raw pointer to that object, so it must not outlive it.
void TfrmQVXSpecs::btnDeleteClick() {
    const int row = lbSpecs->currentRow();
    TQVXSpecificationFile* spec = Specification(row);
    if (!spec) return;
    QString prompt = QStringLiteral("Delete import specification %s?");
    prompt.replace(QStringLiteral("%s"), spec->FileName);
    if (DialogMessageBox(prompt, windowTitle(), mtConfirmation, mbYes | mbNo) != mrYes) return;
    QFile::remove(spec->FileName);
    // takeItem hands the item over to the caller, who has to delete it.
    delete lbSpecs->takeItem(row);
    std::erase_if(FFiles, [spec](const auto& p) { return p.get() == spec; });
    if (lbSpecs->count() > 0) {
        lbSpecs->setCurrentRow(0);
    } else {
        lbSpecs->setCurrentRow(-1);
    }
    // Tag is a row number and a removal shifts the rows: with rows 0 to 2 and row 1 deleted, an
    // old Tag of 1 would name the former row 2. It is therefore worked out anew.
    lbSpecsClick();
    UpdateButtons();
}

TfrmQVXSaveSpec::TfrmQVXSaveSpec(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("frmQVXSaveSpec"));
    setModal(true);
    resize(351, 159);
    auto* grid = new QGridLayout(this);
    lblSpecName = new QLabel(QStringLiteral("SpecName"), this);
    lblSpecName->setObjectName(QStringLiteral("lblSpecName"));
    edSpecName = new QLineEdit(this);
    edSpecName->setObjectName(QStringLiteral("edSpecName"));
    lblSpecName->setBuddy(edSpecName);
    lblFileName = new QLabel(QStringLiteral("FileName"), this);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    edFileName->setMinimumWidth(280);
    lblFileName->setBuddy(edFileName);
    btnFileName = new QPushButton(QStringLiteral("..."), this);
    btnFileName->setObjectName(QStringLiteral("btnFileName"));
    btnFileName->setFixedWidth(28);
    btnFileName->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Enter in an edit field accepts the dialog; the other two buttons give up autoDefault so that
    // this holds.
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    grid->addWidget(lblSpecName, 0, 0, 1, 2);
    grid->addWidget(edSpecName, 1, 0, 1, 2);
    grid->addWidget(lblFileName, 2, 0, 1, 2);
    grid->addWidget(edFileName, 3, 0);
    grid->addWidget(btnFileName, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(btnFileName, &QPushButton::clicked, this, [this] { btnFileNameClick(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The current text goes in as the starting name and the choice comes back in the same variable;
// the field stays as it is when the file dialog returns false.
void TfrmQVXSaveSpec::btnFileNameClick() {
    QString name = edFileName->text();
    if (QVXOpenSaveFileDialog(this, Filter, false, name, windowTitle(), QString()))
        edFileName->setText(name);
}

QString SpecificationCaption(const QString& FileName) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The name is in the first lines.
    const QByteArray head = f.read(4096);
    QStringList lines;
    try {
        // Decoding may throw. The empty result makes FillFromFolder use the file's base name, so
        // one unreadable file does not stop the listing.
        lines = DecodeSpecificationText(head, FileName);
    } catch (const std::exception&) {
        return {};
    }
    // The first matching line wins. 14 is the length of "Specification=", so "Specification=
    // Orders" gives "Orders".
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("Specification="), Qt::CaseInsensitive))
            return l.mid(14).trimmed();
    return {};
}

bool ShowSaveSpecDialog(TQVXSaveSpecDialogData& Data) {
    // Widgets cannot exist without a QApplication, as in a console program; this counts as a
    // cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    TfrmQVXSaveSpec f(QApplication::activeWindow());
    f.setWindowTitle(Data.Caption);
    f.lblSpecName->setText(Data.NameCaption);
    f.lblFileName->setText(Data.FileCaption);
    f.btnOk->setText(Data.OkCaption);
    f.btnCancel->setText(Data.CancelCaption);
    f.Filter = Data.Filter;
    f.edSpecName->setText(Data.SpecName);
    f.edFileName->setText(Data.FileName);
    // Data is written after this point, so a cancelled dialog leaves the caller's names untouched.
    if (ExecDialog(f) != QDialog::Accepted) return false;
    Data.SpecName = f.edSpecName->text();
    Data.FileName = f.edFileName->text();
    return true;
}

int ShowSpecificationList(TQVExportBaseComponent& C) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return mrCancel;
    TfrmQVXSpecs f(QApplication::activeWindow());
    f.FillFromFolder(C.SpecificationDir());
    if (f.Count() > 0) {
        // Preselects the first entry; the direct call sets Tag even if the row change raised no
        // signal.
        f.lbSpecs->setCurrentRow(0);
        f.lbSpecsClick();
    }
    const int r = ExecDialog(f);
    // Load takes the entry from Tag, Save from the current row. spec belongs to f and is used
    // before f goes out of scope. Without an entry neither call is made, yet r is returned all the
    // same.
    TQVXSpecificationFile* spec = nullptr;
    if (r == mrNo) spec = f.LoadTag();
    if (r == mrYes) spec = f.Specification(f.lbSpecs->currentRow());
    if (r == mrNo && spec) C.LoadSpecification(spec->FileName);
    if (r == mrYes && spec) C.SaveSpecification(spec->Caption, spec->FileName, false);
    return r == mrNo || r == mrYes ? r : mrCancel;
}

} // namespace QVX
