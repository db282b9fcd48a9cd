/*
 * Fills the table of platform hooks with functions built on Qt: message boxes, wait cursor,
 * opening files, clipboard and event processing. InstallQtPlatformHooks assigns them and
 * UninstallQtPlatformHooks empties them again. The latter shares WaitCursorDepth with
 * QtSetWaitCursor, so that wait cursors still set can be taken off at the end.
 */
#include <QVExport/platform/widgets/QtHooks.h>

#include <QVExport/platform/Hooks.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace QVX {

namespace {

// Override cursors set by the wait hook and not yet restored.
int WaitCursorDepth = 0;

int QtMessageBox(const QString& Text, const QString& Caption, TMsgDlgType Type, int Buttons) {
    QMessageBox box(MessageBoxIcon(Type), Caption, Text);
    // Texts come from data and exceptions: never interpret them as markup.
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButtons std;
    if (Buttons & mbYes) std |= QMessageBox::Yes;
    if (Buttons & mbNo) std |= QMessageBox::No;
    if (Buttons & mbOK) std |= QMessageBox::Ok;
    if (Buttons & mbCancel) std |= QMessageBox::Cancel;
    // With none of the four known bits set the box still gets an OK button, which the switch below
    // reports as mrOk.
    if (!std) std = QMessageBox::Ok;
    box.setStandardButtons(std);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    default:
        return mrNone;
    }
}

void QtSetWaitCursor(bool Wait) {
    if (Wait) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        ++WaitCursorDepth;
    } else if (WaitCursorDepth > 0) {
        // Qt stacks override cursors, so two calls with true need two with false. The count keeps
        // a surplus false from removing a cursor set elsewhere.
        QGuiApplication::restoreOverrideCursor();
        --WaitCursorDepth;
    }
}

} // namespace

QMessageBox::Icon MessageBoxIcon(TMsgDlgType Type) {
    switch (Type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

void InstallQtPlatformHooks() {
    // The cast fails for a null instance and for a plain QCoreApplication or QGuiApplication,
    // neither of which can show a QMessageBox.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto& h = PlatformHooks();
    h.MessageBox = QtMessageBox;
    h.SetWaitCursor = QtSetWaitCursor;
    h.ShellOpen = [](const QString& FileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(FileName));
    };
    h.SetClipboardText = [](const QString& Text) {
        if (QClipboard* c = QGuiApplication::clipboard()) c->setText(Text);
    };
    h.GetClipboardText = []() -> QString {
        QClipboard* c = QGuiApplication::clipboard();
        return c ? c->text() : QString();
    };
    h.ProcessMessages = [] { QCoreApplication::processEvents(); };
}

void UninstallQtPlatformHooks() {
    auto& h = PlatformHooks();
    h.MessageBox = {};
    h.SetWaitCursor = {};
    h.ShellOpen = {};
    h.SetClipboardText = {};
    h.GetClipboardText = {};
    h.ProcessMessages = {};
    // Cursors can be restored while an application exists; without one the count is just cleared,
    // so a later install starts at 0.
    if (QCoreApplication::instance())
        while (WaitCursorDepth > 0) {
            QGuiApplication::restoreOverrideCursor();
            --WaitCursorDepth;
        }
    WaitCursorDepth = 0;
}

} // namespace QVX
