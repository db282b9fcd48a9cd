/*
 * Shows the progress window of an export run. The cancel button, Escape and the close box only set
 * FCancelPressed; none of them hides the window, and the flag is read through CancelPressed.
 * TQVXFileAnimation paints two folders and, while its timer runs, a sheet flying between them. The
 * stay-on-top hint follows the activation of the application through SetStayOnTop, which guards
 * against the events its own change causes.
 */
#include <QVExport/ui/QVXProcess.h>

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QtMath>

namespace QVX {

// --- TQVXFileAnimation -------------------------------------------------------

TQVXFileAnimation::TQVXFileAnimation(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // At 50 ms a step, the 34 frames make one flight of 1.7 seconds.
    FTimer.setInterval(50);
    connect(&FTimer, &QTimer::timeout, this, &TQVXFileAnimation::Step);
}

void TQVXFileAnimation::SetActive(bool v) {
    // A repeated call with the same state must not throw a running flight back to frame 0.
    if (v == FTimer.isActive()) return;
    FFrame = 0;
    if (v)
        FTimer.start();
    else
        FTimer.stop();
    update();
}

void TQVXFileAnimation::Step() {
    FFrame = (FFrame + 1) % FrameCount;
    update();
}

static void DrawFolder(QPainter& p, const QRect& r) {
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(r.x(), r.y(), r.width() / 3, 5);
    p.drawRect(r.x(), r.y() + 4, r.width(), r.height() - 4);
    p.setBrush(QColor(250, 220, 110));
    p.drawRect(r.x() + 3, r.y() + 10, r.width() - 3, r.height() - 10);
}

void TQVXFileAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In the 427 by 45 area the form gives it, top is 45 - 32 - 4 = 9 and the folders start at x =
    // 24 and x = 359.
    const int fw = 44, fh = 32, top = height() - fh - 4;
    const QRect src(24, top, fw, fh), dst(width() - 24 - fw, top, fw, fh);
    DrawFolder(p, src);
    DrawFolder(p, dst);
    if (!FTimer.isActive()) return;

    // One sheet on an arc from the left folder into the right one.
    const double t = double(FFrame) / (FrameCount - 1);
    // The sheet is 12 wide, so taking off 6 centres it on the path: at this size x runs from 39 to
    // 374. The sine lifts y from 9 at the ends to about 2 in the middle. Dividing by FrameCount -
    // 1 makes the last frame, 33, land exactly on the right folder.
    const double x0 = src.center().x(), x1 = dst.center().x();
    const int x = int(x0 + (x1 - x0) * t) - 6;
    const int y = int(top - 2 - qSin(t * M_PI) * (top - 2)) + 2;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(x, y, 12, 15);
    p.setPen(QColor(0, 0, 160));
    for (int i = 0; i < 3; ++i) p.drawLine(x + 2, y + 4 + i * 3, x + 10, y + 4 + i * 3);
}

// --- TfrmQVXProcess ----------------------------------------------------------

TfrmQVXProcess::TfrmQVXProcess(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmQVXProcess"));
    setFixedSize(442, 87);
    setModal(false);

    Bevel = new QFrame(this);
    Bevel->setObjectName(QStringLiteral("Bevel"));
    Bevel->setGeometry(0, 0, 442, 87);
    Bevel->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel->setLineWidth(1);
    Bevel->setMidLineWidth(0);

    Animate = new TQVXFileAnimation(Bevel);
    Animate->setObjectName(QStringLiteral("Animate"));
    Animate->setGeometry(8, 4, 427, 45);

    // The label, bar and button are siblings of Bevel and created after it, which stacks them
    // above the frame; made earlier, they would lie beneath it.
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setGeometry(8, 54, 339, 13);
    lblStatus->setFixedSize(339, 13);
    // Status texts are shown literally, even if they contain something like a tag.
    lblStatus->setTextFormat(Qt::PlainText);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(10, 68, 337, 10);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(355, 53, 75, 25);
    btnCancel->setCursor(Qt::ArrowCursor);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmQVXProcess::btnCancelClick);

    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    // The window is not shown yet, so the hint can be set directly; later changes go through
    // SetStayOnTop, which has to restore a visible window.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &TfrmQVXProcess::ApplicationStateChanged);
}

