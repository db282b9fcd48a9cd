// The export monitor, its setup dialog, the specification dialogs and the
// dialog service, driven as a person drives them: clicks and keys on the
// real forms, answered through the dialog service.
#include "../TestUtil.h"

#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXLang.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXMonitor.h>
#include <QVExport/ui/QVXSetupDialog.h>
#include <QVExport/ui/QVXSpecDialogs.h>
#include <QVExport/writers/QVX2TXT.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;
using QVXTest::TSampleTable;

namespace {

// A mouse click in the middle of a widget, as the window system sends it.
void Click(QWidget* w, QPoint at = {}) {
    // The fatal assertion returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_NE(w, nullptr);
    // A check box or radio button takes clicks on its mark and text only.
    if (at.isNull())
        at = qobject_cast<QAbstractButton*>(w) && !qobject_cast<QPushButton*>(w)
                 ? QPoint(8, w->height() / 2)
                 : w->rect().center();
    // A null point stands for "not given", so a caller cannot ask for a click at exactly (0, 0).
    // The event needs both positions, hence the mapping to the screen.
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // On a release the button that caused the event is no longer among those held down, so the
    // held state is NoButton while the button itself is still the left one.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once instead of queueing, so by the time Click returns the form's
    // handlers have run, along with any dialog they opened and had answered.
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Keys typed into a widget.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        // The key code stays 0 and the character travels as the event's text, which is what a line
        // edit inserts. The loop sends one press and release for each UTF-16 unit.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}

// Empties the editor through its own key handling: the Delete key acts on the selected text, so
// the form sees an edit made by the user, textEdited signal included, which QLineEdit::clear()
// would not send.
void ClearEdit(QLineEdit* e) {
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(e, &del);
}

// The result a dialog's buttons gave it, or Rejected when it is still open.
int ResultOf(QDialog& d) {
    // A finished dialog hides itself, so visibility tells an open form from a closed one. That
    // works only when the script has called show() before it clicks.
    return d.isVisible() ? int(QDialog::Rejected) : d.result();
}

// Ties the dialog service to a scope, so that it is uninstalled even when a fatal assertion leaves
// the test early. Tests declare it ahead of their scripted dialogs, which are therefore destroyed
// first.
struct TService {
    TService() { InstallDialogService(); }
    ~TService() { UninstallDialogService(); }
};

// Builds three typed columns and three rows whose texts are awkward to export: double quotes, a
// semicolon and a comma inside a value, letters outside Latin-1, and a negative number. A writer
// that quotes or encodes differently between two runs shows up in the bytes.
TSampleTable Sample() {
    TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Amount")};
    t.Types = {ctInteger, ctString, ctDouble};
    t.Rows = {{1, QStringLiteral("Anna"), 1.5},
              {2, QStringLiteral("Bartosz \"B\""), -2.25},
              {3, QStringLiteral("Żółć; a,b"), 1000.0}};
    return t;
}

// Gives a writer or a monitor the same source, columns and title, which is why it takes their
// common base. The engine comes as a raw pointer: the caller owns it and must keep it alive until
// the run is over.
void Prepare(TQVExportBaseComponent& c, const TSampleTable& t, TQVXCustomDataEngine* e) {
    c.ColumnSource = csDataEngine;
    c.SetDataEngine(e);
    t.FillColumns(c.Columns);
    c.AnimatedStatus = false;
    // Clears this one flag and leaves the component's other default options as they are.
    c.Options &= ~TQVOptions(soShowMessage);
    c.AddTitle = true;
    c.Header = QStringList{QStringLiteral("Orders")};
    c.TableName = QStringLiteral("orders");
}

// A file that cannot be opened yields "<missing>" rather than an empty array, so a comparison
// tells it from a file that exists but is empty.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Writes the sample twice for each format that has a writer, once directly and once through the
// monitor, and compares the bytes. The two files share their base name and differ in folder alone,
// so a file name written into the output would not make them differ.
TEST(Monitor, EveryFormatGivesTheFileOfItsWriter) {
    const TSampleTable t = Sample();
    QTemporaryDir d;
    QDir(d.path()).mkpath(QStringLiteral("direct"));
    QDir(d.path()).mkpath(QStringLiteral("monitor"));
    int compared = 0;
    for (int i = 0; i < TableTypeCount; ++i) {
        const auto f = TTableTypeExport(i);
        // Formats without a writer are skipped; the count checked after the loop keeps the test
        // from passing because too many were.
        if (!CanWriteFormat(f)) continue;
        const QString name = QStringLiteral("/out%1").arg(i) + TQVExportBaseComponent::GetDefExt(f);
        // Several formats stamp the current time (to the second) into the
        // file: a pair that straddles a second is written again.
        QByteArray a, b;
        // Each attempt builds new components and engines and writes both files again. a and b live
        // outside the loop, so the check after it judges the last attempt: a pair split between
        // 12:00:00 and 12:00:01 matches on the next try, while a real difference survives all
        // three and fails.
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::unique_ptr<TQVExportBaseComponent> direct(CreateExportComponent(f));
            auto e1 = t.Engine();
            Prepare(*direct, t, e1.get());
            direct->SetFileName(d.path() + QStringLiteral("/direct") + name);
            direct->Execute();
            // Has to be read here, because the monitor's run further down empties the clipboard
            // and may fill it again.
            const QString clipboardDirect = GetClipboardText();

            // The same settings as the writer's (its own defaults of the
            // base's settings, such as the character set, included).
            std::unique_ptr<TQVExportBaseComponent> settings(CreateExportComponent(f));
            TQVExportMonitor m;
            // Assign brings the format and the writer's own defaults; m is never told its table
            // type otherwise. Prepare follows, so m gets its title, columns and engine by the same
            // route as the direct writer.
            m.Assign(*settings);
            auto e2 = t.Engine();
            Prepare(m, t, e2.get());
            EXPECT_EQ(m.TableType(), f);
            m.SetFileName(d.path() + QStringLiteral("/monitor") + name);
            // Without this, text left by the direct run could pass for the monitor's output.
            SetClipboardText(QString());
            // With false the run starts at once on the settings as they stand; with true the setup
            // dialog comes first, as the later tests show.
            m.Execute(false);
            // Equal results alone would also hold if both runs failed, so the next check asks for
            // completion as well.
            EXPECT_EQ(m.ExportResult(), direct->ExportResult()) << TableTypeName(f).toStdString();
            EXPECT_EQ(m.ExportResult(), erCompleted) << TableTypeName(f).toStdString();
            EXPECT_EQ(m.Statistic.TotalCount, direct->Statistic.TotalCount)
                << TableTypeName(f).toStdString();
            // The writer is gone with its run.
            EXPECT_TRUE(m.findChildren<TQVExportBaseComponent*>().isEmpty());
            if (f == teClipboard) {
                // The clipboard format leaves no file to read. Its text is turned into UTF-8 so
                // that it goes through the same byte comparison as the files.
                a = GetClipboardText().toUtf8();
                b = clipboardDirect.toUtf8();
            } else {
                a = Bytes(m.FileName());
                b = Bytes(direct->FileName());
            }
            if (a == b) break;
        }
        EXPECT_EQ(a, b) << TableTypeName(f).toStdString();
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

// Checks that an exception from the run leaves Execute, and that by then the result is already
// erFailed and the temporary writer no longer hangs under the monitor as a child.
TEST(Monitor, AFailedRunPassesOnWithItsStatisticsAndFreesTheWriter) {
    TQVExportMonitor m;
    m.SetTableType(teText);
    m.AnimatedStatus = false;
    m.Options &= ~TQVOptions(soShowMessage);
    m.ColumnSource = csDataEngine; // and no engine: the run fails
    m.SetFileName(QDir::temp().filePath(QStringLiteral("qvx-monitor-none.csv")));
    EXPECT_THROW(m.Execute(false), Exception);
    EXPECT_EQ(m.ExportResult(), erFailed);
    EXPECT_TRUE(m.findChildren<TQVExportBaseComponent*>().isEmpty());
    // A format without a writer in this build fails the same way.
    m.SetTableType(teParadox);
    EXPECT_THROW(m.Execute(false), Exception);
}

// Follows SQL settings held by the monitor along two routes: into the writer it creates and from
// there into the file, and through a specification into another monitor.
TEST(Monitor, TheWriterGetsTheSettingsTheBaseDoesNotCarry) {
    const TSampleTable t = Sample();
    auto e = t.Engine();
    QTemporaryDir d;
    TQVExportMonitor m;
    Prepare(m, t, e.get());
    m.SetTableType(teSQL);
    m.CharacterSet = csUTF8;
    m.SQLOptions().SQLTerm = QStringLiteral(" ;;");
    m.SQLOptions().CommitTerm = QStringLiteral("END;");
    m.SetFileName(d.filePath(QStringLiteral("o.sql")));
    // The checks in the callback would pass silently if it were never called; this flag, tested
    // after the run, rules that out.
    bool seen = false;
    // Runs inside Execute, when the new writer already carries the monitor's settings: the
    // terminator and the header are expected to be there.
    m.OnCreateWriter = [&](TQVExportMonitor& Sender, TQVExportBaseComponent& W) {
        seen = true;
        EXPECT_EQ(&Sender, &m);
        auto* sql = dynamic_cast<TQVExportToSQL*>(&W);
        // Leaves the lambda only; Execute then goes on with the writer.
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(sql->SQLOptions.SQLTerm, QStringLiteral(" ;;"));
        EXPECT_EQ(W.Header, m.Header);
    };
    m.Execute(false);
    EXPECT_TRUE(seen);
    const QByteArray sql = Bytes(m.FileName());
    EXPECT_TRUE(sql.contains(" ;;")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("END;")) << sql.toStdString();

    // The SQL options go into a specification file and come back.
    TQVExportMonitor back;
    QStringList lines;
    m.SaveSpecificationToStringList(lines, QStringLiteral("s"));
    // The terminator " ;;" begins with a space, and the saved line must keep it after the equals
    // sign: a reader or writer that trimmed values would turn it into ";;" and the check on the
    // reloaded monitor would fail.
    EXPECT_TRUE(lines.contains(QStringLiteral("SQLTerm= ;;"))) << lines.join(u'|').toStdString();
    back.LoadSpecificationFromStrings(lines);
    EXPECT_EQ(back.SQLOptions().SQLTerm, QStringLiteral(" ;;"));
    EXPECT_EQ(back.SQLOptions().CommitTerm, QStringLiteral("END;"));
}

TEST(Monitor, EmptyTableNameTakesTheDatasetsAndNoFormatsShowNoDialog) {
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
    ds.SetTableName(QStringLiteral("customers"));
    ds.Open();
    ds.AppendRecord({1});
    QTemporaryDir d;
    TQVExportMonitor m;
    m.ColumnSource = csDataSet;
    m.SetDataSet(&ds);
    m.AnimatedStatus = false;
    m.Options &= ~TQVOptions(soShowMessage);
    m.SetFileName(d.filePath(QStringLiteral("c.csv")));
    m.Execute(false);
    // The test never sets the monitor's TableName, so this value can have come from the dataset
    // alone.
    EXPECT_EQ(m.TableName, QStringLiteral("customers"));
    EXPECT_TRUE(QFileInfo::exists(m.FileName()));

    TService service;
    // No answers are queued: the object is here to record titles, and any dialog that came up
    // would leave one.
    TQVXScriptedDialogs dialogs;
    // With no formats to choose from, Execute(true) neither asks nor exports. The new file name
    // matters, since the file of the first run still exists and would otherwise be mistaken for
    // output.
    m.Formats = 0;
    m.SetFileName(d.filePath(QStringLiteral("none.csv")));
    m.Execute(true);
    EXPECT_TRUE(dialogs.Titles.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m.FileName()));
}

TEST(SetupDialog, ShowsTheComponentsTextsAndFollowsTheFormat) {
    TService service;
    QTemporaryDir d;
    TQVExportToText sender;
    // The handler may overwrite the text passed in s. It touches id 10 alone; the captions checked
    // below show that ids it leaves alone keep their default text.
    sender.OnGetLanguageString = [](QObject*, int id, QString& s) {
        if (id == 10) s = QStringLiteral("Setup (replaced)");
    };
    TQVXExportParams p;
    p.FileName = d.filePath(QStringLiteral("x.txt"));
    p.TableType = teText;
    p.Separator = QStringLiteral(";");
    p.TableName = QStringLiteral("t");
    // The parameter is a number but the form shows it as a check box: 1 appears checked, and after
    // the click that clears it, 0 comes back.
    p.SelectedRecord = 1;
    TQVXScriptedDialogs dialogs;
    // The script runs in place of the dialog's own event loop, inside SetExportParam, and the
    // value it returns counts as the dialog's result. Locals captured by reference are still alive
    // then.
    dialogs.Then([&](QDialog& dlg) {
        // A cast to a reference throws when another kind of dialog turns up, so a wrong dialog
        // fails the test instead of being clicked blindly.
        auto& f = dynamic_cast<TfrmExportDlg&>(dlg);
        f.show();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Setup (replaced)"));
        EXPECT_EQ(f.rgTableType->title(), QStringLiteral(" Table type "));
        const auto items = f.TableTypes->buttons();
        // One button for each of the four formats handed to SetExportParam below.
        EXPECT_EQ(items.size(), 4);
        // The format captions lie in the string table from id 29 on, in the order of the
        // enumeration, so the id is 29 plus the format's value.
        EXPECT_EQ(f.TableTypeItem(teXLS)->text(), DefaultLanguageString(29 + teXLS));
        EXPECT_EQ(f.TableTypeItem(teClipboard)->text(), QStringLiteral("MS Windows clipboard"));
        EXPECT_TRUE(f.TableTypeItem(teText)->isChecked());
        EXPECT_EQ(f.rgSeparator->title(), QStringLiteral(" Field delimiter "));
        EXPECT_TRUE(f.rgSeparator->isEnabled());
        // Button ids stand for separators: 1 is the semicolon set above, 4 is the free symbol,
        // whose editor is enabled only while that button is chosen.
        EXPECT_TRUE(f.Separators->button(1)->isChecked());
        EXPECT_EQ(f.Separators->button(4)->text(), QStringLiteral("Other symbol:"));
        EXPECT_FALSE(f.edSymbol->isEnabled());
        EXPECT_TRUE(f.cbFixed->isEnabled());
        EXPECT_TRUE(f.cbSelectedRecord->isChecked());
        EXPECT_EQ(f.cbCharacterSet->currentText(), QStringLiteral("Unicode"));
        EXPECT_EQ(f.lblFileName->text(), QStringLiteral("Export to a File:"));
        EXPECT_EQ(f.btnOk->text(), QStringLiteral("&OK"));
        EXPECT_EQ(f.btnCancel->text(), QStringLiteral("&Cancel"));

        // XLS: the default extension; no delimiter, no fixed length.
        Click(f.TableTypeItem(teXLS));
        // Choosing a format replaces the extension and keeps the folder and base name: x.txt
        // becomes x.XLS.
        EXPECT_EQ(f.edFileName->text(), d.filePath(QStringLiteral("x.XLS")));
        EXPECT_FALSE(f.rgSeparator->isEnabled());
        EXPECT_FALSE(f.cbFixed->isEnabled());
        EXPECT_TRUE(f.cbAddTitle->isEnabled());
        // The clipboard: no file; delimiters but no fixed length.
        Click(f.TableTypeItem(teClipboard));
        EXPECT_FALSE(f.edFileName->isEnabled());
        EXPECT_FALSE(f.btnOpenDlg->isEnabled());
        EXPECT_TRUE(f.rgSeparator->isEnabled());
        EXPECT_FALSE(f.cbFixed->isEnabled());
        Click(f.TableTypeItem(teText));
        // The name survived the detour over the clipboard, where its editor was disabled, and
        // takes the text format's extension again, x.TXT rather than the x.txt it began with.
        EXPECT_EQ(f.edFileName->text(), d.filePath(QStringLiteral("x.TXT")));
        // "Other symbol:" with an empty editor: a space.
        Click(f.Separators->button(4));
        EXPECT_TRUE(f.edSymbol->isEnabled());
        EXPECT_TRUE(f.edSymbol->text().isEmpty());
        // OK follows the file editor.
        ClearEdit(f.edFileName);
        EXPECT_FALSE(f.btnOk->isEnabled());
        // The typed name has no file behind it, so OK closes the form without a question and the
        // single queued answer is enough.
        Type(f.edFileName, d.filePath(QStringLiteral("y.txt")));
        EXPECT_TRUE(f.btnOk->isEnabled());
        Click(f.cbAddTitle);
        Click(f.cbSelectedRecord);
        // The list's positions match the character set's enumeration values, so the value serves
        // as the index.
        f.cbCharacterSet->setCurrentIndex(csUTF8);
        Click(f.btnOk);
        return ResultOf(f);
    });
    ASSERT_TRUE(SetExportParam(&sender, p, FormatSet({teText, teXLS, teAccess, teClipboard})));
    // Counts dialogs that found no queued answer; zero shows that the form opened nothing further.
    EXPECT_EQ(dialogs.Unanswered, 0);
    // "Other symbol:" was chosen and its editor left empty, which gives a space rather than an
    // empty separator.
    EXPECT_EQ(p.Separator, QStringLiteral(" "));
    EXPECT_EQ(p.FileName, d.filePath(QStringLiteral("y.txt")));
    EXPECT_EQ(p.TableType, teText);
    EXPECT_TRUE(p.AddTitle);
    EXPECT_EQ(p.SelectedRecord, 0);
    EXPECT_EQ(p.CharacterSet, csUTF8);
    EXPECT_EQ(p.TableName, QStringLiteral("t"));
}

// Answers are used up in the order in which dialogs open, not in which they close: the form takes
// the first, and the two questions raised by its OK button, while its script is still running,
// take the No and the Yes.
TEST(SetupDialog, AnExistingFileAsksAndOnlyYesCloses) {
    TService service;
    QTemporaryDir d;
    const QString name = d.filePath(QStringLiteral("exists.TXT"));
    // Opening for writing is enough to create the file; the temporary QFile closes it at the end
    // of the statement.
    QFile(name).open(QIODevice::WriteOnly);
    TQVXExportParams p;
    p.FileName = name;
    p.Separator = QStringLiteral("\t");
    TQVXScriptedDialogs dialogs;
    bool stillOpen = false;
    dialogs
        .Then([&](QDialog& dlg) {
            dlg.show();
            auto& f = dynamic_cast<TfrmExportDlg&>(dlg);
            // Click returns after the question has been answered, so the visibility read next
            // shows the effect of the No.
            Click(f.btnOk); // answered No below
            stillOpen = f.isVisible();
            Click(f.btnOk); // answered Yes
            return ResultOf(f);
        })
        .Then([](QDialog&) { return int(QMessageBox::No); })
        .Then([](QDialog&) { return int(QMessageBox::Yes); });
    ASSERT_TRUE(SetExportParam(nullptr, p, AllFormats));
    EXPECT_TRUE(stillOpen);
    // Fatal on purpose: the next check indexes the list, which must not be empty.
    ASSERT_EQ(dialogs.Messages.size(), 2);
    EXPECT_EQ(dialogs.Messages[0],
              QStringLiteral("File %1 already exists. Do you want to replace it?").arg(name));
    EXPECT_EQ(p.Separator, QStringLiteral("\t"));
}

// For Access the OK button brings up a second dialog for the table name, filled with the current
// one, and its answer ends up in the parameters. A cancelled form must leave the parameters as
// they were.
TEST(SetupDialog, AccessAsksForTheTableNameAndCancelChangesNothing) {
    TService service;
    TQVXExportParams p;
    p.FileName = QStringLiteral("/tmp/db.mdb");
    p.TableType = teAccess;
    p.TableName = QStringLiteral("old");
    TQVXScriptedDialogs dialogs;
    dialogs
        .Then([&](QDialog& dlg) {
            dlg.show();
            Click(dynamic_cast<TfrmExportDlg&>(dlg).btnOk);
            return ResultOf(dlg);
        })
        .Then([](QDialog& dlg) {
            auto& q = dynamic_cast<QInputDialog&>(dlg);
            EXPECT_EQ(q.windowTitle(), QStringLiteral("Table name:"));
            EXPECT_EQ(q.labelText(), QStringLiteral("Table name:"));
            EXPECT_EQ(q.textValue(), QStringLiteral("old"));
            q.setTextValue(QStringLiteral("orders"));
            return int(QDialog::Accepted);
        });
    ASSERT_TRUE(SetExportParam(nullptr, p, AllFormats));
    EXPECT_EQ(p.TableName, QStringLiteral("orders"));

    const TQVXExportParams before = p;
    // The first script has used up its answers; this one serves the next call.
    TQVXScriptedDialogs cancel;
    cancel.Then([](QDialog& dlg) {
        dlg.show();
        Click(dynamic_cast<TfrmExportDlg&>(dlg).btnCancel);
        return ResultOf(dlg);
    });
    EXPECT_FALSE(SetExportParam(nullptr, p, AllFormats));
    EXPECT_EQ(p.TableName, before.TableName);
    EXPECT_EQ(p.FileName, before.FileName);
}

TEST(SetupDialog, TheMonitorRunsWhatTheDialogChose) {
    TService service;
    const TSampleTable t = Sample();
    auto e = t.Engine();
    QTemporaryDir d;
    TQVExportMonitor m;
    Prepare(m, t, e.get());
    m.SetFileName(d.filePath(QStringLiteral("out.TXT")));
    m.CharacterSet = csUTF8;
    {
        // The inner scope ends this script before the next is set up. It rejects the form without
        // touching it, and the monitor must then keep its format and write nothing.
        TQVXScriptedDialogs cancel;
        cancel.Then([](QDialog&) { return int(QDialog::Rejected); });
        m.Execute(true);
    }
    EXPECT_EQ(m.TableType(), teText);
    EXPECT_FALSE(QFileInfo::exists(m.FileName()));
    TQVXScriptedDialogs dialogs;
    dialogs.Then([&](QDialog& dlg) {
        dlg.show();
        auto& f = dynamic_cast<TfrmExportDlg&>(dlg);
        Click(f.TableTypeItem(teHTML));
        Click(f.btnOk);
        return ResultOf(f);
    });
    m.Execute(true);
    EXPECT_EQ(m.TableType(), teHTML);
    // The dialog's choice is written back to the monitor: with the new format, out.TXT became
    // out.HTM.
    EXPECT_EQ(m.FileName(), d.filePath(QStringLiteral("out.HTM")));
    // Looks for the part of the name before its quotes, which reads the same whether or not HTML
    // escapes them.
    EXPECT_TRUE(Bytes(m.FileName()).contains("Bartosz"));
}

TEST(DialogService, MessageBoxesAndFileDialogsGoThroughIt) {
    TService service;
    TQVXScriptedDialogs dialogs;
    dialogs.Then([](QDialog& d) {
        auto& box = dynamic_cast<QMessageBox&>(d);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Caption"));
        EXPECT_TRUE(box.button(QMessageBox::Yes));
        EXPECT_TRUE(box.button(QMessageBox::No));
        return int(QMessageBox::Yes);
    });
    // The box is answered with Qt's button value, and the call hands back the matching mr
    // constant.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("<b>text</b>"), QStringLiteral("Caption"),
                             mtConfirmation, mbYes | mbNo),
              mrYes);
    // The text is recorded as it was passed, tags included.
    EXPECT_EQ(dialogs.Messages, QStringList{QStringLiteral("<b>text</b>")});
    // Closed without an answer: the cancelling button.
    EXPECT_EQ(ShowMessageBox(QStringLiteral("x"), {}, mtWarning, mbYes | mbNo), mrNo);

