/*
 * Builds the wizard dialog and moves settings between its controls and the controller, which owns
 * the values, the current step and the rules for what is visible or enabled. PropertiesToControls
 * loads the pages; after that a user's change runs through Changed, which reads the controls back
 * with ControlsToValues and lets UpdateButtons redraw the state the controller reports. FLoading
 * marks changes made by the code itself, so that their signals are not taken for user input. The
 * column page is the exception: its editors write straight into the controller's columns.
 * Finishing passes through ConfirmFinish, and leaving through reject.
 */
#include <QVExport/ui/QVXWizardForm.h>

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizardPages.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace QVX {

namespace {

// Returns the widget with its own type, so creation and naming fit in one expression. The object
// names let code outside the form find a control.
template <class T> T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The buddy makes the underlined letter of the label move the focus to that control; a label
// without a buddy shows its ampersand as plain text. The label has no parent until a layout takes
// it.
QLabel* Label(const QString& text, QWidget* buddy, const char* name) {
    auto* l = Named(new QLabel(text), name);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// A solid triangle pointing up or down in the colour of button texts, and
// the disabled text colour for a disabled button.
QIcon ArrowIcon(bool Up, const QPalette& Palette, int Size) {
    QIcon icon;
    for (const auto& [mode, group] :
         {std::pair{QIcon::Normal, QPalette::Active}, std::pair{QIcon::Active, QPalette::Active},
          std::pair{QIcon::Disabled, QPalette::Disabled}}) {
        // Each mode gets a pixmap for normal and for doubled resolution. With the device pixel
        // ratio set, the drawing below works in logical units for both: for Size 20 the triangle
        // is 14 wide and 8 high, starting at 3 from the left and 6 from the top.
        for (qreal ratio : {1.0, 2.0}) {
            QPixmap pm(QSize(Size, Size) * ratio);
            pm.setDevicePixelRatio(ratio);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal w = Size * 0.7, h = Size * 0.4;
            const qreal left = (Size - w) / 2, top = (Size - h) / 2;
            QPainterPath path;
            if (Up) {
                path.moveTo(left, top + h);
                path.lineTo(left + w, top + h);
                path.lineTo(Size / 2.0, top);
            } else {
                path.moveTo(left, top);
                path.lineTo(left + w, top);
                path.lineTo(Size / 2.0, top + h);
            }
            path.closeSubpath();
            QColor color = Palette.color(group, QPalette::ButtonText);
            // A palette without a disabled text colour of its own: halfway
            // to the button's face.
            if (group == QPalette::Disabled &&
                color == Palette.color(QPalette::Active, QPalette::ButtonText)) {
                // The mean of text and face keeps a disabled arrow recognisable: black text (0) on
                // a face of 240 gives a grey of 120 per channel.
                const QColor face = Palette.color(QPalette::Active, QPalette::Button);
                color = QColor((color.red() + face.red()) / 2, (color.green() + face.green()) / 2,
                               (color.blue() + face.blue()) / 2);
            }
            p.fillPath(path, color);
            // The painter has to let go of the pixmap before the icon takes it.
            p.end();
            icon.addPixmap(pm, mode);
        }
    }
    return icon;
}

QString FontText(const TFont& f) {
    return f.Name + QStringLiteral(", ") + QString::number(f.Size);
}

// Qt refuses a point size of zero or less, so 8 stands in for a font without a usable size.
QFont QtFontOf(const TFont& f) {
    QFont q(f.Name);
    q.setPointSize(f.Size > 0 ? f.Size : 8);
    q.setBold(f.Bold());
    q.setItalic(f.Italic());
    q.setUnderline(f.Underline());
    q.setStrikeOut(f.StrikeOut());
    return q;
}

// The old font comes in by value and is changed only where Qt has an answer, so what QFont does
// not carry, such as the text colour, survives the font dialog. pointSize() is -1 for a font
// measured in pixels; the old size then stays.
TFont FontOfQt(const QFont& q, TFont f) {
    f.Name = q.family();
    f.Size = q.pointSize() > 0 ? q.pointSize() : f.Size;
    f.Style = (q.bold() ? fsBold : 0) | (q.italic() ? fsItalic : 0) |
              (q.underline() ? fsUnderline : 0) | (q.strikeOut() ? fsStrikeOut : 0);
    return f;
}

// The text with its first "%s" replaced by Arg.
QString FormatLangText(QString Text, const QString& Arg) {
    // Only the first placeholder is replaced and the result is not scanned again, so a file name
    // that itself contains "%s" is inserted unchanged.
    const qsizetype i = Text.indexOf(QLatin1StringView("%s"));
    if (i >= 0) Text.replace(i, 2, Arg);
    return Text;
}

void SetState(QWidget* w, const TQVXControlState& s) {
    if (!w) return;
    w->setVisible(s.Visible);
    w->setEnabled(s.Enabled);
}

} // namespace

// The controls are created here without the wizard's values; PropertiesToControls has to run
// before the form shows anything useful. ResolveMnemonics needs the finished captions, so it comes
// after BuildPages, and the size is taken last, when the layouts know what they need. The form
// opens no smaller than 560 by 385.
TfrmQVXWizard::TfrmQVXWizard(TQVXWizardController& Controller, QWidget* Parent)
    : QDialog(Parent), W(Controller) {
    setObjectName(QStringLiteral("frmQVXWizard"));
    setSizeGripEnabled(true);
    BuildPages();
    ResolveMnemonics();
    resize(sizeHint().expandedTo(QSize(560, 385)));
}

TfrmQVXWizard::~TfrmQVXWizard() = default;

void TfrmQVXWizard::BuildPages() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 10);
    root->setSpacing(0);

    // Description band (and the step counter of the other style).
    pnlDescription = Named(new QWidget, "pnlDescription");
    // Without automatic filling the white Window colour of the palette would not be painted, as a
    // plain child widget shows its parent's background.
    pnlDescription->setAutoFillBackground(true);
    QPalette pal = pnlDescription->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    pnlDescription->setPalette(pal);
    pnlDescription->setMinimumHeight(59);
    auto* band = new QVBoxLayout(pnlDescription);
    band->setContentsMargins(16, 8, 16, 8);
    lblCaption = Named(new QLabel, "lblCaption");
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblDescription = Named(new QLabel, "lblDescription");
    lblDescription->setWordWrap(true);
    band->addWidget(lblCaption);
    band->addWidget(lblDescription);
    root->addWidget(pnlDescription);

    auto* counter = new QHBoxLayout;
    counter->setContentsMargins(10, 6, 10, 0);
    lblStepInfo = Named(new QLabel, "lblStepInfo");
    lblStepInfo->setWordWrap(true);
    lblStep = Named(new QLabel, "lblStep");
    QFont sf(QStringLiteral("Arial"));
    sf.setPointSize(16);
    sf.setBold(true);
    sf.setItalic(true);
    lblStep->setFont(sf);
    QPalette sp = lblStep->palette();
    sp.setColor(QPalette::WindowText, QColor(0x80, 0, 0));
    lblStep->setPalette(sp);
    lblStep->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter->addWidget(lblStepInfo, 1);
    counter->addWidget(lblStep);
    root->addLayout(counter);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 5, 5, 5);
    middle->setSpacing(8);
    pbLogo = new TQVXSideStrip;
    middle->addWidget(pbLogo);
    pnlSteps = Named(new QStackedWidget, "pnlSteps");
    middle->addWidget(pnlSteps, 1);
    root->addLayout(middle, 1);

    lblProblem = Named(new QLabel, "lblProblem");
    lblProblem->setWordWrap(true);
    QPalette pp = lblProblem->palette();
    pp.setColor(QPalette::WindowText, QColor(0xB0, 0, 0));
    lblProblem->setPalette(pp);
    lblProblem->setContentsMargins(46, 0, 10, 4);
    // The problem line starts hidden and takes no room in the layout until ShowProblem gives it a
    // text.
    lblProblem->hide();
    root->addWidget(lblProblem);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 0, 10, 0);
    btnSpecs = Named(new QPushButton(T(94)), "btnSpecs");
    btnFirst = Named(new QPushButton(QStringLiteral("<<")), "btnFirst");
    btnPrev = Named(new QPushButton(T(13)), "btnPrev");
    btnNext = Named(new QPushButton(T(14)), "btnNext");
    btnLast = Named(new QPushButton(QStringLiteral(">>")), "btnLast");
    btnCancel = Named(new QPushButton(T(12)), "btnCancel");
    for (QPushButton* b : {btnFirst, btnLast}) b->setMaximumWidth(40);
    // Return presses the default button (Next, or the last button on the
    // last step), whichever button has the focus.
    for (QPushButton* b : {btnSpecs, btnFirst, btnPrev, btnNext, btnLast, btnCancel})
        b->setAutoDefault(false);
    buttons->addWidget(btnSpecs);
    buttons->addStretch(1);
    buttons->addWidget(btnFirst);
    buttons->addSpacing(0);
    buttons->addWidget(btnPrev);
    buttons->addSpacing(5);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnLast);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(btnNext, &QPushButton::clicked, this, &TfrmQVXWizard::btnNextClick);
    connect(btnPrev, &QPushButton::clicked, this, &TfrmQVXWizard::btnPrevClick);
    connect(btnFirst, &QPushButton::clicked, this, &TfrmQVXWizard::btnFirstClick);
    connect(btnLast, &QPushButton::clicked, this, &TfrmQVXWizard::btnLastClick);
    // One button serves as Cancel and as the finishing button: btnLastButtonClick decides by the
    // current step, and UpdateButtons changes the caption to match.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmQVXWizard::btnLastButtonClick);
    connect(btnSpecs, &QPushButton::clicked, this, [this] {
        // The controls are stored first, so that the handler works with what the user sees now and
        // not with the values from the last change event.
        ControlsToValues();
        if (OnSpecifications) OnSpecifications();
    });
    // Alt+1 to Alt+9 jump to a step directly. There is no digit for step 10, which the ">>" button
    // reaches.
    for (int i = 1; i <= 9; ++i) {
        auto* sc = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + i)), this);
        connect(sc, &QShortcut::activated, this, [this, i] { GoToStep(i); });
    }

    // Step 1: the format group and the category page.
    pnlStep[1] = Named(new QWidget, "pnlStep1");
    {
        auto* l = new QVBoxLayout(pnlStep[1]);
        l->setContentsMargins(0, 0, 0, 0);
        rgTableType = Named(new QGroupBox(T(28)), "rgTableType");
        grpTableType = new QButtonGroup(this);
        l->addWidget(rgTableType);
        // idClicked comes from a user's click only, not from setChecked, so loading a format into
        // the buttons does not run FormatClicked. The id is the format's number.
        connect(grpTableType, &QButtonGroup::idClicked, this, &TfrmQVXWizard::FormatClicked);
    }
    pnlStep[0] = Named(new QWidget, "pnlCategory");
    {
        auto* l = new QVBoxLayout(pnlStep[0]);
        l->setContentsMargins(0, 0, 0, 0);
        sbCategory = Named(new QScrollArea, "sbCategory");
        sbCategory->setFrameShape(QFrame::NoFrame);
        // The scroll area stretches the content to its own width, so the coloured category
        // captions reach across the page.
        sbCategory->setWidgetResizable(true);
        l->addWidget(sbCategory);
        grpCategory = new QButtonGroup(this);
    }
    pnlStep[2] = BuildStep2();
    pnlStep[3] = BuildStep3();
    pnlStep[4] = BuildStep4();
    pnlStep[5] = BuildStep5();
    pnlStep[6] = BuildStep6();
    pnlStep[7] = BuildStep7();
    pnlStep[8] = BuildStep8();
    pnlStep[9] = BuildStep9();
    pnlStep[10] = BuildStep10();
    // The pages enter the stack in array order, so an index into pnlStep is also the stack's
    // index. UpdateButtons relies on this: 0 is the category page, 1 the format list, and 2 to 10
    // are the steps of the same number.
    for (QWidget* p : pnlStep) pnlSteps->addWidget(p);
}

