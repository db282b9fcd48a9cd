/*
 * Drives the progress window and the hooks that tie the library to Qt, and checks what a user or
 * the application would see. The first tests work on a TfrmQVXProcess directly: they call its
 * setters, button, key and close handling and read the outcome back from its child widgets. The
 * later ones share a fixture that installs the hooks before a test and removes them afterwards,
 * because the hook table and the form factory are global. A message box blocks its caller, so the
 * helper that answers it has to be running before the box is opened.
 */
#include <QVExport/platform/Hooks.h>
#include <QVExport/ui/QVXProcess.h>
#include <QVExport/ui/QVXQtHooks.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Keeps the event loop turning for at least ms milliseconds so that timers can fire, which a plain
// sleep would prevent. Each processEvents call returns early when nothing is pending, so it is the
// clock that ends the loop.
void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(ProgressForm, LayoutAndInitialState) {
    TfrmQVXProcess f;
    EXPECT_EQ(f.size(), QSize(442, 87));
    EXPECT_FALSE(f.isModal());
    EXPECT_FALSE(f.CancelPressed());

    struct {
        const char* Name;
        QRect Geometry;
    } cases[] = {
        {"Bevel", {0, 0, 442, 87}},       {"Animate", {8, 4, 427, 45}},
        {"lblStatus", {8, 54, 339, 13}},  {"ProgressBar", {10, 68, 337, 10}},
        {"btnCancel", {355, 53, 75, 25}},
    };
    for (const auto& c : cases) {
        // The lookup goes by object name, so the names in the table are part of what is tested:
        // renaming a child widget fails here.
        auto* w = f.findChild<QWidget*>(QString::fromLatin1(c.Name));
        ASSERT_NE(w, nullptr) << c.Name;
        // Geometry is relative to the parent. Animate lies on Bevel, but Bevel starts at 0,0, so
        // its numbers are form coordinates as well.
        EXPECT_EQ(w->geometry(), c.Geometry) << c.Name;
    }
    // The animation sits on the panel.
    EXPECT_EQ(f.Animate->parentWidget(), f.Bevel);

    auto* bar = f.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(f.Position(), 0);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(f.findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(),
              QStringLiteral("&Cancel"));

    const Qt::WindowFlags fl = f.windowFlags();
    EXPECT_TRUE(fl.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(fl.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(fl.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(fl.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(fl.testFlag(Qt::WindowContextHelpButtonHint));
}

TEST(ProgressForm, CentredOnScreen) {
    TfrmQVXProcess f;
    f.Show();
    QCoreApplication::processEvents();
    const QPoint c = QGuiApplication::primaryScreen()->availableGeometry().center();
    const QPoint d = f.frameGeometry().center() - c;
    // The length is |dx| + |dy|, so an offset of 25,15 passes and 25,16 fails. The slack leaves
    // room for the window frame and rounding.
    EXPECT_LE(d.manhattanLength(), 40) << d.x() << "," << d.y();
}

TEST(ProgressForm, TextsReachTheControls) {
    TfrmQVXProcess f;
    f.SetCaption(QStringLiteral("Exporting <b>"));
    f.SetStatus(QStringLiteral("Rows <i>1</i> (3/10)"));
    f.SetButtonCaption(QStringLiteral("&OK"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Exporting <b>"));
    EXPECT_EQ(f.lblStatus->text(), QStringLiteral("Rows <i>1</i> (3/10)"));
    // text() returns the raw string in either format, so this check is the one showing that the
    // tags are displayed literally and not rendered.
    EXPECT_EQ(f.lblStatus->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.Status(), f.lblStatus->text());
    EXPECT_EQ(f.btnCancel->text(), QStringLiteral("&OK"));
    EXPECT_EQ(f.ButtonCaption(), QStringLiteral("&OK"));
}

TEST(ProgressForm, CancelButtonSetsFlagAndKeepsWindow) {
    TfrmQVXProcess f;
    f.Show();
    f.btnCancel->click();
    EXPECT_TRUE(f.CancelPressed());
    EXPECT_TRUE(f.isVisible());
    // The run may reset the flag; the button sets it again.
    f.SetCancelPressed(false);
    EXPECT_FALSE(f.CancelPressed());
    f.btnCancel->click();
    EXPECT_TRUE(f.CancelPressed());
}

TEST(ProgressForm, ClosingTheWindowCancels) {
    TfrmQVXProcess f;
    f.Show();
    // The close event is delivered before close() returns. The window staying visible shows that
    // the event was turned down and only recorded as a cancel.
    f.close();
    EXPECT_TRUE(f.CancelPressed());
    // Still there, so that a run waiting for confirmation can be answered.
    EXPECT_TRUE(f.isVisible());
}

TEST(ProgressForm, EscapeCancelsLikeTheButton) {
    TfrmQVXProcess f;
    f.Show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the form, so the test does not depend on the window having keyboard focus.
    QCoreApplication::sendEvent(&f, &esc);
    EXPECT_TRUE(f.CancelPressed());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.result(), 0);
}

TEST(ProgressForm, BarRangePositionAndVisibility) {
    TfrmQVXProcess f;
    f.SetRange(0, 250);
    f.SetPosition(120);
    EXPECT_EQ(f.Minimum(), 0);
    EXPECT_EQ(f.Maximum(), 250);
    EXPECT_EQ(f.Position(), 120);
    EXPECT_EQ(f.ProgressBar->value(), 120);
    // Out-of-range values stay readable at the nearest end instead of being
    // dropped.
    f.SetPosition(300);
    // QProgressBar::setValue ignores values outside its range, so without clamping in the form the
    // bar would still read 120.
    EXPECT_EQ(f.Position(), 250);
    f.SetPosition(-5);
    EXPECT_EQ(f.Position(), 0);
    // Shrinking the range keeps the position inside it.
    f.SetPosition(200);
    // QProgressBar::setRange resets a value that no longer fits, so the form has to carry the 200
    // over as 50.
    f.SetRange(0, 50);
    EXPECT_EQ(f.Position(), 50);

    // isVisible() is true only when the parents are shown too, so the form must be up before the
    // bar is checked.
    f.Show();
    f.SetBarVisible(false);
    EXPECT_FALSE(f.ProgressBar->isVisible());
    f.SetBarVisible(true);
    EXPECT_TRUE(f.ProgressBar->isVisible());
}

TEST(ProgressForm, AnimationRunsOnlyWhileActive) {
    TfrmQVXProcess f;
    f.Show();
    EXPECT_FALSE(f.Animate->Active());
    Pump(150);
    EXPECT_EQ(f.Animate->Frame(), 0);

    f.SetAnimationActive(true);
    EXPECT_TRUE(f.Animate->Active());
    Pump(300);
    EXPECT_GT(f.Animate->Frame(), 0);

    f.SetAnimationActive(false);
    EXPECT_FALSE(f.Animate->Active());
    // Read after stopping, so the comparison shows that the animation stands still, whichever
    // frame it stopped on.
    const int frame = f.Animate->Frame();
    Pump(150);
    EXPECT_EQ(f.Animate->Frame(), frame);
    f.Repaint();
}

TEST(ProgressForm, TopmostOnlyWhileApplicationIsActive) {
    TfrmQVXProcess f;
    f.Show();
    QCoreApplication::processEvents();
    const QPoint pos = f.pos();

    // Called directly, so the result does not depend on how the desktop hands out focus. Changing
    // window flags hides a QWidget, hence the checks that visibility, position and size survive
    // each switch.
    f.ApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), pos);
    EXPECT_EQ(f.size(), QSize(442, 87));

    f.ApplicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.pos(), pos);
    // Left set, this attribute would keep later shows of the window from activating it.
    EXPECT_FALSE(f.testAttribute(Qt::WA_ShowWithoutActivating));
    // Re-showing does not count as a cancel.
    EXPECT_FALSE(f.CancelPressed());
}

TEST(ProgressForm, HiddenFormIgnoresApplicationState) {
    TfrmQVXProcess f;
    const bool before = f.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Sends the state that would flip the current flag: inactive if the form is topmost, active if
    // not. Either way a hidden form that reacted would be caught.
    f.ApplicationStateChanged(before ? Qt::ApplicationInactive : Qt::ApplicationActive);
    EXPECT_EQ(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint), before);
    EXPECT_FALSE(f.isVisible());
}

// --- Hooks -------------------------------------------------------------------

class QtHooksTest : public ::testing::Test {
protected:
    void SetUp() override { InstallQtHooks(); }
    void TearDown() override {
        // Some tests have uninstalled the hooks themselves, so a second call must do no harm.
        UninstallQtHooks();
        // A sink set by a test captures one of its locals by reference and must not outlive it.
        PlatformHooks().MessageSink = {};
    }
};

TEST_F(QtHooksTest, InstallsEveryHookAndUninstallRestoresDefaults) {
    // A reference to the global table, so the checks after uninstalling see the emptied entries.
    auto& h = PlatformHooks();
    EXPECT_TRUE(h.MessageBox && h.SetWaitCursor && h.ShellOpen && h.SetClipboardText &&
                h.GetClipboardText && h.ProcessMessages);
    ASSERT_TRUE(ProgressFormFactory());
    std::unique_ptr<IQVXProgressForm> form = ProgressFormFactory()();
    EXPECT_NE(dynamic_cast<TfrmQVXProcess*>(form.get()), nullptr);
    form.reset();

    UninstallQtHooks();
    EXPECT_FALSE(h.MessageBox || h.SetWaitCursor || h.ShellOpen || h.SetClipboardText ||
                 h.GetClipboardText || h.ProcessMessages);
    EXPECT_FALSE(ProgressFormFactory());
    // Headless again: the sink receives the text and the box answers OK.
    QString sunk;
    h.MessageSink = [&](const QString& t, TMsgDlgType) { sunk = t; };
    EXPECT_EQ(ShowMessageBox(QStringLiteral("hello"), {}, mtInformation, mbOK), mrOk);
    EXPECT_EQ(sunk, QStringLiteral("hello"));
}

TEST_F(QtHooksTest, ClipboardRoundTrip) {
    auto& h = PlatformHooks();
    // Covers a tab, a CRLF, non-ASCII letters and an emoji that takes two UTF-16 units. Writing
    // and reading are each checked against Qt's clipboard, so matching errors in both hooks cannot
    // cancel out.
    const QString text = QStringLiteral("a\tb\r\nä€😀");
    h.SetClipboardText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    QGuiApplication::clipboard()->setText(QStringLiteral("from the app"));
    EXPECT_EQ(h.GetClipboardText(), QStringLiteral("from the app"));
}

TEST_F(QtHooksTest, WaitCursorIsBalanced) {
    auto& h = PlatformHooks();
    // Qt keeps override cursors on a stack. The hook may pop only what it pushed itself, and this
    // entry below makes a surplus pop visible.
    QGuiApplication::setOverrideCursor(Qt::PointingHandCursor); // the application's own
    h.SetWaitCursor(true);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    h.SetWaitCursor(false);
    h.SetWaitCursor(false); // unmatched: must not pop the application's cursor
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);

    h.SetWaitCursor(true);
    UninstallQtHooks(); // drops the wait cursor still set
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QGuiApplication::restoreOverrideCursor();
    // Null means the stack is empty, so the hook left no cursor behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Stands in for the desktop when a file URL is opened. Qt calls the handler by slot name, which is
// why the class needs Q_OBJECT and the .moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& u) { Urls << u; }
};

