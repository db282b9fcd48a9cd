// The export wizard driven as a person drives it, on the offscreen
// platform: mouse clicks on its buttons, keys into its editors, whole
// exports to files read back by independent readers.
#include "../TestUtil.h"
#include "WizardDrive.h"
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXExportAction.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/ui/QVXWizardForm.h>
#include <QVExport/ui/QVXWizardPages.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXWizardDrive;

namespace {

// Looks a child up by class and object name together, so a widget of another class with that name
// counts as absent. The failed expectation only records the name and does not stop the test: the
// null pointer still goes back to the caller.
template <class T> T* Find(QWidget& form, const QString& name) {
    T* w = form.findChild<T*>(name);
    EXPECT_TRUE(w) << name.toStdString();
    return w;
}

// The values are picked to strain the writers: a comma inside a text, a negative fraction and
// letters outside ASCII, over three column types. Tests compare exact cells of these rows, so a
// change here means changing their expected output.
QVXTest::TSampleTable Sample() {
    QVXTest::TSampleTable t;
    t.Names = {"ID", "Name", "Amount"};
    t.Types = {ctInteger, ctString, ctDouble};
    t.Rows = {{1, "apple, red", 1.5}, {2, "pear", -2.25}, {3, QString::fromUtf8("Żółć"), 1000.0}};
    return t;
}

// The order of the members matters. The wizard is given a plain pointer to the engine, which is
// made from the table, so both are declared before the wizard and destroyed after it. The folder
// comes last and is therefore removed first, with the files exported into it.
struct Fixture {
    QVXTest::TSampleTable Table = Sample();
    std::unique_ptr<TQVXVirtualDataEngine> Engine = Table.Engine();
    TQVXWizardDlg Wizard;
    QTemporaryDir Dir;
    Fixture() {
        Wizard.ColumnSource = csDataEngine;
        Wizard.SetDataEngine(Engine.get());
        Wizard.AnimatedStatus = false;
        // The flag is wrapped in the option set before it is inverted, so the mask clears this one
        // option and leaves the other defaults as they are.
        Wizard.Options &= ~TQVOptions(soShowMessage);
        Wizard.ActionAfterExport = aeNone;
        Table.FillColumns(Wizard.Columns);
        Wizard.Categories.ShowCategories = false;
        Wizard.CharacterSet = csUTF8;
    }
};

// Runs one export to Name in Format, choosing the format with the mouse and
// walking with Return (the default button, Next) to the last step.
void ExportThrough(Fixture& f, const QString& RadioName, const QString& Name,
                   const std::function<void(TfrmQVXWizard&)>& OnStep = {}) {
    TQVXScriptedDialogs script;
    // The script below runs inside Execute, while this function is still on the stack, so the
    // lambda may count in a local variable by reference.
    int stepsSeen = 0;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(Find<QRadioButton>(form, RadioName));
        while (!form.W.OnLastStep()) {
            // The step is noted before OnStep runs and compared after the key press, so the check
            // below covers whatever the callback did as well.
            const int before = form.W.Step();
            // The callback sees each step before it is left, with its page on screen. It is not
            // called for the last step, because the loop ends there.
            if (OnStep) OnStep(form);
            // The choice below asks for the focus widget of the application, which has a meaning
            // only while the form is the active window.
            EXPECT_EQ(QApplication::activeWindow(), &form);
            // Return presses the default button, Next; a memo keeps its
            // Return, so there the mouse clicks Next.
            if (qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()))
                Click(form.btnNext);
            else
                Key(&form, Qt::Key_Return);
            EXPECT_GT(form.W.Step(), before);
            // The expectation above does not leave the loop, so this break is what keeps a page
            // that refuses to advance from hanging the test.
            if (form.W.Step() <= before) break;
            ++stepsSeen;
        }
        auto* ed = Find<QLineEdit>(form, "edFileName");
        // Clears the editor first, since a name may already stand there and typing would add to
        // it.
        ed->selectAll();
        Key(ed, Qt::Key_Delete);
        Type(ed, Name);
        // On the last step this button finishes the wizard instead of cancelling it, which is why
        // the result expected from Execute is mrOk.
        Click(form.btnCancel);
        return form.result();
    });
    f.Wizard.Categories.ShowCategories = false;
    EXPECT_EQ(f.Wizard.Execute(), mrOk);
    EXPECT_EQ(f.Wizard.ExportResult(), erCompleted);
    // Guards against a run that reaches the last step at once: at least four steps must have been
    // walked through with Next.
    EXPECT_GT(stepsSeen, 3);
}

} // namespace