QWidget* TfrmQVXWizard::BuildStep2() {
    auto* page = Named(new QWidget, "pnlStep2");
    auto* l = new QVBoxLayout(page);
    cbCharacterSet = Named(new QComboBox, "cbCharacterSet");
    // The position in this list is the character set's number in the wizard values, so entries
    // must not be reordered or inserted on their own. The same holds for the other lists that are
    // read by currentIndex.
    cbCharacterSet->addItems({QStringLiteral("ANSI (Windows)"), QStringLiteral("ASCII (MS DOS)"),
                              QStringLiteral("EBCDIC (IBM mainframe)"), QStringLiteral("UTF-8"),
                              QStringLiteral("Unicode")});
    auto* row = new QHBoxLayout;
    row->addWidget(Label(T(61), cbCharacterSet, "lblFileOrigin"));
    row->addWidget(cbCharacterSet, 1);
    l->addLayout(row);
    cbSelectedRecord = Named(new QCheckBox(T(62)), "cbSelectedRecord");
    cbAddTitle = Named(new QCheckBox(T(63)), "cbAddTitle");
    cbAddBlankRow = Named(new QCheckBox(T(108)), "cbAddBlankRow");
    cbBlankIfZero = Named(new QCheckBox(T(65)), "cbBlankIfZero");
    cbWithoutFieldMask = Named(new QCheckBox(T(138)), "cbWithoutFieldMask");
    for (QCheckBox* c :
         {cbSelectedRecord, cbAddTitle, cbAddBlankRow, cbBlankIfZero, cbWithoutFieldMask}) {
        l->addWidget(c);
        // toggled is also sent when the code sets a box, unlike clicked; Changed ignores those
        // calls while FLoading is set.
        connect(c, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    }
    cbAddBlankRow->setContentsMargins(20, 0, 0, 0);
    connect(cbCharacterSet, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    l->addStretch(1);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep3() {
    auto* page = Named(new QWidget, "pnlStep3");
    auto* l = new QVBoxLayout(page);
    rbText1 = Named(new QRadioButton(T(77)), "rbText1");
    rbText2 = Named(new QRadioButton(T(78)), "rbText2");
    auto* textType = new QButtonGroup(page);
    textType->addButton(rbText1);
    textType->addButton(rbText2);
    l->addWidget(rbText1);
    l->addWidget(rbText2);
    rgSeparator = Named(new QGroupBox(T(70)), "rgSeparator");
    auto* g = new QGridLayout(rgSeparator);
    grpSeparator = new QButtonGroup(this);
    // The place in this array is the button's id and the separator index in the values; the number
    // is the caption's text. The buttons run down two columns: button 4 goes to row 1, column 2,
    // and button 5 to row 2, column 2, with the symbol field right beside it in column 3.
    const int ids[] = {97, 71, 72, 73, 74, 75};
    for (int i = 0; i < 6; ++i) {
        auto* rb = new QRadioButton(T(ids[i]));
        rb->setObjectName(QStringLiteral("rbSeparator%1").arg(i));
        grpSeparator->addButton(rb, i);
        g->addWidget(rb, i % 3, i / 3 * 2);
    }
    edSymbol = Named(new QLineEdit, "edSymbol");
    edSymbol->setMaximumWidth(60);
    g->addWidget(edSymbol, 2, 3);
    g->setColumnStretch(4, 1);
    l->addWidget(rgSeparator);
    auto* form = new QGridLayout;
    cbRecSeparator = Named(new QComboBox, "cbRecSeparator");
    cbRecSeparator->setEditable(true);
    cbRecSeparator->addItems({QStringLiteral("CRLF"), QStringLiteral("CR"), QStringLiteral("LF")});
    cbQualifier = Named(new QComboBox, "cbQualifier");
    cbQualifier->setEditable(true);
    cbQualifier->addItems({T(97), QStringLiteral("\""), QStringLiteral("'")});
    lblRecSeparator = Label(T(95), cbRecSeparator, "lblRecSeparator");
    lblQualifier = Label(T(96), cbQualifier, "lblQualifier");
    form->addWidget(lblRecSeparator, 0, 0);
    form->addWidget(cbRecSeparator, 0, 1);
    form->addWidget(lblQualifier, 1, 0);
    form->addWidget(cbQualifier, 1, 1);
    form->setColumnStretch(2, 1);
    l->addLayout(form);
    l->addStretch(1);
    // One of the two buttons is enough here, as they exclude each other: choosing either one
    // toggles rbText1.
    connect(rbText1, &QRadioButton::toggled, this, &TfrmQVXWizard::Changed);
    // Reacts to clicked and not to toggled, so that only a user's choice of fixed text resets the
    // separator; loading stored values leaves it alone. The separator button is set under
    // FLoading, and the Changed call at the end then stores the text type and the separator
    // together.
    connect(rbText2, &QRadioButton::clicked, this, [this] {
        W.SetFixed(true);
        FLoading = true;
        grpSeparator->button(4)->setChecked(true);
        FLoading = false;
        Changed();
    });
    connect(grpSeparator, &QButtonGroup::idClicked, this, &TfrmQVXWizard::Changed);
    // textEdited reports typing only. A symbol typed by the user selects the button of the free
    // separator, so it need not be clicked first, while setText during loading leaves the
    // selection as it was.
    connect(edSymbol, &QLineEdit::textEdited, this, [this] {
        grpSeparator->button(5)->setChecked(true);
        Changed();
    });
    connect(cbRecSeparator, &QComboBox::currentTextChanged, this, &TfrmQVXWizard::Changed);
    connect(cbQualifier, &QComboBox::currentTextChanged, this, &TfrmQVXWizard::Changed);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep4() {
    auto* page = Named(new QWidget, "pnlStep4");
    auto* l = new QVBoxLayout(page);
    pnlSQLTop = new QWidget;
    auto* top = new QVBoxLayout(pnlSQLTop);
    top->setContentsMargins(0, 0, 0, 0);
    chkAddCreateTable = Named(new QCheckBox(T(161)), "chkAddCreateTable");
    chkMultiRowInsert = Named(new QCheckBox(T(162)), "chkMultiRowInsert");
    cbFieldNameCharset = Named(new QComboBox, "cbFieldNameCharset");
    // Four caption texts whose positions are the values of FieldNameCharCase, both when loading
    // and when reading back.
    cbFieldNameCharset->addItems({T(169), T(170), T(171), T(172)});
    top->addWidget(chkAddCreateTable);
    top->addWidget(chkMultiRowInsert);
    auto* row = new QHBoxLayout;
    row->addWidget(Label(T(163), cbFieldNameCharset, "lblFieldNameCharset"));
    row->addWidget(cbFieldNameCharset, 1);
    top->addLayout(row);
    l->addWidget(pnlSQLTop);
    gbSQL = Named(new QGroupBox(T(164)), "gbSQL");
    auto* g = new QGridLayout(gbSQL);
    edCommit = Named(new QLineEdit, "edCommit");
    cbSQLQuote = Named(new QComboBox, "cbSQLQuote");
    cbSQLQuote->setEditable(true);
    cbSQLQuote->addItems({QStringLiteral("\""), QStringLiteral("'")});
    cbSQLTerm = Named(new QComboBox, "cbSQLTerm");
    cbSQLTerm->setEditable(true);
    cbSQLTerm->addItem(QStringLiteral(";"));
    edAddCommit = Named(new QLineEdit, "edAddCommit");
    // Accepts whole numbers from 0 to the largest int. An empty field is still possible while
    // typing, and the text goes to the controller unconverted, so the values may hold an empty
    // string here.
    edAddCommit->setValidator(new QIntValidator(0, 2147483647, edAddCommit));
    edAddCommit->setAlignment(Qt::AlignRight);
    g->addWidget(Label(T(165), edCommit, "lblCommit"), 0, 0);
    g->addWidget(edCommit, 0, 1);
    g->addWidget(Label(T(166), cbSQLQuote, "lblSQLQuote"), 1, 0);
    g->addWidget(cbSQLQuote, 1, 1);
    g->addWidget(Label(T(167), cbSQLTerm, "lblSQLTerm"), 2, 0);
    g->addWidget(cbSQLTerm, 2, 1);
    auto* commitRow = new QHBoxLayout;
    commitRow->addWidget(Label(T(168), edAddCommit, "lblAddCommit"));
    commitRow->addWidget(edAddCommit);
    g->addLayout(commitRow, 3, 0, 1, 2);
    l->addWidget(gbSQL);
    l->addStretch(1);
    for (QCheckBox* c : {chkAddCreateTable, chkMultiRowInsert})
        connect(c, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    connect(cbFieldNameCharset, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    for (QLineEdit* e : {edCommit, edAddCommit})
        connect(e, &QLineEdit::textChanged, this, &TfrmQVXWizard::Changed);
    for (QComboBox* c : {cbSQLQuote, cbSQLTerm})
        connect(c, &QComboBox::currentTextChanged, this, &TfrmQVXWizard::Changed);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep5() {
    auto* page = Named(new QWidget, "pnlStep5");
    auto* l = new QVBoxLayout(page);
    gbFormat = Named(new QGroupBox(T(110)), "gbFormat");
    auto* g = new QGridLayout(gbFormat);
    cbDateOrder = Named(new QComboBox, "cbDateOrder");
    // Six date orders from consecutive texts: text 112 becomes index 0 and text 117 index 5, the
    // range of DateOrder in the values.
    for (int id = 112; id <= 117; ++id) cbDateOrder->addItem(T(id));
    edDateDelimiter = Named(new QLineEdit, "edDateDelimiter");
    edTimeDelimiter = Named(new QLineEdit, "edTimeDelimiter");
    edDecimalSymbol = Named(new QLineEdit, "edDecimalSymbol");
    edThousandSymbol = Named(new QLineEdit, "edThousandSymbol");
    edCurrencyString = Named(new QLineEdit, "edCurrencyString");
    edTrue = Named(new QLineEdit, "edTrue");
    edFalse = Named(new QLineEdit, "edFalse");
    // The separators are single characters; the currency string and the two logical texts stay
    // free in length.
    for (QLineEdit* e : {edDateDelimiter, edTimeDelimiter, edDecimalSymbol, edThousandSymbol})
        e->setMaxLength(1);
    cbFourDigitYear = Named(new QCheckBox(T(120)), "cbFourDigitYear");
    cbLeadingZerosInDate = Named(new QCheckBox(T(121)), "cbLeadingZerosInDate");
    g->addWidget(Label(T(111), cbDateOrder, "lblDateOrder"), 0, 0);
    g->addWidget(cbDateOrder, 0, 1);
    g->addWidget(Label(T(118), edDateDelimiter, "lblDateDelimiter"), 1, 0);
    g->addWidget(edDateDelimiter, 1, 1);
    g->addWidget(Label(T(119), edTimeDelimiter, "lblTimeDelimiter"), 2, 0);
    g->addWidget(edTimeDelimiter, 2, 1);
    g->addWidget(cbFourDigitYear, 3, 0, 1, 2);
    g->addWidget(cbLeadingZerosInDate, 4, 0, 1, 2);
    g->addWidget(Label(T(122), edDecimalSymbol, "lblDecimalSymbol"), 0, 2);
    g->addWidget(edDecimalSymbol, 0, 3);
    g->addWidget(Label(T(123), edThousandSymbol, "lblThousandSymbol"), 1, 2);
    g->addWidget(edThousandSymbol, 1, 3);
    g->addWidget(Label(T(124), edCurrencyString, "lblCurrencyString"), 2, 2);
    g->addWidget(edCurrencyString, 2, 3);
    auto* logical = new QHBoxLayout;
    logical->addWidget(edTrue);
    logical->addWidget(edFalse);
    g->addWidget(Label(T(125), edTrue, "lblLogical"), 3, 2);
    g->addLayout(logical, 3, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    l->addWidget(gbFormat);
    l->addStretch(1);
    connect(cbDateOrder, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    for (QLineEdit* e : {edDateDelimiter, edTimeDelimiter, edDecimalSymbol, edThousandSymbol,
                         edCurrencyString, edTrue, edFalse})
        connect(e, &QLineEdit::textChanged, this, &TfrmQVXWizard::Changed);
    for (QCheckBox* c : {cbFourDigitYear, cbLeadingZerosInDate})
        connect(c, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep6() {
    auto* page = Named(new QWidget, "pnlStep6");
    auto* l = new QGridLayout(page);
    clbFields = Named(new QListWidget, "clbFields");
    // Dragging an item reorders the list itself. The controller learns of it through the rowsMoved
    // handler further down, so the list and the controller's columns differ until that has run.
    clbFields->setDragDropMode(QAbstractItemView::InternalMove);
    clbFields->setDefaultDropAction(Qt::MoveAction);
    clbFields->setContextMenuPolicy(Qt::CustomContextMenu);
    clbFields->setMinimumWidth(150);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(clbFields, 1);
    auto* order = new QHBoxLayout;
    btnUp = Named(new QToolButton, "btnUp");
    btnUp->setToolTip(QStringLiteral("Move up (Ctrl+Up)"));
    btnDown = Named(new QToolButton, "btnDown");
    btnDown->setToolTip(QStringLiteral("Move down (Ctrl+Down)"));
    PaintOrderIcons();
    order->addWidget(btnUp);
    order->addWidget(btnDown);
    order->addStretch(1);
    listColumn->addLayout(order);
    l->addLayout(listColumn, 0, 0, 3, 1);

    // Both alignment boxes share this order of entries, since ShowColumn converts the column's
    // alignment to an index and CommitEditor hands the index back as a number.
    auto alignBox = [this](const char* name) {
        auto* c = Named(new QComboBox, name);
        c->addItems({T(91), T(92), T(93)});
        return c;
    };
    gbTitle = Named(new QGroupBox(T(83)), "gbTitle");
    {
        auto* g = new QGridLayout(gbTitle);
        edTitleCaption = Named(new QLineEdit, "edTitleCaption");
        cbTitleAlignment = alignBox("cbTitleAlignment");
        QVColorsCBTitle = Named(new TQVXColorBox, "QVColorsCBTitle");
        edTitleFont = Named(new QLineEdit, "edTitleFont");
        // The field is a sample drawn in the chosen font. It changes only through the button
        // beside it, so the text always matches a font that was really picked.
        edTitleFont->setReadOnly(true);
        btnTitleFont = Named(new QPushButton(QStringLiteral("...")), "btnTitleFont");
        btnTitleFont->setMaximumWidth(30);
        g->addWidget(Label(T(85), edTitleCaption, "lblTitleCaption"), 0, 0);
        g->addWidget(edTitleCaption, 0, 1, 1, 2);
        g->addWidget(Label(T(86), cbTitleAlignment, "lblTitleAlignment"), 1, 0);
        g->addWidget(cbTitleAlignment, 1, 1, 1, 2);
        g->addWidget(Label(T(87), QVColorsCBTitle, "lblTitleColor"), 2, 0);
        g->addWidget(QVColorsCBTitle, 2, 1, 1, 2);
        g->addWidget(Label(T(88), btnTitleFont, "lblTitleFont"), 3, 0);
        g->addWidget(edTitleFont, 3, 1);
        g->addWidget(btnTitleFont, 3, 2);
    }
    gbData = Named(new QGroupBox(T(84)), "gbData");
    {
        auto* g = new QGridLayout(gbData);
        cbDataAlignment = alignBox("cbDataAlignment");
        QVColorsCBData = Named(new TQVXColorBox, "QVColorsCBData");
        edDataFont = Named(new QLineEdit, "edDataFont");
        edDataFont->setReadOnly(true);
        btnDataFont = Named(new QPushButton(QStringLiteral("...")), "btnDataFont");
        btnDataFont->setMaximumWidth(30);
        g->addWidget(Label(T(86), cbDataAlignment, "lblDataAlignment"), 0, 0);
        g->addWidget(cbDataAlignment, 0, 1, 1, 2);
        g->addWidget(Label(T(87), QVColorsCBData, "lblDataColor"), 1, 0);
        g->addWidget(QVColorsCBData, 1, 1, 1, 2);
        g->addWidget(Label(T(88), btnDataFont, "lblDataFont"), 2, 0);
        g->addWidget(edDataFont, 2, 1);
        g->addWidget(btnDataFont, 2, 2);
    }
    l->addWidget(gbTitle, 0, 1);
    l->addWidget(gbData, 1, 1);
    auto* width = new QHBoxLayout;
    edWidth = Named(new QLineEdit, "edWidth");
    edWidth->setMaximumWidth(60);
    lblWidth = Label(T(89), edWidth, "lblWidth");
    lblWidthFix = Label(T(90), nullptr, "lblWidthFix");
    width->addWidget(lblWidth);
    width->addWidget(edWidth);
    width->addWidget(lblWidthFix);
    width->addStretch(1);
    l->addLayout(width, 2, 1);
    l->setColumnStretch(0, 1);
    l->setRowStretch(2, 1);

    pmColumns = new QMenu(this);
    pmColumns->setObjectName(QStringLiteral("pmColumns"));
    const int ids[] = {105, 106, 107};
    for (int i = 0; i < 3; ++i) {
        QAction* a = pmColumns->addAction(T(ids[i]));
        a->setObjectName(QStringLiteral("miCheck%1").arg(i));
        // The controller changes the columns, and the list is then rebuilt from them, so the check
        // marks are not kept in two places.
        connect(a, &QAction::triggered, this, [this, i] {
            W.CheckAll(i);
            FillColumnList();
        });
    }
    pmColumns->addSeparator();
    miInsertSysVar = pmColumns->addMenu(T(151));
    miInsertSysVar->setObjectName(QStringLiteral("miInsertSysVar"));
    for (int tag = 1; tag <= 5; ++tag) {
        QAction* a = miInsertSysVar->addAction(T(151 + tag));
        a->setObjectName(QStringLiteral("miSysVar%1").arg(tag));
        connect(a, &QAction::triggered, this, [this, tag] {
            // The insertion works from the controller's selected column, so that is set to the
            // list's current row first. The tags 1 to 5 belong to the texts 152 to 156.
            W.SelectedColumn = clbFields->currentRow();
            W.InsertSysVar(tag);
            FillColumnList();
        });
    }
    connect(clbFields, &QWidget::customContextMenuRequested, this,
            &TfrmQVXWizard::ColumnsContextMenu);
    connect(clbFields, &QListWidget::currentRowChanged, this, &TfrmQVXWizard::ShowColumn);
    connect(clbFields, &QListWidget::currentRowChanged, this, &TfrmQVXWizard::UpdateOrderButtons);
    // itemChanged is sent for a change of text, flags or check mark alike. The FLoading test holds
    // back those made while the list is filled or a caption is refreshed; for a user's click the
    // row's check mark is passed on.
    connect(clbFields, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (FLoading) return;
        W.SetColumnChecked(clbFields->row(item), item->checkState() == Qt::Checked);
    });
    connect(clbFields->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                if (FLoading) return;
                // Qt gives the target as the row in front of which the item is put, counted before
                // the move. Dragging row 1 to in front of row 4 reports 4, and the item ends at 3;
                // dragging row 3 to in front of row 1 reports 1 and needs no correction.
                const int to = row > start ? row - 1 : row;
                W.MoveColumn(start, to);
                // The list is still inside its own drop handling here. Clearing and refilling it
                // at once would remove items it is working on, so the refill waits for the event
                // loop.
                QMetaObject::invokeMethod(
                    this, [this] { FillColumnList(); }, Qt::QueuedConnection);
            });
    connect(btnUp, &QToolButton::clicked, this, [this] { MoveSelectedColumn(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { MoveSelectedColumn(1); });
    auto* up = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up), clbFields);
    // The key works only while the list itself has the focus, so Ctrl+Up and Ctrl+Down keep their
    // meaning in the edit fields of the page.
    up->setContext(Qt::WidgetShortcut);
    connect(up, &QShortcut::activated, this, [this] { MoveSelectedColumn(-1); });
    auto* down = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down), clbFields);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, this, [this] { MoveSelectedColumn(1); });

    // Column editors bypass Changed and ControlsToValues: each one commits its own value under a
    // tag number that the controller understands. Text fields commit on Return or when the focus
    // leaves them, lists when the user picks an entry. Tags 4 and 7, the fonts, go through
    // PickFont.
    connect(edTitleCaption, &QLineEdit::editingFinished, this, [this] { CommitEditor(1); });
    connect(cbTitleAlignment, &QComboBox::activated, this, [this] { CommitEditor(2); });
    connect(QVColorsCBTitle, &QComboBox::activated, this, [this] { CommitEditor(3); });
    connect(cbDataAlignment, &QComboBox::activated, this, [this] { CommitEditor(5); });
    connect(QVColorsCBData, &QComboBox::activated, this, [this] { CommitEditor(6); });
    connect(edWidth, &QLineEdit::editingFinished, this, [this] { CommitEditor(9); });
    connect(btnTitleFont, &QPushButton::clicked, this, [this] { PickFont(4); });
    connect(btnDataFont, &QPushButton::clicked, this, [this] { PickFont(7); });
    return page;
}

QWidget* TfrmQVXWizard::BuildStep7() {
    auto* page = Named(new QWidget, "pnlStep7");
    auto* l = new QVBoxLayout(page);
    chkHeader = Named(new QCheckBox(T(26)), "chkHeader");
    memoHeader = Named(new QPlainTextEdit, "memoHeader");
    chkFooter = Named(new QCheckBox(T(27)), "chkFooter");
    memoFooter = Named(new QPlainTextEdit, "memoFooter");
    for (QPlainTextEdit* m : {memoHeader, memoFooter}) {
        // The Tab key moves on to the next control here instead of typing a tab into the text.
        m->setTabChangesFocus(true);
        connect(m, &QPlainTextEdit::textChanged, this, &TfrmQVXWizard::Changed);
    }
    l->addWidget(chkHeader);
    l->addWidget(memoHeader, 1);
    l->addWidget(chkFooter);
    l->addWidget(memoFooter, 1);
    for (QCheckBox* c : {chkHeader, chkFooter})
        connect(c, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep8() {
    auto* page = Named(new QWidget, "pnlStep8");
    auto* l = new QGridLayout(page);
    gbOrientation = Named(new QGroupBox(T(140)), "gbOrientation");
    {
        auto* g = new QGridLayout(gbOrientation);
        grpOrientation = new QButtonGroup(this);
        // The captions and the names below run in step: the array index is the button's id and the
        // Orientation stored in the values, with 0 for the default.
        const int ids[] = {141, 142, 143};
        const char* names[] = {"rbOrientDefault", "rbOrientPortrait", "rbOrientLandscape"};
        for (int i = 0; i < 3; ++i) {
            auto* rb = Named(new QRadioButton(T(ids[i])), names[i]);
            grpOrientation->addButton(rb, i);
            g->addWidget(rb, i, 0);
        }
        // The picture does not read the buttons. UpdateButtons copies the chosen orientation into
        // it and asks for a repaint.
        imgOrientation = new TQVXOrientationPicture;
        g->addWidget(imgOrientation, 0, 1, 3, 1);
        connect(grpOrientation, &QButtonGroup::idClicked, this, &TfrmQVXWizard::Changed);
    }
    gbMargin = Named(new QGroupBox(T(144)), "gbMargin");
    {
        // The margins stay plain text in the values; nothing on this page converts or limits them,
        // so an unusable entry is not noticed while it is typed.
        auto* g = new QGridLayout(gbMargin);
        edMarginLeft = Named(new QLineEdit, "edMarginLeft");
        edMarginTop = Named(new QLineEdit, "edMarginTop");
        edMarginRight = Named(new QLineEdit, "edMarginRight");
        edMarginBottom = Named(new QLineEdit, "edMarginBottom");
        g->addWidget(Label(T(145), edMarginLeft, "lblMarginLeft"), 0, 0);
        g->addWidget(edMarginLeft, 0, 1);
        g->addWidget(Label(T(146), edMarginTop, "lblMarginTop"), 1, 0);
        g->addWidget(edMarginTop, 1, 1);
        g->addWidget(Label(T(147), edMarginRight, "lblMarginRight"), 2, 0);
        g->addWidget(edMarginRight, 2, 1);
        g->addWidget(Label(T(148), edMarginBottom, "lblMarginBottom"), 3, 0);
        g->addWidget(edMarginBottom, 3, 1);
        for (QLineEdit* e : {edMarginLeft, edMarginTop, edMarginRight, edMarginBottom})
            connect(e, &QLineEdit::textChanged, this, &TfrmQVXWizard::Changed);
    }
    chkAutofit = Named(new QCheckBox(T(157)), "chkAutofit");
    connect(chkAutofit, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    l->addWidget(gbOrientation, 0, 0);
    l->addWidget(gbMargin, 0, 1);
    l->addWidget(chkAutofit, 1, 0, 1, 2);
    l->setRowStretch(2, 1);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep9() {
    auto* page = Named(new QWidget, "pnlStep9");
    auto* l = new QGridLayout(page);
    rgLayout = Named(new QGroupBox(T(100)), "rgLayout");
    {
        auto* g = new QVBoxLayout(rgLayout);
        grpLayout = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            // The captions 101 to 103 become ids 0 to 2. Id 1 matters elsewhere: UpdateButtons
            // enables that button by the controller's rule for the reversed columnar layout.
            auto* rb = new QRadioButton(T(101 + i));
            rb->setObjectName(QStringLiteral("rbLayout%1").arg(i));
            grpLayout->addButton(rb, i);
            g->addWidget(rb);
        }
        connect(grpLayout, &QButtonGroup::idClicked, this, &TfrmQVXWizard::Changed);
    }
    rbColorsFonts = Named(new QRadioButton(T(136)), "rbColorsFonts");
    rbDataOnly = Named(new QRadioButton(T(137)), "rbDataOnly");
    // These two need a group of their own, apart from the layout buttons, as one choice must be
    // possible in each set.
    auto* colours = new QButtonGroup(page);
    colours->addButton(rbColorsFonts);
    colours->addButton(rbDataOnly);
    cbColorStyle = Named(new QComboBox, "cbColorStyle");
    // The position of a name is the StyleIndex in the values, so the order is part of the stored
    // settings.
    cbColorStyle->addItems(
        {QStringLiteral("Normal"), QStringLiteral("PriceList"), QStringLiteral("MSMoney"),
         QStringLiteral("Brick"), QStringLiteral("Desert"), QStringLiteral("Eggplant"),
         QStringLiteral("Lilac"), QStringLiteral("Maple"), QStringLiteral("Marine"),
         QStringLiteral("Rose"), QStringLiteral("Spruce"), QStringLiteral("Wheat")});
    lblStyle = Label(T(104), cbColorStyle, "lblStyle");
    auto* left = new QVBoxLayout;
    left->addWidget(rgLayout);
    left->addWidget(rbColorsFonts);
    left->addWidget(rbDataOnly);
    auto* style = new QHBoxLayout;
    style->addWidget(lblStyle);
    style->addWidget(cbColorStyle, 1);
    left->addLayout(style);
    left->addStretch(1);
    l->addLayout(left, 0, 0);
    gbPreview = Named(new QGroupBox(T(109)), "gbPreview");
    auto* pv = new QVBoxLayout(gbPreview);
    // The preview gets the controller itself and draws from its values. A change on the page must
    // therefore be stored first, which Changed does before UpdateButtons asks for the repaint.
    pbLayout = new TQVXLayoutPreview(W);
    pv->addWidget(pbLayout, 0, Qt::AlignCenter);
    l->addWidget(gbPreview, 0, 1);
    l->setColumnStretch(0, 1);
    connect(rbColorsFonts, &QRadioButton::toggled, this, &TfrmQVXWizard::Changed);
    connect(cbColorStyle, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    return page;
}

QWidget* TfrmQVXWizard::BuildStep10() {
    auto* page = Named(new QWidget, "pnlStep10");
    auto* l = new QVBoxLayout(page);
    edFileName = Named(new QLineEdit, "edFileName");
    btnFileName = Named(new QPushButton(QStringLiteral("...")), "btnFileName");
    btnFileName->setMaximumWidth(30);
    lblFileName = Label(T(79), edFileName, "lblFileName");
    l->addWidget(lblFileName);
    auto* file = new QHBoxLayout;
    file->addWidget(edFileName, 1);
    file->addWidget(btnFileName);
    l->addLayout(file);
    auto* g = new QGridLayout;
    auto* tableNames = Named(new TQVXDropDownBox, "cbTableNames");
    // The tables of the database are listed once, when the list is first
    // dropped down; the typed text stays.
    tableNames->OnDropDown = [this, tableNames] {
        // A filled list is not asked for again. After a failure it stays empty, so the next
        // drop-down tries once more; typing another file name empties it as well, because the
        // tables may then belong to another database.
        if (tableNames->count() > 0 || !OnTableNames) return;
        const QString typed = tableNames->currentText();
        QStringList names;
        try {
            names = OnTableNames();
        } catch (const Exception& e) {
            ShowProblem(e.Message());
        }
        // Adding items to an empty combo box can change its text, and that would reach Changed as
        // if the user had typed it. The typed text is put back before the flag is cleared.
        FLoading = true;
        tableNames->addItems(names);
        tableNames->setCurrentText(typed);
        FLoading = false;
    };
    cbTableNames = tableNames;
    cbTableNames->setEditable(true);
    lblTableName = Label(T(82), cbTableNames, "lblTableName");
    cbAccessVersion = Named(new QComboBox, "cbAccessVersion");
    cbAccessVersion->addItems({QStringLiteral("-"), QStringLiteral("97"), QStringLiteral("2000")});
    cbOOFileFilter = Named(new QComboBox, "cbOOFileFilter");
    lblOOFileFilter = Label(T(160), cbOOFileFilter, "lblOOFileFilter");
    edKeyGenerator = Named(new QLineEdit, "edKeyGenerator");
    lblKeyGenerator = Label(T(139), edKeyGenerator, "lblKeyGenerator");
    g->addWidget(lblTableName, 0, 0);
    g->addWidget(cbTableNames, 0, 1);
    g->addWidget(cbAccessVersion, 0, 2);
    g->addWidget(lblOOFileFilter, 1, 0);
    g->addWidget(cbOOFileFilter, 1, 1, 1, 2);
    g->addWidget(lblKeyGenerator, 2, 0);
    g->addWidget(edKeyGenerator, 2, 1, 1, 2);
    g->setColumnStretch(1, 1);
    l->addLayout(g);
    cbMerged = Named(new QCheckBox(T(127)), "cbMerged");
    l->addWidget(cbMerged);
    auto* rows = new QHBoxLayout;
    cbRowsPerFile = Named(new QCheckBox(T(98)), "cbRowsPerFile");
    edRowsPerFile = Named(new QLineEdit, "edRowsPerFile");
    edRowsPerFile->setValidator(new QIntValidator(0, 2147483647, edRowsPerFile));
    edRowsPerFile->setMaximumWidth(90);
    rows->addWidget(cbRowsPerFile);
    rows->addWidget(edRowsPerFile);
    rows->addStretch(1);
    l->addLayout(rows);
    rbActionAfterExport = Named(new QGroupBox(T(66)), "rbActionAfterExport");
    auto* a = new QHBoxLayout(rbActionAfterExport);
    grpActionAfter = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* rb = new QRadioButton(T(67 + i));
        rb->setObjectName(QStringLiteral("rbAction%1").arg(i));
        grpActionAfter->addButton(rb, i);
        a->addWidget(rb);
    }
    a->addStretch(1);
    l->addWidget(rbActionAfterExport);
    l->addStretch(1);

    // Runs for typing only, with every key: the name is checked at once and the problem line is
    // set or cleared. A visible table list is emptied, text included, and is listed anew on the
    // next drop-down.
    connect(edFileName, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (!W.FileNameValid(t))
            ShowProblem(FormatLangText(QStringLiteral("File name %s is not valid."), t));
        else
            ShowProblem({});
        if (cbTableNames->isVisible()) cbTableNames->clear();
        Changed();
    });
    connect(btnFileName, &QPushButton::clicked, this, &TfrmQVXWizard::btnFileNameClick);
    connect(cbTableNames, &QComboBox::currentTextChanged, this, &TfrmQVXWizard::Changed);
    connect(cbAccessVersion, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    connect(cbOOFileFilter, &QComboBox::currentIndexChanged, this, &TfrmQVXWizard::Changed);
    connect(edKeyGenerator, &QLineEdit::textChanged, this, &TfrmQVXWizard::Changed);
    connect(cbMerged, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    connect(cbRowsPerFile, &QCheckBox::toggled, this, &TfrmQVXWizard::Changed);
    connect(edRowsPerFile, &QLineEdit::textChanged, this, &TfrmQVXWizard::Changed);
    connect(grpActionAfter, &QButtonGroup::idClicked, this, &TfrmQVXWizard::Changed);
    return page;
}

// ---- format page ---------------------------------------------------------------------

void TfrmQVXWizard::BuildFormatPages() {
    // PropertiesToControls calls this on each load, so the buttons of the previous load go first.
    // The old layout is deleted too, since a widget that still has a layout does not accept
    // another.
    for (QAbstractButton* b : grpTableType->buttons()) {
        grpTableType->removeButton(b);
        delete b;
    }
    delete rgTableType->layout();
    const auto formats = W.OfferedFormats();
    auto* g = new QGridLayout(rgTableType);
    // Fewer than six formats stay in one column, otherwise two are used and the first takes the
    // odd one. Seven formats give 4 rows: index 3 is the last of the first column, index 5 stands
    // in row 1 of the second. With no formats the loop does not run, so the division by zero rows
    // cannot happen.
    const int columns = formats.size() < 6 ? 1 : 2;
    const int perColumn = int(formats.size() + columns - 1) / columns;
    for (size_t i = 0; i < formats.size(); ++i) {
        const TTableTypeExport t = formats[i];
        auto* rb = new QRadioButton(W.FormatCaption(t));
        rb->setObjectName(QStringLiteral("rbFormat_") + TableTypeName(t));
        rb->setEnabled(W.FormatSelectable(t));
        if (!W.FormatSelectable(t)) rb->setToolTip(QStringLiteral("Not available on this system"));
        // The format's number is the button's id, which lets checkedId() be turned straight back
        // into a format.
        grpTableType->addButton(rb, int(t));
        g->addWidget(rb, int(i) % perColumn, int(i) / perColumn);
    }
    g->setRowStretch(perColumn, 1);

    // Category page: one group per category with formats.
    for (QAbstractButton* b : grpCategory->buttons()) grpCategory->removeButton(b);
    auto* content = new QWidget;
    auto* cl = new QVBoxLayout(content);
    cl->setSpacing(1);
    cl->setContentsMargins(5, 5, 5, 5);
    for (TQVXFileCategory c : CategoryOrder()) {
        const TExportFormatTypes set = Categories.FormatsOf(c);
        if (!set) continue;
        auto* caption = new QLabel(QStringLiteral(" ") + CategoryCaption(c));
        caption->setAutoFillBackground(true);
        QPalette p = caption->palette();
        p.setColor(QPalette::Window, QtColorOf(Categories.BackColor));
        p.setColor(QPalette::WindowText, QtColorOf(Categories.TextFont.Color));
        caption->setPalette(p);
        QFont f = caption->font();
        f.setBold(Categories.TextFont.Bold());
        caption->setFont(f);
        // 18 pixels high, or as high as a larger font needs.
        caption->setMinimumHeight(std::max(18, caption->sizeHint().height()));
        cl->addWidget(caption);
        // The formats of a category in two columns, down the first one.
        std::vector<TTableTypeExport> members;
        for (TTableTypeExport t : formats)
            if (HasFormat(set, t)) members.push_back(t);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(4, 2, 4, 4);
        grid->setVerticalSpacing(2);
        // Rounded up, so the first column is the longer one: five formats give 3 rows, and index 3
        // starts the second column.
        const int rows = int(members.size() + 1) / 2;
        for (size_t i = 0; i < members.size(); ++i) {
            const TTableTypeExport t = members[i];
            auto* rb = new QRadioButton(W.FormatCaption(t));
            rb->setObjectName(QStringLiteral("rbCategory_") + TableTypeName(t));
            // A format in two categories has a button in each.
            grpCategory->addButton(rb);
            // The group's ids cannot serve here, as a format may have several buttons; a property
            // on each button carries the number instead.
            rb->setProperty("format", int(t));
            rb->setChecked(t == W.V.Format);
            rb->setEnabled(W.FormatSelectable(t));
            if (!W.FormatSelectable(t))
                rb->setToolTip(QStringLiteral("Not available on this system"));
            connect(rb, &QRadioButton::clicked, this, [this, t] { FormatClicked(int(t)); });
            grid->addWidget(rb, int(i) % rows, int(i) / rows);
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        cl->addLayout(grid);
    }
    cl->addStretch(1);
    // With exclusive buttons the twins of a format listed in two categories could not both be
    // checked. The price is that the group no longer unchecks the others, and a click on a checked
    // button clears it; FormatClicked sets all of them right afterwards.
    grpCategory->setExclusive(false);
    sbCategory->setWidget(content);
}

// Reads the page that is in use, categories or plain list. teParadox is the answer when no button
// is checked, so a caller that must not change the format has to look for a checked button itself.
TTableTypeExport TfrmQVXWizard::GetTableTypeIndex() const {
    if (ShowCategories) {
        for (QAbstractButton* b : grpCategory->buttons())
            if (b->isChecked()) return TTableTypeExport(b->property("format").toInt());
        return teParadox;
    }
    const int id = grpTableType->checkedId();
    return id >= 0 ? TTableTypeExport(id) : teParadox;
}

void TfrmQVXWizard::FormatClicked(int Format) {
    if (FLoading) return;
    // The other controls are stored before the format changes, so that SetFormat works from the
    // current file name and settings. The format read along the way does not matter, because the
    // next line sets the clicked one.
    ControlsToValues();
    W.SetFormat(TTableTypeExport(Format));
    FLoading = true;
    // Brings both format pages to the same choice, including twin buttons in other categories,
    // whichever page was clicked.
    for (QAbstractButton* b : grpCategory->buttons())
        b->setChecked(b->property("format").toInt() == Format);
    if (auto* b = grpTableType->button(Format)) b->setChecked(true);
    // The file name is shown again from the values, as a change of format may have altered it
    // there.
    edFileName->setText(W.V.FileName);
    // The filter list is filled on the first switch to OpenOffice only. For another format it
    // stays empty, and ControlsToValues then reads an empty filter name.
    if (W.V.Format == teOpenOffice && cbOOFileFilter->count() == 0) {
        cbOOFileFilter->addItems(FilterNames);
        cbOOFileFilter->setCurrentIndex(cbOOFileFilter->findText(W.V.FilterName));
    }
    FLoading = false;
    UpdateButtons();
}

// ---- loading and reading the pages -----------------------------------------------------

void TfrmQVXWizard::PropertiesToControls() {
    // Every setter below may send a change signal. Without the flag the first one would run
    // ControlsToValues and overwrite values not yet shown with the old contents of the controls.
    FLoading = true;
    const TQVXWizardValues& v = W.V;
    BuildFormatPages();
    if (auto* b = grpTableType->button(int(v.Format)))
        b->setChecked(true);
    else if (!grpTableType->buttons().isEmpty() && !ShowCategories) {
        // The stored format is not among those offered: the first offered one takes its place, in
        // the values too. As v refers to the same values, the lines below already see the new
        // format.
        grpTableType->buttons().first()->setChecked(true);
        W.V.Format = TTableTypeExport(grpTableType->id(grpTableType->buttons().first()));
    }
    cbCharacterSet->setCurrentIndex(v.CharacterSet);
    cbSelectedRecord->setChecked(v.SelectedRecord);
    cbAddTitle->setChecked(v.AddTitle);
    cbAddBlankRow->setChecked(v.AddBlankRow);
    cbBlankIfZero->setChecked(v.BlankIfZero);
    cbWithoutFieldMask->setChecked(v.WithoutFieldMask);
    (v.Fixed ? rbText2 : rbText1)->setChecked(true);
    if (auto* b = grpSeparator->button(v.SeparatorIndex)) b->setChecked(true);
    edSymbol->setText(v.OtherSymbol);
    cbRecSeparator->setCurrentText(v.RecordSeparatorText);
    cbQualifier->setCurrentText(v.QualifierText);
    // The check boxes, lists and fields are filled from the values without any test; ids that come
    // from button groups are looked up first, so an index without a button leaves that group as it
    // was.
    chkAddCreateTable->setChecked(v.AddCreateTable);
    chkMultiRowInsert->setChecked(v.MultiRowInsert);
    cbFieldNameCharset->setCurrentIndex(v.FieldNameCharCase);
    edCommit->setText(v.CommitTerm);
    cbSQLQuote->setCurrentText(v.SQLQuote);
    cbSQLTerm->setCurrentText(v.SQLTerm);
    edAddCommit->setText(v.AddCommitText);
    cbDateOrder->setCurrentIndex(v.DateOrder);
    edDateDelimiter->setText(v.DateDelimiter);
    edTimeDelimiter->setText(v.TimeDelimiter);
    cbFourDigitYear->setChecked(v.FourDigitYear);
    cbLeadingZerosInDate->setChecked(v.LeadingZerosInDate);
    edDecimalSymbol->setText(v.DecimalSymbol);
    edThousandSymbol->setText(v.ThousandSymbol);
    edCurrencyString->setText(v.CurrencyString);
    edTrue->setText(v.BooleanTrue);
    edFalse->setText(v.BooleanFalse);
    chkHeader->setChecked(v.HeaderOn);
    memoHeader->setPlainText(v.Header.join(u'\n'));
    chkFooter->setChecked(v.FooterOn);
    memoFooter->setPlainText(v.Footer.join(u'\n'));
    if (auto* b = grpOrientation->button(v.Orientation)) b->setChecked(true);
    edMarginLeft->setText(v.MarginLeft);
    edMarginTop->setText(v.MarginTop);
    edMarginRight->setText(v.MarginRight);
    edMarginBottom->setText(v.MarginBottom);
    chkAutofit->setChecked(v.AutoFit);
    if (auto* b = grpLayout->button(v.Layout)) b->setChecked(true);
    (v.ColorsFonts ? rbColorsFonts : rbDataOnly)->setChecked(true);
    cbColorStyle->setCurrentIndex(v.StyleIndex);
    edFileName->setText(v.FileName);
    cbTableNames->setCurrentText(v.TableName);
    cbAccessVersion->setCurrentIndex(v.AccessVersion);
    cbOOFileFilter->clear();
    if (v.Format == teOpenOffice) cbOOFileFilter->addItems(FilterNames);
    // findText gives -1 for a name that is not in the list, which leaves the box without a
    // selection.
    cbOOFileFilter->setCurrentIndex(cbOOFileFilter->findText(v.FilterName));
    edKeyGenerator->setText(KeyGenerator);
    cbMerged->setChecked(v.Merged);
    cbRowsPerFile->setChecked(v.RowsPerFileOn);
    edRowsPerFile->setText(v.RowsPerFileText);
    if (auto* b = grpActionAfter->button(v.ActionAfter)) b->setChecked(true);
    // Cleared before the calls that follow: FillColumnList ends in ShowColumn, which does nothing
    // while the flag is set. The restrictions come before UpdateButtons, since that decides again
    // about some of the same controls and needs the key generator's permission.
    FLoading = false;
    FillColumnList();
    ApplyRestrictions();
    UpdateButtons();
}

void TfrmQVXWizard::ControlsToValues() {
    // While the pages are being filled the controls hold a mixture of old and new, so nothing is
    // read.
    if (FLoading) return;
    TQVXWizardValues& v = W.V;
    if (!ShowCategories || !grpCategory->buttons().isEmpty()) {
        const TTableTypeExport t = GetTableTypeIndex();
        // In the plain list a missing selection leaves the stored format alone, where
        // GetTableTypeIndex alone would turn it into teParadox.
        if (ShowCategories || grpTableType->checkedId() >= 0) v.Format = t;
    }
    v.CharacterSet = cbCharacterSet->currentIndex();
    v.SelectedRecord = cbSelectedRecord->isChecked();
    v.AddTitle = cbAddTitle->isChecked();
    v.AddBlankRow = cbAddBlankRow->isChecked() && cbAddBlankRow->isEnabled();
    v.BlankIfZero = cbBlankIfZero->isChecked();
    v.WithoutFieldMask = cbWithoutFieldMask->isChecked();
    v.Fixed = rbText2->isChecked();
    v.SeparatorIndex = grpSeparator->checkedId();
    v.OtherSymbol = edSymbol->text();
    v.RecordSeparatorText = cbRecSeparator->currentText();
    v.QualifierText = cbQualifier->currentText();
    v.AddCreateTable = chkAddCreateTable->isChecked();
    v.MultiRowInsert = chkMultiRowInsert->isChecked();
    v.FieldNameCharCase = cbFieldNameCharset->currentIndex();
    v.CommitTerm = edCommit->text();
    v.SQLQuote = cbSQLQuote->currentText();
    v.SQLTerm = cbSQLTerm->currentText();
    v.AddCommitText = edAddCommit->text();
    v.DateOrder = cbDateOrder->currentIndex();
    v.DateDelimiter = edDateDelimiter->text();
    v.TimeDelimiter = edTimeDelimiter->text();
    v.FourDigitYear = cbFourDigitYear->isChecked();
    v.LeadingZerosInDate = cbLeadingZerosInDate->isChecked();
    v.DecimalSymbol = edDecimalSymbol->text();
    v.ThousandSymbol = edThousandSymbol->text();
    v.CurrencyString = edCurrencyString->text();
    v.BooleanTrue = edTrue->text();
    v.BooleanFalse = edFalse->text();
    v.HeaderOn = chkHeader->isChecked();
    // Splitting an empty text would give a list with one empty line, so an empty memo is stored as
    // an empty list. "a" and "b" on two lines become two entries, and loading joins them again
    // with the same line break.
    v.Header = memoHeader->toPlainText().isEmpty() ? QStringList()
                                                   : memoHeader->toPlainText().split(u'\n');
    v.FooterOn = chkFooter->isChecked();
    v.Footer = memoFooter->toPlainText().isEmpty() ? QStringList()
                                                   : memoFooter->toPlainText().split(u'\n');
    // checkedId() is -1 when no button is checked; the values then get 0, the first choice. The
    // layout, the style, the Access version and the action after the export are treated alike.
    v.Orientation = qMax(0, grpOrientation->checkedId());
    v.MarginLeft = edMarginLeft->text();
    v.MarginTop = edMarginTop->text();
    v.MarginRight = edMarginRight->text();
    v.MarginBottom = edMarginBottom->text();
    v.AutoFit = chkAutofit->isChecked();
    v.Layout = qMax(0, grpLayout->checkedId());
    v.ColorsFonts = rbColorsFonts->isChecked();
    v.StyleIndex = qMax(0, cbColorStyle->currentIndex());
    v.FileName = edFileName->text();
    v.TableName = cbTableNames->currentText();
    v.AccessVersion = qMax(0, cbAccessVersion->currentIndex());
    v.FilterName = cbOOFileFilter->currentIndex() >= 0 ? cbOOFileFilter->currentText() : QString();
    // The key generator is a member of the form and not one of the wizard values, so whoever takes
    // the results must fetch it from here.
    KeyGenerator = edKeyGenerator->text();
    v.Merged = cbMerged->isChecked();
    v.RowsPerFileOn = cbRowsPerFile->isChecked();
    v.RowsPerFileText = edRowsPerFile->text();
    v.ActionAfter = qMax(0, grpActionAfter->checkedId());
}

// The common end of nearly all change signals: it stores all pages at once and then refreshes
// every state, because one setting can show, hide or lock controls on another page.
void TfrmQVXWizard::Changed() {
    if (FLoading) return;
    ControlsToValues();
    UpdateButtons();
}

void TfrmQVXWizard::ApplyRestrictions() {
    // Applies the rights given to the user to controls that have no state of their own in the
    // controller, or in addition to it. It runs once per load, while UpdateButtons runs after
    // every change.
    const auto& ua = W.UserAccess;
    auto apply = [](QWidget* w, TQVXRestriction r) {
        w->setVisible(RestrictionVisible(r));
        w->setEnabled(RestrictionEnabled(r));
    };
    apply(lblFileName, ua.SourceFileName);
    apply(rbActionAfterExport, ua.ActionAfter);
    apply(lblRecSeparator, ua.RecordSeparator);
    apply(lblQualifier, ua.TextQualifier);
    apply(lblStyle, ua.ColorStyle);
    apply(gbPreview, ua.Layout);
    apply(pnlSQLTop, ua.SQLOptions);
    // Kept for later, because the field's visibility also depends on the format; UpdateButtons
    // combines the two.
    FKeyGeneratorAllowed = RestrictionVisible(ua.KeyGenerator);
    btnSpecs->setVisible(ua.Specification);
}

// Redraws everything that follows from the controller's state: controls, navigation buttons, shown
// page and headings. It can be called at any time outside a load and does not read the pages
// first, so a caller with unsaved input calls ControlsToValues before it. It sets and clears
// FLoading itself; the flag is not counted, so a load in progress would be ended by this call.
void TfrmQVXWizard::UpdateButtons() {
    const TTableTypeExport F = W.V.Format;
    const int step = W.Step();
    FLoading = true;
    SetState(rgTableType, W.State(wcTableType));
    SetState(cbSelectedRecord, W.State(wcSelectedRecord));
    SetState(cbAddTitle, W.State(wcAddTitle));
    SetState(cbAddBlankRow, W.State(wcAddBlankRow));
    SetState(cbWithoutFieldMask, W.State(wcWithoutFieldMask));
    SetState(rbText1, W.State(wcTextType));
    SetState(rbText2, W.State(wcTextType));
    SetState(rgSeparator, W.State(wcSeparator));
    SetState(edSymbol, W.State(wcOtherSymbol));
    SetState(cbQualifier, W.State(wcQualifier));
    SetState(cbRecSeparator, W.State(wcRecordSeparator));
    SetState(gbSQL, W.State(wcSQL));
    SetState(gbFormat, W.State(wcDataFormats));
    SetState(clbFields, W.State(wcColumnList));
    UpdateOrderButtons();
    miInsertSysVar->setEnabled(clbFields->isEnabled());
    for (QWidget* w :
         {static_cast<QWidget*>(cbTitleAlignment), static_cast<QWidget*>(cbDataAlignment)})
        SetState(w, W.State(wcAlignment));
    for (QWidget* w :
         {static_cast<QWidget*>(QVColorsCBTitle), static_cast<QWidget*>(QVColorsCBData),
          static_cast<QWidget*>(edTitleFont), static_cast<QWidget*>(edDataFont),
          static_cast<QWidget*>(btnTitleFont), static_cast<QWidget*>(btnDataFont)})
        SetState(w, W.State(wcColorsFonts));
    for (QWidget* w : {static_cast<QWidget*>(lblWidth), static_cast<QWidget*>(edWidth),
                       static_cast<QWidget*>(lblWidthFix)})
        w->setVisible(W.Visible(wcWidth));
    SetState(chkHeader, W.State(wcHeaderCheck));
    SetState(memoHeader, W.State(wcHeaderMemo));
    SetState(chkFooter, W.State(wcFooterCheck));
    SetState(memoFooter, W.State(wcFooterMemo));
    SetState(gbOrientation, W.State(wcOrientation));
    SetState(gbMargin, W.State(wcMargins));
    SetState(chkAutofit, W.State(wcAutoFit));
    imgOrientation->Orientation = qMax(0, grpOrientation->checkedId());
    imgOrientation->update();
    SetState(rgLayout, W.State(wcLayout));
    if (auto* b = grpLayout->button(1)) b->setEnabled(W.Enabled(wcReversedColumnar));
    rbColorsFonts->setVisible(W.Visible(wcColorChoice));
    rbDataOnly->setVisible(W.Visible(wcColorChoice));
    // Without a choice of colours only the plain data remain. The value is set by hand as well,
    // because the button's signal is ignored while FLoading is set.
    if (!W.Visible(wcColorChoice) && !rbDataOnly->isChecked()) {
        rbDataOnly->setChecked(true);
        W.V.ColorsFonts = false;
    }
    SetState(cbColorStyle, W.State(wcColorStyle));
    lblStyle->setVisible(W.Visible(wcColorStyle));
    pbLayout->update();

    SetState(edFileName, W.State(wcFileName));
    SetState(btnFileName, W.State(wcFileName));
    lblFileName->setVisible(W.Visible(wcFileName));
    lblTableName->setVisible(W.Visible(wcTableName));
    cbTableNames->setVisible(W.Visible(wcTableName));
    SetState(cbAccessVersion, W.State(wcAccessVersion));
    lblOOFileFilter->setVisible(W.Visible(wcFilterName));
    cbOOFileFilter->setVisible(W.Visible(wcFilterName));
    // Two conditions must meet: the user's right, remembered by ApplyRestrictions, and a format
    // for which the controller shows the field.
    const bool key = FKeyGeneratorAllowed && W.Visible(wcKeyGenerator);
    lblKeyGenerator->setVisible(key);
    edKeyGenerator->setVisible(key);
    edKeyGenerator->setEnabled(W.Enabled(wcKeyGenerator));
    cbMerged->setEnabled(W.Enabled(wcMerged));
    if (!cbMerged->isEnabled()) cbMerged->setChecked(false);
    cbRowsPerFile->setVisible(W.Visible(wcRowsPerFile));
    edRowsPerFile->setVisible(W.Visible(wcRowsPerFile));
    edRowsPerFile->setEnabled(cbRowsPerFile->isChecked());
    SetState(rbActionAfterExport, W.State(wcActionAfter));
    FLoading = false;

    btnPrev->setEnabled(step > 1);
    btnFirst->setEnabled(step > 1);
    btnNext->setEnabled(step < TQVXWizardController::StepCount);
    btnLast->setEnabled(step < TQVXWizardController::StepCount);
    btnCancel->setText(W.LastButtonCaption());
    // Return goes to Next as long as there is a next step, and on the last step to the button that
    // finishes the wizard.
    btnNext->setDefault(btnNext->isEnabled());
    btnCancel->setDefault(!btnNext->isEnabled());
    lblStep->setText(W.StepCaption());

    // Step 1 has two forms. With categories it shows stack page 0, without them page 1; from step
    // 2 on the step and the page have the same number.
    const int page = step == 1 && ShowCategories ? 0 : step;
    // Compared before the page is switched, since afterwards the two are equal. Without this test
    // each change on a page would throw the focus back to its first control.
    const bool turned = pnlSteps->currentIndex() != page;
    pnlSteps->setCurrentIndex(page);
    for (int i = 0; i < int(pnlStep.size()); ++i) pnlStep[size_t(i)]->setEnabled(i == page);
    if (turned) {
        // The focus goes to the first control of the new page.
        QWidget* current = pnlStep[size_t(page)];
        // The focus chain is a ring, so the walk ends when it returns to the page itself, and
        // earlier when it meets a widget outside the page. If no control fits, the focus stays
        // where it is.
        for (QWidget* w = current->nextInFocusChain(); w && w != current;
             w = w->nextInFocusChain()) {
            if (!current->isAncestorOf(w)) break;
            // isVisibleTo asks whether the control would show with the form, so this also works
            // while the form is not yet on the screen.
            if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    lblCaption->setText(W.StepHeader(step));
    lblDescription->setText(W.StepInfo(step));
    // The same text goes to the band and to the line beside the step counter, which belong to
    // different styles of the wizard.
    lblStepInfo->setText(W.StepInfo(step));
    (void)F;
}

void TfrmQVXWizard::changeEvent(QEvent* e) {
    // Refreshes the states when the window becomes active again, as things outside the form may
    // have changed meanwhile; losing the activation does nothing.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) UpdateButtons();
    // The arrows are painted pixmaps and do not follow a new palette, font or style, so they are
    // drawn again. btnUp is tested because such events can arrive before the column page is built.
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::FontChange ||
         e->type() == QEvent::StyleChange) &&
        btnUp)
        PaintOrderIcons();
    QDialog::changeEvent(e);
}

// ---- navigation -------------------------------------------------------------------

void TfrmQVXWizard::btnNextClick() {
    // The order holds for all navigation: store the input, clear the old problem, let the
    // controller move, then redraw. The page shown comes from the controller's step, so when the
    // controller does not move, the form stays on its page.
    ControlsToValues();
    ShowProblem({});
    W.Next();
    UpdateButtons();
}

void TfrmQVXWizard::btnPrevClick() {
    ControlsToValues();
    ShowProblem({});
    W.Back();
    UpdateButtons();
}

void TfrmQVXWizard::btnFirstClick() {
    GoToStep(1);
}

void TfrmQVXWizard::btnLastClick() {
    GoToStep(TQVXWizardController::StepCount);
}

// Shared by "<<", ">>" and the Alt+digit keys, so a jump stores the input exactly as a single step
// does.
void TfrmQVXWizard::GoToStep(int Step) {
    ControlsToValues();
    ShowProblem({});
    W.GoTo(Step);
    UpdateButtons();
}

namespace {

// Position of the underlined letter of a caption ("&Next >" gives 0), -1
// when it has none.
qsizetype MnemonicAt(const QString& Text) {
    // A doubled ampersand stands for a plain one, and both characters are skipped: "A&&B &C" gives
    // 5. An ampersand at the very end marks nothing, and the loop bound leaves it out.
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != u'&') continue;
        if (Text[i + 1] != u'&') return i;
        ++i;
    }
    return -1;
}

} // namespace

// Two controls of one page with the same underlined letter only take turns
// in the focus when it is pressed: the buttons below the pages keep
// theirs, and a later control of a page moves its mark to the first free
// letter of its caption (none when every letter is taken).
void TfrmQVXWizard::ResolveMnemonics() {
    // Collected from the navigation buttons in upper case, so that "n" and "N" count as the same
    // key.
    QSet<QChar> reserved;
    for (QPushButton* b : {btnSpecs, btnFirst, btnPrev, btnNext, btnLast, btnCancel})
        if (const qsizetype at = MnemonicAt(b->text()); at >= 0)
            reserved.insert(b->text()[at + 1].toUpper());
    for (QWidget* page : pnlStep) {
        if (!page) continue;
        // Each page starts again from the reserved letters only. Just one page is shown at a time,
        // so two pages may use the same letter.
        QSet<QChar> used = reserved;
        auto resolve = [&](const QString& text) {
            const qsizetype at = MnemonicAt(text);
            if (at < 0) return text;
            const QChar letter = text[at + 1].toUpper();
            if (!used.contains(letter)) {
                used.insert(letter);
                return text;
            }
            const QString plain = text.left(at) + text.mid(at + 1);
            for (qsizetype j = 0; j < plain.size(); ++j) {
                const QChar c = plain[j].toUpper();
                // A mark in front of a letter that follows an ampersand would form a doubled one
                // and show as text, so that place is skipped. For example "&Style" becomes
                // "S&tyle" when S is taken and T is free.
                if (c.isLetter() && !used.contains(c) && (j == 0 || plain[j - 1] != u'&')) {
                    used.insert(c);
                    return plain.left(j) + u'&' + plain.mid(j);
                }
            }
            return plain;
        };
        // Buttons are handled first, then labels with a buddy, then group titles, so an earlier
        // kind keeps its letter in a conflict. This runs once from the constructor; the format
        // buttons are made later by BuildFormatPages and keep the captions they come with.
        for (auto* b : page->findChildren<QAbstractButton*>())
            if (const QString t = resolve(b->text()); t != b->text()) b->setText(t);
        for (auto* l : page->findChildren<QLabel*>())
            if (l->buddy())
                if (const QString t = resolve(l->text()); t != l->text()) l->setText(t);
        for (auto* g : page->findChildren<QGroupBox*>())
            if (const QString t = resolve(g->title()); t != g->title()) g->setTitle(t);
    }
}

// An empty text hides the line, which is how the navigation methods and a corrected file name
// clear an old message.
void TfrmQVXWizard::ShowProblem(const QString& Text) {
    lblProblem->setText(Text);
    lblProblem->setVisible(!Text.isEmpty());
}

// Returns true only when the wizard may close. The checks run from the cheap ones to the
// questions, so the user is not asked for a confirmation while a value is still wrong; each
// failure leaves a message and the focus or the page where it can be corrected.
bool TfrmQVXWizard::ConfirmFinish() {
    ControlsToValues();
    if (!W.FileNameValid(W.V.FileName)) {
        ShowProblem(FormatLangText(QStringLiteral("File name %s is not valid."), W.V.FileName));
        edFileName->setFocus();
        return false;
    }
    // An SQL script needs a table name for its statements; a name made of blanks counts as
    // missing.
    if (W.V.Format == teSQL && W.V.TableName.trimmed().isEmpty()) {
        ShowProblem(FormatLangText(T(0), QStringLiteral("TableName")));
        cbTableNames->setFocus();
        return false;
    }
    if (const auto problem = W.Check()) {
        // Keep the user in the wizard, on the page of the value.
        W.GoTo(problem->Step);
        // The controller may not end on the wanted step. The form then goes to the last one, so
        // the message is not shown on an unrelated page in between.
        if (W.Step() != problem->Step) W.GoTo(TQVXWizardController::StepCount);
        UpdateButtons();
        // Shown after the page change, as the message belongs to the page now visible.
        ShowProblem(problem->Message);
        return false;
    }
    if (ConfirmExecuteStart &&
        DialogMessageBox(QStringLiteral("Do you want to start the export process?"), windowTitle(),
                         mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    // The question is put only when both the option is set and the controller finds that the
    // export would overwrite something; an answer other than Yes keeps the form open.
    if (ConfirmFileOverwrite && W.NeedsOverwriteQuestion() &&
        DialogMessageBox(
            FormatLangText(QStringLiteral("%s file exists. To overwrite this file?"), W.V.FileName),
            windowTitle(), mtConfirmation, mbYes | mbNo) != mrYes)
        return false;
    return true;
}

void TfrmQVXWizard::btnLastButtonClick() {
    // Before the last step the button is Cancel, and reject asks its own question. On the last
    // step IsRun is raised while the checks run and taken back when one of them fails, so it stays
    // set only for a wizard that really finishes.
    if (!W.OnLastStep()) {
        reject();
        return;
    }
    IsRun = true;
    if (!ConfirmFinish()) {
        IsRun = false;
        return;
    }
    IsCanceled = false;
    accept();
}

// QDialog also comes here for the Escape key and the window's close button, so the confirmation
// covers every way out. Returning without the base call keeps the dialog open, and IsCanceled is
// set only once the user has agreed.
void TfrmQVXWizard::reject() {
    if (ConfirmCancelExit &&
        DialogMessageBox(T(19), windowTitle(), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    IsCanceled = true;
    QDialog::reject();
}

void TfrmQVXWizard::btnFileNameClick() {
    ControlsToValues();
    QString name = W.V.FileName;
    if (QVXOpenSaveFileDialog(this, W.FilterExt(), false, name, T(80), InitialDir)) {
        // setText does not send textEdited, so the handler for typing is not run and Changed has
        // to be called here. When the dialog is left without a choice, nothing changes.
        edFileName->setText(name);
        Changed();
    }
}

// ---- column page ------------------------------------------------------------------

void TfrmQVXWizard::FillColumnList() {
    // Rebuilds the list from the controller's columns; the flag keeps the signals of clearing and
    // filling from changing those columns or the selection.
    FLoading = true;
    const int selected = W.SelectedColumn;
    clbFields->clear();
    for (int i = 0; i < W.ColumnCount(); ++i) {
        auto* item = new QListWidgetItem(W.ColumnCaption(i), clbFields);
        // The items do not accept drops themselves, so a dragged column can only land between two
        // others and never on top of one.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(W.Column(i).Visible ? Qt::Checked : Qt::Unchecked);
    }
    FLoading = false;
    // Restores the selection when that row still exists, otherwise the first row is chosen; an
    // empty list has none.
    if (selected >= 0 && selected < W.ColumnCount())
        clbFields->setCurrentRow(selected);
    else if (W.ColumnCount() > 0)
        clbFields->setCurrentRow(0);
    // Called directly because setCurrentRow sends no signal when the row is already current, and
    // the editors would then show old contents.
    ShowColumn(clbFields->currentRow());
}

void TfrmQVXWizard::ShowColumn(int Index) {
    if (FLoading) return;
    // Stored even when it is -1, so the controller knows that no column is selected; the editors
    // keep their last contents in that case.
    W.SelectedColumn = Index;
    if (Index < 0 || Index >= W.ColumnCount()) return;
    const TQVXColumn& c = W.Column(Index);
    // Filling the editors must not look like input. Under the flag CommitEditor returns at once,
    // so the shown column is not written back while it is half loaded.
    FLoading = true;
    edTitleCaption->setText(c.Title.Caption);
    cbTitleAlignment->setCurrentIndex(int(c.Title.Alignment));
    QVColorsCBTitle->SetColor(c.Title.Color);
    edTitleFont->setFont(QtFontOf(c.Title.Font));
    edTitleFont->setText(FontText(c.Title.Font));
    edTitleFont->setProperty("qvxFont", QVariant::fromValue(FontText(c.Title.Font)));
    cbDataAlignment->setCurrentIndex(int(c.Alignment));
    QVColorsCBData->SetColor(c.Color);
    edDataFont->setFont(QtFontOf(c.Font));
    edDataFont->setText(FontText(c.Font));
    edWidth->setText(QString::number(c.Width));
    FLoading = false;
}

void TfrmQVXWizard::CommitEditor(int Tag) {
    if (FLoading) return;
    const int row = clbFields->currentRow();
    // The list's row is taken as the truth and passed on first, because CommitColumn is told only
    // the kind of value and not the column.
    W.SelectedColumn = row;
    if (row < 0) return;
    switch (Tag) {
    case 1:
        W.CommitColumn(1, edTitleCaption->text(), 0);
        if (auto* item = clbFields->item(row)) {
            // The list entry shows the caption, so it follows the edit at once. The flag keeps
            // this setText from arriving as a change of the check mark.
            FLoading = true;
            item->setText(W.ColumnCaption(row));
            FLoading = false;
        }
        break;
    case 2:
        W.CommitColumn(2, {}, cbTitleAlignment->currentIndex());
        break;
    case 3:
        // The colour is handed over as its index in the box's table, not as a colour value.
        W.CommitColumn(3, {}, QVColorsCBTitle->TableIndex());
        break;
    case 5:
        W.CommitColumn(5, {}, cbDataAlignment->currentIndex());
        break;
    case 6:
        W.CommitColumn(6, {}, QVColorsCBData->TableIndex());
        break;
    case 9:
        W.CommitColumn(9, edWidth->text(), 0);
        break;
    default:
        break;
    }
}

void TfrmQVXWizard::PickFont(int Tag) {
    const int row = clbFields->currentRow();
    if (row < 0) return;
    TQVXColumn& c = W.Column(row);
    // A copy, so the dialog works apart from the column and leaving it changes nothing. Tag 4
    // means the title's font, the other tag in use, 7, the data font.
    const TFont current = Tag == 4 ? c.Title.Font : c.Font;
    QFontDialog dlg(QtFontOf(current), this);
    dlg.setObjectName(QStringLiteral("QVXFontDialog"));
    if (ExecDialog(dlg) != QDialog::Accepted) return;
    const TFont chosen = FontOfQt(dlg.currentFont(), current);
    W.SelectedColumn = row;
    W.CommitColumnFont(Tag, chosen);
    // Reads the column again, so the sample field shows what the controller has really stored.
    ShowColumn(row);
}

void TfrmQVXWizard::ColumnsContextMenu(const QPoint& At) {
    // The list reports the position relative to its viewport, not to its frame, so the viewport
    // does the conversion to screen coordinates.
    pmColumns->popup(clbFields->viewport()->mapToGlobal(At));
}

void TfrmQVXWizard::PaintOrderIcons() {
    // The arrows grow with the font, as the texts beside them do.
    const int size = std::max(16, fontMetrics().height());
    for (QToolButton* b : {btnUp, btnDown}) {
        b->setIconSize(QSize(size, size));
        b->setIcon(ArrowIcon(b == btnUp, b->palette(), size));
    }
}

void TfrmQVXWizard::UpdateOrderButtons() {
    const int row = clbFields->currentRow();
    // The list's own state: the page it is on may not be the one shown yet.
    const bool on = W.Enabled(wcColumnList) && row >= 0;
    // In a list of three, row 0 can only go down, row 2 only up and row 1 both ways; without a
    // selection both buttons are off.
    btnUp->setEnabled(on && row > 0);
    btnDown->setEnabled(on && row + 1 < clbFields->count());
}

void TfrmQVXWizard::MoveSelectedColumn(int Delta) {
    const int row = clbFields->currentRow();
    const int to = row + Delta;
    // The row is tested on its own because no selection is -1, and moving that down by one would
    // give 0, a valid target. The keyboard shortcuts come here without passing the buttons'
    // enabled state, so the ends of the list are checked here too.
    if (row < 0 || to < 0 || to >= W.ColumnCount()) return;
    W.MoveColumn(row, to);
    FillColumnList();
}

} // namespace QVX
