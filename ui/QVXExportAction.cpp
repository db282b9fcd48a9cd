/*
 * Exports the focused control through the wizard. CreateEngineForControl alone decides what can be
 * exported, and both the enabled state and the run ask it, so they follow one rule. A focus change
 * updates the enabled state; a trigger looks up the focus again and builds a fresh engine for that
 * run.
 */
#include <QVExport/ui/QVXExportAction.h>

#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/platform/widgets/Grids.h>
#include <QVExport/platform/widgets/ListView.h>
#include <QVExport/sources/QVXEngStrings.h>
#include <QVExport/sources/QVXEngWW.h>
#include <QVExport/sources/widgets/QVXEngDBGrid.h>
#include <QVExport/sources/widgets/QVXEngLV.h>
#include <QVExport/sources/widgets/QVXEngSG.h>
#include <QVExport/ui/QVXWizard.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace QVX {

std::unique_ptr<TQVXCustomDataEngine> CreateEngineForControl(QObject* Control) {
    if (!Control) return nullptr;
    bool ww = false, tms = false;
    // A match that sets neither flag falls through to the class checks below.
    if (PropIsDBGrid(Control, ww, tms)) {
        if (ww) {
            auto e = std::make_unique<TQVXwwDBGridDataEngine>();
            e->SetDBGrid(Control);
            return e;
        }
        if (tms) {
            auto e = std::make_unique<TQVXDBAdvStringGridDataEngine>();
            e->SetDBGrid(Control);
            return e;
        }
    }
    if (auto* lv = qobject_cast<TListView*>(Control)) {
        auto e = std::make_unique<TQVXListViewDataEngine>();
        e->SetListView(lv);
        return e;
    }
    if (auto* g = qobject_cast<TDBGrid*>(Control)) {
        auto e = std::make_unique<TQVXDBGridDataEngine>();
        e->SetDBGrid(g);
        return e;
    }
    if (auto* sg = qobject_cast<TStringGrid*>(Control)) {
        auto e = std::make_unique<TQVXStringGridDataEngine>();
        e->SetStringGrid(sg);
        return e;
    }
    QStringList lines;
    bool strings = false;
    if (auto* m = qobject_cast<QPlainTextEdit*>(Control)) {
        strings = true;
        const QString t = m->toPlainText();
        // Splitting an empty text would give one empty line, so an empty memo is kept at no lines.
        if (!t.isEmpty()) lines = t.split(u'\n');
    } else if (auto* m = qobject_cast<QTextEdit*>(Control)) {
        strings = true;
        const QString t = m->toPlainText();
        if (!t.isEmpty()) lines = t.split(u'\n');
    } else if (auto* l = qobject_cast<QListWidget*>(Control)) {
        strings = true;
        for (int i = 0; i < l->count(); ++i) lines.append(l->item(i)->text());
    } else if (auto* c = qobject_cast<QComboBox*>(Control)) {
        strings = true;
        for (int i = 0; i < c->count(); ++i) lines.append(c->itemText(i));
    }
    // The flag tells an empty memo or list, which still gets an engine, from a control that is not
    // supported.
    if (!strings) return nullptr;
    auto e = std::make_unique<TQVXStringsDataEngine>();
    e->SetStrings(lines);
    return e;
}

namespace {

QObject* FocusedControl() {
    // Climbs to the parent only while that parent names the widget as its focus proxy, and stops
    // at the first control an engine accepts. The result is null when nothing has the focus.
    QWidget* w = QApplication::focusWidget();
    // The viewport of a scroll area has the focus of its view.
    while (w && !CreateEngineForControl(w) && w->parentWidget() &&
           w->parentWidget()->focusProxy() == w)
        w = w->parentWidget();
    return w;
}

} // namespace

TQVExportAction::TQVExportAction(QObject* Parent) : QAction(Parent) {
    setObjectName(QStringLiteral("QVExportAction"));
    setText(QStringLiteral("E&xport..."));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        FFocus = connect(app, &QApplication::focusChanged, this, [this] { UpdateTarget(); });
    connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
    // No focus signal has arrived yet, so the first state is set by hand.
    UpdateTarget();
}

TQVExportAction::~TQVExportAction() {
    // Cuts the connection while the object is still whole; the QObject base would drop it only
    // after this class's members are gone.
    disconnect(FFocus);
}

void TQVExportAction::UpdateTarget() {
    setEnabled(CreateEngineForControl(FocusedControl()) != nullptr);
}

int TQVExportAction::ExecuteTarget() {
    std::unique_ptr<TQVXCustomDataEngine> engine = CreateEngineForControl(FocusedControl());
    if (!engine) return 0;
    // The wizard goes before the engine it reads, also when it fails.
    TQVXWizardDlg wizard;
    wizard.ColumnSource = csDataEngine;
    wizard.SetDataEngine(engine.get());
    // Runs after the engine is set, so the callback can override the source as well.
    if (OnPrepareWizard) OnPrepareWizard(wizard);
    return wizard.Execute();
}

} // namespace QVX