// Changes one setting on each of three pages and looks for the effect of each in the file: the
// title row, the comma as separator and the column left out.
TEST(WizardDialog, TextByKeyboardAndMouse) {
    Fixture f;
    const QString file = f.Dir.filePath("out.csv");
    ExportThrough(f, "rbFormat_teText", file, [](TfrmQVXWizard& form) {
        // A click toggles the box, so it is clicked only when unchecked; otherwise a default of
        // checked would be turned off.
        if (form.W.Step() == 2 && !form.cbAddTitle->isChecked()) Click(form.cbAddTitle);
        if (form.W.Step() == 3) Click(form.findChild<QRadioButton*>("rbSeparator3"));
        if (form.W.Step() == 6) {
            // Uncheck "Amount" with the keyboard.
            form.clbFields->setFocus();
            // Rows count from zero, so row 2 is the third column, "Amount". Space toggles the
            // check mark of the current row, which is why the list needs both the focus and a
            // current row first.
            form.clbFields->setCurrentRow(2);
            Key(form.clbFields, Qt::Key_Space, {}, " ");
        }
    });
    // The button clicked on step 3 must arrive in the wizard's own property, not just in the file.
    EXPECT_EQ(f.Wizard.Separator, ",");
    const auto r =
        QVXTest::Python("import csv,sys,json\n"
                        "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
                        "print(json.dumps(rows))",
                        {file});
    // Stops here if Python failed, with its error text as the message, as the comparison of the
    // output would then say nothing useful.
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(),
              QString::fromUtf8(R"([["ID", "Name"], ["1", "apple, red"], ["2", "pear"], )"
                                R"(["3", "\u017b\u00f3\u0142\u0107"]])"));
    // Columns the wizard filled stay as edited.
    ASSERT_EQ(f.Wizard.Columns.Count(), 3);
    // Unchecking a column hides it and does not remove it: the count stays 3 while the file has
    // two columns.
    EXPECT_FALSE(f.Wizard.Columns[2]->Visible);
}

TEST(WizardDialog, XlsxWithRenamedTitle) {
    Fixture f;
    const QString file = f.Dir.filePath("out.xlsx");
    ExportThrough(f, "rbFormat_teExcel2007", file, [](TfrmQVXWizard& form) {
        if (form.W.Step() == 2 && !form.cbAddTitle->isChecked()) Click(form.cbAddTitle);
        if (form.W.Step() == 6) {
            // Making row 1 current selects the column "Name", so the caption editor then edits
            // that column's title.
            form.clbFields->setCurrentRow(1);
            auto* ed = form.edTitleCaption;
            ed->selectAll();
            Key(ed, Qt::Key_Delete);
            Type(ed, "Fruit");
            // Return takes the typed caption over into the column, and the list entry must show
            // it. The entry is searched for the word because its text may hold more than the
            // title.
            Key(ed, Qt::Key_Return);
            EXPECT_EQ(form.clbFields->item(1)->text().contains("Fruit"), true);
        }
    });
    const auto r = QVXTest::Python("import openpyxl,sys\n"
                                   "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                   "for row in ws.iter_rows(values_only=True): print(row)",
                                   {file});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QString out = QString::fromUtf8(r.Out);
    // The rows are compared as Python prints them. A number stored as text would stand in quotes,
    // so (2, 'pear', -2.25) also shows that both numbers were written as numeric cells.
    EXPECT_TRUE(out.contains("('ID', 'Fruit', 'Amount')")) << out.toStdString();
    EXPECT_TRUE(out.contains("(2, 'pear', -2.25)")) << out.toStdString();
}