TEST_F(QtHooksTest, ShellOpenAsksForTheLocalFile) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    // The space and the # matter: parsed as a URL string, the path would lose "#1.htm" to the
    // fragment.
    const bool ok = PlatformHooks().ShellOpen(QStringLiteral("/tmp/out dir/report#1.htm"));
    // Removed before the checks, since a failing ASSERT leaves the function and catcher is a
    // local.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(ok);
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_TRUE(catcher.Urls[0].isLocalFile());
    EXPECT_EQ(catcher.Urls[0].toLocalFile(), QStringLiteral("/tmp/out dir/report#1.htm"));
}

namespace {

// Answers the next modal message box from the event loop: clicks Press, or
// closes the box when Press is NoButton. Gives up after a few seconds so a
// fault cannot hang the test; polling ends with the scope.
class TAnswerNextBox {
public:
    bool Seen = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::TextFormat Format = Qt::AutoText;

    // Only starts the timer; the polling happens inside the event loop of the modal box, while the
    // caller is blocked in it.
    explicit TAnswerNextBox(QMessageBox::StandardButton Press) {
        FClock.start();
        QObject::connect(&FTimer, &QTimer::timeout, [this, Press] {
            QWidget* w = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box && FClock.elapsed() < 5000) return;
            FTimer.stop();
            if (!box) {
                // After the time limit another kind of modal window is closed as well, so the
                // blocked call can return. Seen stays false and the test fails.
                if (w) w->close();
                return;
            }
            // Everything is copied before answering, because the box may be gone once the call
            // returns.
            Seen = true;
            Title = box->windowTitle();
            Text = box->text();
            Icon = box->icon();
            Buttons = box->standardButtons();
            Format = box->textFormat();
            if (Press == QMessageBox::NoButton)
                box->close();
            else if (QAbstractButton* b = box->button(Press))
                b->click();
            else
                box->close();
        });
        FTimer.start(10);
    }

private:
    // Destroying the timer drops its connection, so the lambda cannot run with a dangling this.
    QTimer FTimer;
    QElapsedTimer FClock;
};

} // namespace