    QTemporaryDir d;
    // Ends in a slash, so it names a folder and no file; the dialog must then propose "default"
    // inside it. The same variable receives the chosen name.
    QString proposed = d.path() + u'/';
    TQVXScriptedDialogs files;
    files.Then([&](QDialog& dlg) {
        auto& fd = dynamic_cast<QFileDialog&>(dlg);
        EXPECT_EQ(fd.windowTitle(), QStringLiteral("Export to"));
        EXPECT_EQ(fd.acceptMode(), QFileDialog::AcceptSave);
        // The filter string holds label and pattern in turn, parted by bars. Each pair becomes
        // "label (pattern)", so "Text file (*.txt)|*.txt" shows its pattern twice, and the pattern
        // *.* turns into a plain *.
        EXPECT_EQ(fd.nameFilters(), (QStringList{QStringLiteral("Text file (*.txt) (*.txt)"),
                                                 QStringLiteral("All files (*.*) (*)")}));
        // The proposed name of a folder is "default".
        EXPECT_EQ(fd.selectedFiles().value(0), d.filePath(QStringLiteral("default")));
        fd.selectFile(d.filePath(QStringLiteral("chosen.txt")));
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(QVXOpenSaveFileDialog(nullptr,
                                      QStringLiteral("Text file (*.txt)|*.txt|All files (*.*)|*.*"),
                                      false, proposed, QStringLiteral("Export to"), {}));
    EXPECT_EQ(proposed, d.filePath(QStringLiteral("chosen.txt")));
}

TEST(SpecDialogs, TheListLoadsDeletesAndKeepsItsButtonsRight) {
    TService service;
    QTemporaryDir d;
    // A list that was never filled: the load button's tag is -1 for "no row", LoadTag gives null,
    // and both buttons are off.
    TfrmQVXSpecs empty;
    EXPECT_EQ(empty.windowTitle(), QStringLiteral("Export specification"));
    EXPECT_EQ(empty.lblPrompt->text(), QStringLiteral("List of available specifications:"));
    EXPECT_FALSE(empty.btnLoad->isEnabled());
    EXPECT_FALSE(empty.btnDelete->isEnabled());
    EXPECT_EQ(empty.btnLoad->property("Tag").toInt(), -1);
    EXPECT_EQ(empty.LoadTag(), nullptr);

    TQVExportToText c;
    c.SaveSpecification(QStringLiteral("Monthly orders"), d.filePath(QStringLiteral("a.qvx")),
                        false);
    c.SaveSpecification(QStringLiteral("Customers"), d.filePath(QStringLiteral("b.qvx")), false);
    TfrmQVXSpecs f;
    f.FillFromFolder(d.path());
    f.show();
    ASSERT_EQ(f.Count(), 2);
    // The expected order follows the file names a.qvx and b.qvx; sorted by title, "Customers"
    // would come first.
    EXPECT_EQ(f.lbSpecs->item(0)->text(), QStringLiteral("Monthly orders"));
    EXPECT_EQ(f.lbSpecs->item(1)->text(), QStringLiteral("Customers"));
    EXPECT_TRUE(f.btnLoad->isEnabled());
    // A list widget receives clicks on its viewport, and visualItemRect gives positions in the
    // viewport's coordinates, so the event goes there and not to the list itself.
    QWidget* view = f.lbSpecs->viewport();
    Click(view, f.lbSpecs->visualItemRect(f.lbSpecs->item(1)).center());
    EXPECT_EQ(f.LoadTag(), f.Specification(1));
    EXPECT_EQ(f.LoadTag()->FileName, d.filePath(QStringLiteral("b.qvx")));

    TQVXScriptedDialogs dialogs;
    dialogs.Then([](QDialog&) { return int(QMessageBox::No); })
        .Then([](QDialog&) { return int(QMessageBox::Yes); })
        .Then([](QDialog&) { return int(QMessageBox::Yes); });
    Click(f.btnDelete); // No
    EXPECT_EQ(f.Count(), 2);
    EXPECT_TRUE(QFileInfo::exists(d.filePath(QStringLiteral("b.qvx"))));
    Click(f.btnDelete); // Yes: gone from the disk at once
    EXPECT_EQ(dialogs.Messages.value(1),
              QStringLiteral("Delete import specification %1?").arg(d.filePath("b.qvx")));
    EXPECT_FALSE(QFileInfo::exists(d.filePath(QStringLiteral("b.qvx"))));
    // With row 1 gone the selection moves to row 0, and LoadTag must move with it, or a load would
    // go for the deleted entry.
    ASSERT_EQ(f.Count(), 1);
    EXPECT_EQ(f.lbSpecs->currentRow(), 0);
    EXPECT_EQ(f.LoadTag(), f.Specification(0));
    Click(f.btnDelete); // the last one
    EXPECT_EQ(f.Count(), 0);
    // Deleting the last entry brings the form back to the state of the empty one checked at the
    // start.
    EXPECT_EQ(f.lbSpecs->currentRow(), -1);
    EXPECT_EQ(f.btnLoad->property("Tag").toInt(), -1);
    EXPECT_FALSE(f.btnLoad->isEnabled());
    EXPECT_FALSE(f.btnDelete->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(d.filePath(QStringLiteral("a.qvx"))));
}

TEST(SpecDialogs, LoadAndSaveCloseWithTheirResults) {
    TService service;
    QTemporaryDir d;
    TQVExportToText c;
    c.SetSpecificationDir(d.path());
    c.Separator = QStringLiteral(";");
    c.SaveSpecification(QStringLiteral("Semicolons"), d.filePath(QStringLiteral("s.qvx")), false);
    // Changed after saving, so that the semicolon found at the end can only have come from the
    // loaded file.
    c.Separator = QStringLiteral("\t");
    TQVXScriptedDialogs dialogs;
    dialogs.Then([](QDialog& dlg) {
        auto& f = dynamic_cast<TfrmQVXSpecs&>(dlg);
        f.show();
        Click(f.lbSpecs->viewport(), f.lbSpecs->visualItemRect(f.lbSpecs->item(0)).center());
        Click(f.btnLoad);
        return ResultOf(f);
    });
    // The list returns mrNo even though a specification was loaded, so the caller cannot tell a
    // load by a positive result; the changed separator is the proof here.
    EXPECT_EQ(ShowSpecificationList(c), int(mrNo));
    EXPECT_EQ(c.Separator, QStringLiteral(";"));
}

// The name-and-file dialog of SaveSpecification, and a round trip through
// it for every format.
TEST(SpecDialogs, SavedThroughTheDialogLoadsBackIdentically) {
    TService service;
    QTemporaryDir d;
    int formats = 0;
    for (int i = 0; i < TableTypeCount; ++i) {
        std::unique_ptr<TQVExportBaseComponent> c(CreateExportComponent(TTableTypeExport(i)));
        // The factory gives null for a format that has no writer.
        if (!c) continue;
        c->SetSpecificationDir(d.path());
        c->Header = QStringList{QStringLiteral("Line 1"), QStringLiteral("Line ü")};
        c->AddTitle = true;
        c->TableName = QStringLiteral("orders");
        c->SendTo.EMailRecipient = QStringLiteral("a@x.org");
        c->SetFileName(d.filePath(QStringLiteral("out")) +
                       TQVExportBaseComponent::GetDefExt(c->TableType()));
        TQVXColumn* col = c->Columns.Add();
        col->FieldName = QStringLiteral("ID");
        col->Title.Caption = QStringLiteral("Number");
        TQVXScriptedDialogs dialogs;
        const QString file = d.filePath(QStringLiteral("spec%1.qvx").arg(i));
        dialogs.Then([&](QDialog& dlg) {
            auto& f = dynamic_cast<TfrmQVXSaveSpec&>(dlg);
            f.show();
            EXPECT_EQ(f.windowTitle(), QStringLiteral("Export specification"));
            EXPECT_EQ(f.lblSpecName->text(), QStringLiteral("Export specification"));
            EXPECT_EQ(f.lblFileName->text(), QStringLiteral("Export to a File:"));
            EXPECT_EQ(f.btnOk->text(), QStringLiteral("&OK"));
            EXPECT_EQ(f.btnCancel->text(), QStringLiteral("&Cancel"));
            EXPECT_EQ(f.edSpecName->text(), QStringLiteral("Export specification"));
            // The proposal is the specification folder with a bare extension and no base name, and
            // the script replaces it whole.
            EXPECT_EQ(f.edFileName->text(), d.path() + QStringLiteral("/.qvx"));
            EXPECT_EQ(f.Filter, QStringLiteral("Export specification|*.QVX|All files (*.*)|*.*"));
            ClearEdit(f.edSpecName);
            Type(f.edSpecName, QStringLiteral("Spec ") + QString::number(i));
            ClearEdit(f.edFileName);
            Type(f.edFileName, file);
            Click(f.btnOk);
            return ResultOf(f);
        });
        QString name, fileName;
        // The dialog only collects the name and the file; saving is the separate step below.
        ASSERT_TRUE(QVXSaveSpecificationDialog(*c, name, fileName));
        EXPECT_EQ(name, QStringLiteral("Spec ") + QString::number(i));
        ASSERT_EQ(fileName, file);
        c->SaveSpecification(name, fileName, false);

        // A fresh component starts from defaults, so whatever it shares with c beyond those came
        // from the file. Both are then written out under the same name, which leaves the settings
        // as the only possible difference.
        std::unique_ptr<TQVExportBaseComponent> back(CreateExportComponent(TTableTypeExport(i)));
        back->LoadSpecification(fileName);
        QStringList a, b;
        c->SaveSpecificationToStringList(a, name);
        back->SaveSpecificationToStringList(b, name);
        EXPECT_EQ(a, b) << TableTypeName(TTableTypeExport(i)).toStdString();
        ++formats;
    }
    EXPECT_GE(formats, 10);

    // Cancel: nothing chosen.
    TQVExportToText c;
    TQVXScriptedDialogs cancel;
    cancel.Then([](QDialog& dlg) {
        dlg.show();
        Click(dynamic_cast<TfrmQVXSaveSpec&>(dlg).btnCancel);
        return ResultOf(dlg);
    });
    // The values are non-empty beforehand, so the checks show that a cancelled dialog leaves the
    // caller's strings alone.
    QString name = QStringLiteral("n"), file = QStringLiteral("f");
    EXPECT_FALSE(QVXSaveSpecificationDialog(c, name, file));
    EXPECT_EQ(name, QStringLiteral("n"));
    EXPECT_EQ(file, QStringLiteral("f"));
}

TEST(SpecDialogs, WithoutAUserInterfaceEveryDialogIsCancelled) {
    // Removes the service explicitly, so the outcome does not depend on which tests ran before.
    // The calls below must return false at once instead of waiting for a user.
    UninstallDialogService();
    TQVExportToText c;
    QString name, file;
    EXPECT_FALSE(QVXSaveSpecificationDialog(c, name, file));
    EXPECT_FALSE(QVXLoadSpecificationDialog(c, file));
    EXPECT_TRUE(file.isEmpty());
    QString v = QStringLiteral("x");
    EXPECT_FALSE(QVXInputQuery(QStringLiteral("c"), QStringLiteral("p"), v));
}

// A writer prepared elsewhere (its format's own settings included) runs
// through the monitor as it would on its own: the way the command line
// uses it.
TEST(Monitor, APreparedWriterRunsThroughTheMonitorUnchanged) {
    const TSampleTable t = Sample();
    QTemporaryDir d;
    for (TTableTypeExport f : {teText, teXLS, teSQL, teHTML}) {
        if (!CanWriteFormat(f)) continue;
        QByteArray a, b;
        // Both arrays start empty and therefore equal, so the test on a.isEmpty() is what lets the
        // first pass run; after that the loop repeats only while the files differ, three times at
        // most.
        for (int attempt = 0; attempt < 3 && (a.isEmpty() || a != b); ++attempt) {
            std::unique_ptr<TQVExportBaseComponent> prepared(CreateExportComponent(f));
            auto e1 = t.Engine();
            Prepare(*prepared, t, e1.get());
            prepared->CharacterSet = csUTF8;
            prepared->Separator = QStringLiteral(";");
            if (auto* xls = dynamic_cast<TQVExportToCustomXLS*>(prepared.get()))
                xls->Version = exvExcel8;
            if (auto* sql = dynamic_cast<TQVExportToSQL*>(prepared.get()))
                sql->SQLOptions.SQLTerm = QStringLiteral(" ;");
            prepared->setProperty("FormulaGuard", true);
            prepared->SetFileName(d.filePath(QStringLiteral("direct")) +
                                  TQVExportBaseComponent::GetDefExt(f));
            prepared->Execute();
            a = Bytes(prepared->FileName());

            TQVExportMonitor m;
            // m gets no Prepare call here: the source and columns reach the run from the prepared
            // writer, so prepared and its engine e1 have to stay alive until Execute returns.
            m.Assign(*prepared);
            m.SetFileName(d.filePath(QStringLiteral("monitor")) +
                          TQVExportBaseComponent::GetDefExt(f));
            m.OnCreateWriter = [&](TQVExportMonitor& M, TQVExportBaseComponent& W) {
                AssignWriterSettings(*prepared, W);
                // Set after the copy, so the writer ends up with the monitor's file name whatever
                // the copy brought along. Otherwise the run could overwrite the direct file and
                // the comparison would mean nothing.
                W.SetFileName(M.FileName());
            };
            m.Execute(false);
            b = Bytes(m.FileName());
        }
        EXPECT_EQ(a, b) << TableTypeName(f).toStdString();
    }
}