// The margin is not checked on leaving its page but when the wizard is finished. The test goes
// through that refusal once, corrects the value and finishes the same dialog with a real export.
TEST(WizardDialog, PdfMarginThatIsNoNumberKeepsTheUserOnItsPage) {
    // Leaves before a wizard is made, since without the writer the format could not be chosen.
    if (!CanWriteFormat(tePDF)) GTEST_SKIP() << "no PDF writer in this build";
    Fixture f;
    const QString file = f.Dir.filePath("out.pdf");
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(Find<QRadioButton>(form, "rbFormat_tePDF"));
        form.W.GoTo(8);
        // The step was changed on the controller directly, past the form's own buttons, so their
        // state has to be brought up to date by hand before they are clicked.
        form.UpdateButtons();
        EXPECT_EQ(form.W.Step(), 8);
        form.edMarginTop->selectAll();
        Key(form.edMarginTop, Qt::Key_Delete);
        Type(form.edMarginTop, "abc");
        Click(form.btnLast);
        // The jump to the last step is allowed although the margin reads "abc"; the refusal comes
        // with the click that finishes.
        EXPECT_EQ(form.W.Step(), 10);
        Type(form.edFileName, file);
        Click(form.btnCancel);
        // Not closed: back on the page setup with the problem shown.
        EXPECT_EQ(form.result(), 0);
        // A result of 0 is also what a rejected dialog returns, so the visibility is what tells a
        // form still open from one that was cancelled.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.W.Step(), 8);
        EXPECT_TRUE(form.lblProblem->isVisible());
        EXPECT_TRUE(form.lblProblem->text().contains("abc"));
        form.edMarginTop->selectAll();
        Key(form.edMarginTop, Qt::Key_Delete);
        Type(form.edMarginTop, "20");
        Click(form.btnLast);
        // The file name is not typed again: the one entered before the refusal must have survived
        // the jump back to step 8.
        Click(form.btnCancel);
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrOk);
    EXPECT_FLOAT_EQ(f.Wizard.PageSetup.TopMargin, 20.f);
    // The dash makes pdftotext write to its standard output, where the text can be read without a
    // second file.
    const auto r = QVXTest::Run("pdftotext", {file, "-"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QString text = QString::fromUtf8(r.Out);
    EXPECT_TRUE(text.contains("apple, red")) << text.toStdString();
    EXPECT_TRUE(text.contains("pear"));
}

// The three answers are used in the order they are queued. The first drives the wizard itself, and
// the other two answer the questions that open inside its click and its key press, while the first
// is still running.
TEST(WizardDialog, CancelAsksAndEscapeLeaves) {
    Fixture f;
    TQVXScriptedDialogs script;
    int asked = 0;
    script
        .Then([&](QDialog& d) {
            auto& form = Show(d);
            Click(form.btnCancel); // asks: No
            EXPECT_TRUE(form.isVisible());
            EXPECT_FALSE(form.IsCanceled);
            Key(&form, Qt::Key_Escape); // asks: Yes
            return form.result();
        })
        .Then([&](QDialog&) {
            ++asked;
            return int(QMessageBox::No);
        })
        .Then([&](QDialog&) {
            ++asked;
            return int(QMessageBox::Yes);
        });
    // The name is set beforehand, so the missing file at the end comes from cancelling and not
    // from a missing name.
    f.Wizard.SetFileName(f.Dir.filePath("never.txt"));
    EXPECT_EQ(f.Wizard.Execute(), mrCancel);
    EXPECT_EQ(asked, 2);
    // Three dialogs are answered but two messages are expected: the wizard's own form does not
    // count as a message.
    EXPECT_EQ(script.Messages.size(), 2);
    EXPECT_FALSE(QFile::exists(f.Dir.filePath("never.txt")));
}

// With SetupSpecificationOnly the last button stores the choices in the wizard and no file is
// written, so format and name are checked on the wizard and the file must be absent.
TEST(WizardDialog, SetupOnlyStoresAndTranslates) {
    Fixture f;
    f.Wizard.SetupSpecificationOnly = true;
    // The callback changes the text in place. Upper case makes a translated caption easy to tell
    // from an untranslated one, and the & that marks the shortcut key passes through unchanged.
    f.Wizard.OnGetLanguageString = [](QObject*, int, QString& t) { t = t.toUpper(); };
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        EXPECT_EQ(form.windowTitle(), "EXPORT WIZARD");
        EXPECT_EQ(form.btnNext->text(), "&NEXT >");
        Click(Find<QRadioButton>(form, "rbFormat_teHTML"));
        Click(form.btnLast);
        EXPECT_EQ(form.btnCancel->text(), "&OK");
        Type(form.edFileName, f.Dir.filePath("page.htm"));
        Click(form.btnCancel);
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrOk);
    EXPECT_EQ(f.Wizard.TableType(), teHTML);
    EXPECT_EQ(f.Wizard.FileName(), f.Dir.filePath("page.htm"));
    EXPECT_FALSE(QFile::exists(f.Dir.filePath("page.htm")));
}