TfrmQVXProcess::~TfrmQVXProcess() {
    Animate->SetActive(false);
}

void TfrmQVXProcess::SetCaption(const QString& s) {
    setWindowTitle(s);
}
void TfrmQVXProcess::SetStatus(const QString& s) {
    lblStatus->setText(s);
}
QString TfrmQVXProcess::Status() const {
    return lblStatus->text();
}
void TfrmQVXProcess::SetButtonCaption(const QString& s) {
    btnCancel->setText(s);
}
QString TfrmQVXProcess::ButtonCaption() const {
    return btnCancel->text();
}

// An inverted range collapses to Min. The position is read first because QProgressBar resets a
// value that falls outside its new range: at 80, changing 0..100 to 0..50 leaves the bar at 50,
// not empty.
void TfrmQVXProcess::SetRange(int Min, int Max) {
    if (Max < Min) Max = Min;
    const int pos = ProgressBar->value();
    ProgressBar->setRange(Min, Max);
    SetPosition(pos);
}

int TfrmQVXProcess::Minimum() const {
    return ProgressBar->minimum();
}
int TfrmQVXProcess::Maximum() const {
    return ProgressBar->maximum();
}

// The bar ignores values outside its range; keep it at the nearest end.
void TfrmQVXProcess::SetPosition(int v) {
    ProgressBar->setValue(qBound(ProgressBar->minimum(), v, ProgressBar->maximum()));
}

int TfrmQVXProcess::Position() const {
    return ProgressBar->value();
}
void TfrmQVXProcess::SetBarVisible(bool v) {
    ProgressBar->setVisible(v);
}
void TfrmQVXProcess::SetAnimationActive(bool v) {
    Animate->SetActive(v);
}
void TfrmQVXProcess::Show() {
    show();
}
void TfrmQVXProcess::Repaint() {
    repaint();
}

void TfrmQVXProcess::btnCancelClick() {
    FCancelPressed = true;
}

// The base reject() is left out on purpose of the rule above: it would hide the window.
void TfrmQVXProcess::reject() {
    FCancelPressed = true;
}

// Closing cancels like the button. The window stays until the run frees it:
// a hidden window could never be confirmed at the end of the run.
void TfrmQVXProcess::closeEvent(QCloseEvent* e) {
    FCancelPressed = true;
    e->ignore();
}

void TfrmQVXProcess::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    // ApplicationStateChanged skips a hidden window, so the activation of the window itself brings
    // the hint up to date.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) SetStayOnTop(true);
}

void TfrmQVXProcess::ApplicationStateChanged(Qt::ApplicationState State) {
    if (!isVisible()) return;
    SetStayOnTop(State == Qt::ApplicationActive);
}

void TfrmQVXProcess::SetStayOnTop(bool v) {
    // Hiding and showing the window can raise an ActivationChange that leads back here;
    // FChangingFlags stops that recursion. An unchanged hint returns early, which spares the
    // window a needless hide and show.
    if (FChangingFlags || windowFlags().testFlag(Qt::WindowStaysOnTopHint) == v) return;
    FChangingFlags = true;
    const bool wasVisible = isVisible();
    const QPoint p = pos();
    // Changing the flags hides the window; show it again where it was and
    // without taking the activation.
    setWindowFlag(Qt::WindowStaysOnTopHint, v);
    if (wasVisible) {
        // The attribute is only borrowed for this show() and then gets its former value back.
        const bool noActivate = testAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        move(p);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
    }
    FChangingFlags = false;
}

} // namespace QVX