// Each row gives the request, the simulated answer and the expected box. Closing an OK-only box
// yields mrOk, closing OK/Cancel yields mrCancel, and a request with no buttons still shows OK.
TEST_F(QtHooksTest, MessageBoxShowsAndAnswers) {
    struct {
        TMsgDlgType Type;
        int Buttons;
        QMessageBox::StandardButton Press;
        QMessageBox::Icon Icon;
        QMessageBox::StandardButtons Shown;
        int Result;
    } cases[] = {
        {mtInformation, mbOK, QMessageBox::NoButton, QMessageBox::Information, QMessageBox::Ok,
         mrOk},
        {mtError, mbOK, QMessageBox::Ok, QMessageBox::Critical, QMessageBox::Ok, mrOk},
        {mtConfirmation, mbYes | mbNo, QMessageBox::No, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, mrNo},
        {mtConfirmation, mbYes | mbNo, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, mrYes},
        {mtWarning, mbOK | mbCancel, QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, mrCancel},
        {mtWarning, mbOK | mbCancel, QMessageBox::NoButton, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, mrCancel},
        {mtCustom, 0, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok, mrOk},
    };
    int i = 0;
    for (const auto& c : cases) {
        TAnswerNextBox seen(c.Press);
        // The tags and the running number, for example "<b>bad</b> 2", show that the text arrives
        // unaltered and belongs to this case.
        const QString text = QStringLiteral("Error in data export.: <b>bad</b> %1").arg(i);
        const int r = ShowMessageBox(text, QStringLiteral("Caption"), c.Type, c.Buttons);
        ASSERT_TRUE(seen.Seen) << i;
        EXPECT_EQ(r, c.Result) << i;
        EXPECT_EQ(seen.Title, QStringLiteral("Caption")) << i;
        EXPECT_EQ(seen.Text, text) << i;
        EXPECT_EQ(seen.Icon, c.Icon) << i;
        EXPECT_EQ(seen.Buttons, c.Shown) << i;
        EXPECT_EQ(seen.Format, Qt::PlainText) << i;
        ++i;
    }
}

#include "test_progress.moc"