// Records the index of the page on screen after each click, not the controller's step, so the two
// drifting apart would show.
TEST(WizardDialog, TheStepSequenceOnScreenFollowsTheFormat) {
    Fixture f;
    TQVXScriptedDialogs script;
    std::vector<int> pages;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(Find<QRadioButton>(form, "rbFormat_teSQL"));
        pages.push_back(form.pnlSteps->currentIndex());
        // The walk ends where Next is disabled, on the last page. Going back one page from there
        // must skip the same pages as going forward did.
        while (form.btnNext->isEnabled()) {
            Click(form.btnNext);
            pages.push_back(form.pnlSteps->currentIndex());
        }
        Click(form.btnPrev);
        pages.push_back(form.pnlSteps->currentIndex());
        // Without this, reject would open the question whether to leave, and the script has no
        // answer queued for it.
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrCancel);
    // For SQL the steps 3, 8 and 9 are left out: Next goes from 2 to 4 and from 7 to 10, and Prev
    // from 10 returns to 7 rather than to 9.
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 4, 5, 6, 7, 10, 7}));
}

// No script is set up here, as no dialog is expected. The name "plain.txt" has no folder, so the
// file must appear in InitialDir and not in the working directory of the test.
TEST(WizardDialog, ExecuteWithoutDialogPutsARelativeNameUnderTheInitialFolder) {
    Fixture f;
    f.Wizard.SetTableType(teText);
    f.Wizard.InitialDir = f.Dir.path();
    f.Wizard.SetFileName("plain.txt");
    f.Wizard.ExecuteWithoutDialog();
    EXPECT_TRUE(QFile::exists(f.Dir.filePath("plain.txt")));
    EXPECT_EQ(f.Wizard.ExportResult(), erCompleted);
}

// The window holds one control that can be exported, the memo, and one that cannot, the line
// editor. Moving the focus between them must switch the action on and off.
TEST(WizardAction, FollowsTheFocusAndExportsAMemo) {
    QMainWindow win;
    auto* central = new QWidget;
    auto* memo = new QPlainTextEdit(central);
    memo->setPlainText("first\nsecond\nthird");
    auto* edit = new QLineEdit(central);
    // The container has no layout, so both controls start at its corner; the editor is moved down
    // so that it does not cover the memo.
    edit->move(0, 200);
    win.setCentralWidget(central);
    win.show();
    // A widget has the keyboard focus only in the active window, so the window is activated before
    // the focus is set.
    QApplication::setActiveWindow(&win);
    TQVExportAction action;
    edit->setFocus();
    // Lets pending events run so that the action can take notice of the focus change before it is
    // asked.
    QApplication::processEvents();
    EXPECT_FALSE(action.isEnabled());
    // With nothing to export under the focus the call returns 0, and no dialog may open, as none
    // is scripted yet.
    EXPECT_EQ(action.ExecuteTarget(), 0);
    memo->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(action.isEnabled());

    QTemporaryDir dir;
    const QString file = dir.filePath("memo.txt");
    // The action makes its own wizard, which the test never holds, so the settings that the
    // fixture applies elsewhere are passed in through this callback.
    action.OnPrepareWizard = [](TQVXWizardDlg& w) {
        w.AnimatedStatus = false;
        w.Options &= ~TQVOptions(soShowMessage);
        w.ActionAfterExport = aeNone;
    };
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(form.btnLast);
        Type(form.edFileName, file);
        Click(form.btnCancel);
        return form.result();
    });
    EXPECT_EQ(action.ExecuteTarget(), mrOk);
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // The character set is not fixed here as it is in the fixture, so the encoding is taken from
    // the start of the file, with UTF-8 assumed where nothing there identifies one.
    QStringDecoder decode(QStringDecoder::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString text = decode(bytes);
    EXPECT_TRUE(text.contains("first") && text.contains("third")) << text.toStdString();

    // A wizard that fails still frees what the action made.
    TQVXScriptedDialogs failing;
    // The return type is spelled out because a body that only throws would be deduced as void. The
    // exception must not escape from ExecuteTarget, which reports it as mrAbort.
    failing.Then([](QDialog&) -> int { throw Exception(QStringLiteral("broken")); });
    // The first wizard took the activation and the focus, so both are given back before the action
    // looks for its target again.
    QApplication::setActiveWindow(&win);
    memo->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(action.ExecuteTarget(), mrAbort);
}

// Compares the category buttons with what the controller says of each format, so the test holds
// whichever writers the build has.
TEST(WizardDialog, TheCategoryPageOffersWhatTheListOffers) {
    Fixture f;
    f.Wizard.Categories.ShowCategories = true;
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        // Some format is not available here (no word processor).
        EXPECT_FALSE(form.W.FormatSelectable(teWord));
        for (TTableTypeExport t : form.W.OfferedFormats()) {
            // A format may have no button on the category page, or several. Without one the loop
            // does nothing, and with several each must agree with the controller.
            for (QRadioButton* b :
                 form.findChildren<QRadioButton*>("rbCategory_" + TableTypeName(t)))
                EXPECT_EQ(b->isEnabled(), form.W.FormatSelectable(t))
                    << TableTypeName(t).toStdString();
        }
        // A category's formats stand in two columns.
        auto* text = form.findChild<QRadioButton*>("rbCategory_teText");
        auto* pdf = form.findChild<QRadioButton*>("rbCategory_tePDF");
        if (text && pdf) {
            // The second column must start beyond the middle of the first button, so a mere indent
            // does not pass for a column.
            EXPECT_GT(pdf->x(), text->x() + text->width() / 2);
        }
        // A category button chooses the format.
        if (pdf && pdf->isEnabled()) {
            // Clicked only where PDF can be chosen. The "teText" button must be unchecked
            // afterwards, as the buttons of all categories act as one choice.
            Click(pdf);
            EXPECT_EQ(form.W.V.Format, tePDF);
            EXPECT_TRUE(pdf->isChecked());
            EXPECT_FALSE(text->isChecked());
        }
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrCancel);
}

// The picture is red with a blue band in its last 20 rows, so the colour shown below it tells
// whether the strip is continued from the bottom row or from somewhere else.
TEST(WizardDialog, APictureReplacesTheStripAndAnIconMarksTheWindow) {
    Fixture f;
    QPixmap picture(48, 120);
    picture.fill(QColor(200, 10, 10));
    {
        QPainter p(&picture);
        p.fillRect(0, 100, 48, 20, QColor(10, 10, 200));
    }
    QPixmap icon(16, 16);
    icon.fill(Qt::green);
    f.Wizard.Picture = picture;
    f.Wizard.Icon = QIcon(icon);
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        // The strip takes the width of the picture, 48 pixels, instead of keeping its own.
        EXPECT_EQ(form.pbLogo->width(), 48);
        const QImage shown = form.pbLogo->grab().toImage();
        EXPECT_EQ(shown.pixelColor(10, 10), QColor(200, 10, 10));
        // Below the picture: the colour of its last row.
        EXPECT_EQ(shown.pixelColor(10, shown.height() - 5), QColor(10, 10, 200));
        EXPECT_FALSE(form.windowIcon().isNull());
        EXPECT_EQ(form.windowIcon().pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::green));
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrCancel);
}

// Follows two images through a saved specification: from one wizard into a stream, from there into
// a second wizard and onto its form. The last part edits the saved lines to check a damaged, a
// missing and an empty value.
TEST(WizardDialog, ThePictureAndTheIconAreSettingsOfTheSpecification) {
    QPixmap picture(40, 90);
    picture.fill(QColor(20, 120, 40));
    // Each size has its own colour, so an icon that lost one size and scaled the other to fill in
    // would show the wrong colour.
    QPixmap small(16, 16), large(32, 32);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    QIcon icon;
    icon.addPixmap(small);
    icon.addPixmap(large);

    Fixture a;
    // Published: set and read by name as the other properties.
    ASSERT_TRUE(a.Wizard.setProperty("Picture", picture));
    // Qt returns true from setProperty only for a property the class declares; for an unknown name
    // it would add a dynamic one and return false. The assertion therefore also proves that the
    // name is declared.
    ASSERT_TRUE(a.Wizard.setProperty("Icon", icon));
    EXPECT_EQ(a.Wizard.Picture.toImage(), picture.toImage());
    QBuffer spec;
    spec.open(QIODevice::ReadWrite);
    a.Wizard.SaveSpecificationToStream(&spec, "with pictures");
    // Saving leaves the position at the end of the buffer, where loading would find nothing to
    // read.
    spec.seek(0);

    Fixture b;
    b.Wizard.LoadSpecificationFromStream(&spec);
    EXPECT_EQ(b.Wizard.property("Picture").value<QPixmap>().toImage(), picture.toImage());
    const QIcon loaded = b.Wizard.property("Icon").value<QIcon>();
    EXPECT_EQ(loaded.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}}));
    // The device pixel ratio is fixed at 1.0 so that the size asked for is the size in pixels,
    // whatever the screen's scaling.
    EXPECT_EQ(loaded.pixmap(QSize(16, 16), 1.0).toImage().pixelColor(4, 4), QColor(Qt::red));
    EXPECT_EQ(loaded.pixmap(QSize(32, 32), 1.0).toImage().pixelColor(4, 4), QColor(Qt::blue));

    // The loaded settings are what the form shows.
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        EXPECT_EQ(form.pbLogo->width(), 40);
        EXPECT_EQ(form.pbLogo->grab().toImage().pixelColor(5, 5), QColor(20, 120, 40));
        EXPECT_EQ(form.windowIcon().pixmap(QSize(16, 16), 1.0).toImage().pixelColor(4, 4),
                  QColor(Qt::red));
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(b.Wizard.Execute(), mrCancel);

    // A value that holds no image keeps the picture; a missing key too; an
    // empty value clears it.
    QStringList lines;
    a.Wizard.SaveSpecificationToStringList(lines, "x");
    // The pattern requires at least one character after the equals sign, so it finds the line only
    // if a picture was really saved. The assertion below keeps -1 from being used as an index.
    const qsizetype at = lines.indexOf(QRegularExpression("^Wizard\\.Picture=.+"));
    ASSERT_GE(at, 0);
    lines[at] = "Wizard.Picture=not*an*image";
    // The three loads build on each other in the same wizard. The picture has to survive the first
    // two, or the empty value at the end would have nothing left to clear.
    b.Wizard.LoadSpecificationFromStrings(lines);
    EXPECT_EQ(b.Wizard.Picture.toImage(), picture.toImage());
    lines.removeAt(at);
    b.Wizard.LoadSpecificationFromStrings(lines);
    EXPECT_FALSE(b.Wizard.Picture.isNull());
    lines.insert(at, "Wizard.Picture=");
    b.Wizard.LoadSpecificationFromStrings(lines);
    EXPECT_TRUE(b.Wizard.Picture.isNull());
    // Picture and icon have separate keys, so clearing one must leave the other.
    EXPECT_FALSE(b.Wizard.Icon.isNull());
}

namespace {

// The darkest lightness among the opaque pixels of an image.
int Darkest(const QImage& Image) {
    // Starts at the highest lightness, so an image without opaque pixels gives 255 and counts as
    // pale. Pixels with an alpha of 200 or less are passed over, as their colour is not what is
    // seen on the button.
    int darkest = 255;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (const QColor c = Image.pixelColor(x, y); c.alpha() > 200)
                darkest = std::min(darkest, c.lightness());
    return darkest;
}

} // namespace

TEST(WizardDialog, TheColumnArrowsAreDarkWhenTheyMoveAndPaleWhenTheyCannot) {
    Fixture f;
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(Find<QRadioButton>(form, "rbFormat_teExcel2007"));
        form.GoToStep(6);
        EXPECT_EQ(form.W.Step(), 6);
        // On the first row a column can only move down, which gives one enabled and one disabled
        // arrow to compare on the same page.
        form.clbFields->setCurrentRow(0);
        EXPECT_FALSE(form.btnUp->isEnabled());
        EXPECT_TRUE(form.btnDown->isEnabled());
        // The icon alone, without the button's frame.
        auto arrow = [](QToolButton* b) {
            // An icon does not know the state of its button, so the mode is passed in to get the
            // picture that belongs to it.
            return b->icon()
                .pixmap(b->iconSize(), 1.0, b->isEnabled() ? QIcon::Normal : QIcon::Disabled)
                .toImage();
        };
        const int enabled = Darkest(arrow(form.btnDown));
        const int disabled = Darkest(arrow(form.btnUp));
        const int text = form.btnDown->palette().color(QPalette::ButtonText).lightness();
        // The limits are relative to the button's text colour, so they hold for other palettes.
        // With black text, lightness 0, the enabled arrow may reach 10, and the disabled one must
        // be at least 60 lighter than it.
        EXPECT_LE(enabled, text + 10);
        EXPECT_GE(disabled, enabled + 60);
        // On screen the enabled arrow is as dark too.
        EXPECT_LE(Darkest(form.btnDown->grab().toImage()), text + 40);
        const QString first = form.clbFields->item(0)->text();
        Click(form.btnDown);
        // The selection moves with the column, so a second click would move the same column on.
        // Its text is compared to show that the column itself moved and not just the selection.
        EXPECT_EQ(form.clbFields->currentRow(), 1);
        EXPECT_EQ(form.clbFields->item(1)->text(), first);
        EXPECT_TRUE(form.btnUp->isEnabled());
        form.clbFields->setCurrentRow(form.clbFields->count() - 1);
        EXPECT_FALSE(form.btnDown->isEnabled());
        EXPECT_TRUE(form.btnUp->isEnabled());
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(f.Wizard.Execute(), mrCancel);
}

// Opens the same wizard twice, with and without the strip, and compares the positions and widths
// measured while each form was on screen.
TEST(WizardDialog, WithoutThePictureThePagesTakeItsPlaceAndTheFormNarrows) {
    struct TSeen {
        int FormWidth = 0, StripX = 0, StripWidth = 0, PagesX = 0, PagesWidth = 0;
        bool StripShown = false;
    };
    auto open = [](bool ShowPicture) {
        Fixture f;
        // A picture that ShowPicture off leaves out as well.
        QPixmap picture(20, 200);
        picture.fill(Qt::darkCyan);
        if (!ShowPicture) f.Wizard.Picture = picture;
        f.Wizard.ShowPicture = ShowPicture;
        // The measures are copied out inside the script, as the form is there only while Execute
        // runs.
        TSeen seen;
        TQVXScriptedDialogs script;
        script.Then([&](QDialog& d) {
            auto& form = Show(d);
            seen.FormWidth = form.width();
            seen.StripShown = form.pbLogo->isVisible();
            // Positions are taken in the form's coordinates, so the strip and the pages can be
            // compared even if they have different parents.
            seen.StripX = form.pbLogo->mapTo(&form, QPoint()).x();
            seen.StripWidth = form.pbLogo->width();
            seen.PagesX = form.pnlSteps->mapTo(&form, QPoint()).x();
            seen.PagesWidth = form.pnlSteps->width();
            form.ConfirmCancelExit = false;
            form.reject();
            return form.result();
        });
        EXPECT_EQ(f.Wizard.Execute(), mrCancel);
        return seen;
    };
    const TSeen with = open(true), without = open(false);
    EXPECT_TRUE(with.StripShown);
    EXPECT_FALSE(without.StripShown);
    EXPECT_EQ(without.PagesX, with.StripX);
    // The first run sets no picture, so the form must narrow by the width of the wizard's default
    // strip, not by the 20 pixels of the picture that is hidden.
    EXPECT_EQ(without.FormWidth, with.FormWidth - with.StripWidth);
    EXPECT_GE(without.PagesWidth, with.PagesWidth);
}

namespace {

// Whether a control shows its text whole: a label, check box or radio button
// as wide as its text needs, a push button as wide as its text and a frame
// (narrow buttons such as "..." and "<<" are narrower than the style's
// usual width on purpose).
bool ShowsWhole(QWidget* w) {
    if (qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w)) {
        // The & that marks a shortcut takes no room on screen and is left out of the measure. A
        // text 40 pixels wide needs a button of at least 46.
        const QString text = static_cast<QAbstractButton*>(w)->text().remove(u'&');
        return w->width() >= w->fontMetrics().horizontalAdvance(text) + 6 &&
               w->height() >= w->fontMetrics().height();
    }
    return w->width() >= w->sizeHint().width() && w->height() >= w->minimumSizeHint().height();
}

// Texts on one page that their controls do not show whole.
std::string CutTexts(QWidget& Page) {
    QStringList cut;
    for (QWidget* w : Page.findChildren<QWidget*>()) {
        // Visibility is asked relative to the page, so controls on a hidden page in between are
        // skipped.
        if (!w->isVisibleTo(&Page)) continue;
        QString text;
        // Labels that wrap are left out because they may be narrower than their hint and still
        // show everything; labels with a picture have no text to cut.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->pixmap().isNull())
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        if (text.isEmpty() || ShowsWhole(w)) continue;
        // The entry names the control with its actual and its wanted size, so a failed comparison
        // with the empty string tells what to widen and by how much.
        cut << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                   .arg(w->objectName(), text)
                   .arg(w->width())
                   .arg(w->height())
                   .arg(w->sizeHint().width())
                   .arg(w->sizeHint().height());
    }
    return cut.join(QStringLiteral("; ")).toStdString();
}

// Controls side by side in one container (the page, a group, a plain
// widget) whose rectangles overlap.
std::string Overlaps(QWidget& Page) {
    QStringList found;
    // Only siblings are compared, as their rectangles share the parent's coordinates. The page
    // itself is one container; group boxes and widgets whose class is exactly QWidget are added,
    // while composite controls are not searched inside.
    QList<QWidget*> containers{&Page};
    for (QWidget* w : Page.findChildren<QWidget*>())
        if (w->isVisibleTo(&Page) &&
            (qobject_cast<QGroupBox*>(w) || w->metaObject() == &QWidget::staticMetaObject))
            containers << w;
    for (QWidget* c : containers) {
        QList<QWidget*> kids;
        for (QWidget* k : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (k->isVisibleTo(&Page) && !k->isWindow()) kids << k;
        // Takes each pair once: three controls give 0-1, 0-2 and 1-2. Rectangles that merely touch
        // do not intersect, so controls set edge to edge pass.
        for (qsizetype i = 0; i < kids.size(); ++i)
            for (qsizetype j = i + 1; j < kids.size(); ++j)
                if (kids[i]->geometry().intersects(kids[j]->geometry()))
                    found << kids[i]->objectName() + " / " + kids[j]->objectName();
    }
    return found.join(QStringLiteral("; ")).toStdString();
}

} // namespace

// Runs the wizard six times, two fonts by three looks, and measures the controls on each page. The
// checks do not stop at the first failure, so one run lists the faults of all pages.
TEST(WizardDialog, EveryPageShowsItsTextsWholeAtTheUsualAndALargerFont) {
    const QFont usual = QApplication::font();
    // A size of 0 stands for leaving the font alone. The larger font is set before the fixture is
    // made, so the wizard is laid out with it.
    for (int points : {0, 13}) {
        if (points) {
            QFont larger = usual;
            larger.setPointSize(points);
            QApplication::setFont(larger);
        }
        for (int look = 0; look < 3; ++look) {
            // The format list, the category page, the older step header.
            const bool categories = look == 1;
            Fixture f;
            f.Wizard.Categories.ShowCategories = categories;
            if (look == 2) f.Wizard.WizardStyle = wsWindows95;
            TQVXScriptedDialogs script;
            script.Then([&](QDialog& d) {
                auto& form = Show(d);
                const std::string at = (points ? "larger font" : "usual font") +
                                       std::string(look == 1   ? ", categories"
                                                   : look == 2 ? ", step counter"
                                                               : "");
                if (categories) {
                    EXPECT_EQ(CutTexts(form), "") << at;
                    EXPECT_EQ(Overlaps(*form.pnlStep[0]), "") << at;
                } else {
                    int reached = 0;
                    // No single format takes each step: SQL, for one, skips 3, 8 and 9. Before
                    // each step the first of the four formats that has it and can be chosen is
                    // therefore selected.
                    for (int s = 1; s <= TQVXWizardController::StepCount; ++s) {
                        for (TTableTypeExport t : {teText, teSQL, tePDF, teExcel2007})
                            if (TQVXWizardController::FormatTakesStep(t, s) &&
                                form.W.FormatSelectable(t)) {
                                form.FormatClicked(int(t));
                                break;
                            }
                        form.GoToStep(s);
                        // Lets the layout settle after the page change, since sizes measured
                        // earlier could be those from before it.
                        QApplication::processEvents();
                        if (form.W.Step() != s) continue;
                        // Steps that could not be opened are passed over above, so they are
                        // counted here; the total below turns a silently skipped page into a
                        // failure.
                        ++reached;
                        // The whole form: the step header, the page shown, the buttons.
                        EXPECT_EQ(CutTexts(form), "") << at << ", step " << s;
                        EXPECT_EQ(Overlaps(*form.pnlStep[size_t(s)]), "") << at << ", step " << s;
                    }
                    EXPECT_EQ(reached, TQVXWizardController::StepCount) << at;
                }
                // The buttons below the pages.
                QStringList buttons;
                for (QPushButton* b : {form.btnSpecs, form.btnFirst, form.btnPrev, form.btnNext,
                                       form.btnLast, form.btnCancel})
                    if (!ShowsWhole(b)) buttons << b->text();
                EXPECT_EQ(buttons.join(u' ').toStdString(), "") << at;
                form.ConfirmCancelExit = false;
                form.reject();
                return form.result();
            });
            EXPECT_EQ(f.Wizard.Execute(), mrCancel);
        }
    }
    // The font belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setFont(usual);
}
