// The export wizard's keyboard as the window system delivers it: Alt with
// a digit goes to a step, Alt with a caption's underlined letter presses
// its button or focuses its editor, and no page has a letter twice.
#include "../TestUtil.h"
#include "WizardDrive.h"
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/ui/QVXWizardForm.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXWizardDrive;

namespace {

struct TKeysFixture {
    QVXTest::TSampleTable Table;
    std::unique_ptr<TQVXVirtualDataEngine> Engine;
    TQVXWizardDlg Wizard;
    TKeysFixture() {
        Table.Names = {"ID", "Name"};
        Table.Types = {ctInteger, ctString};
        Table.Rows = {{1, "one"}, {2, "two"}};
        Engine = Table.Engine();
        Wizard.ColumnSource = csDataEngine;
        Wizard.SetDataEngine(Engine.get());
        Table.FillColumns(Wizard.Columns);
        Wizard.Categories.ShowCategories = false;
        Wizard.SetupSpecificationOnly = true;
    }
    // Runs Body over the shown form, then leaves the wizard.
    void Run(const std::function<void(TfrmQVXWizard&)>& Body) {
        TQVXScriptedDialogs script;
        script.Then([&](QDialog& d) {
            auto& form = Show(d);
            Body(form);
            form.ConfirmCancelExit = false;
            form.reject();
            return form.result();
        });
        Wizard.Execute();
    }
};

void Alt(QWidget& form, Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
    QTest::keyClick(target, key, Qt::AltModifier);
}

// Buttons pressed by their letter click when their pressed look has been
// shown: waits for that (or a generous while) before the check.
bool AfterClick(const std::function<bool()>& Done) {
    return QTest::qWaitFor(Done, 5000);
}

// The underlined letter of a caption ("&Next >" gives N), or 0.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

} // namespace

TEST(WizardKeys, AltDigitGoesToTheStepAndStopsWhereTheFormatHasNone) {
    TKeysFixture f;
    f.Wizard.SetTableType(teText);
    f.Run([](TfrmQVXWizard& form) {
        Alt(form, Qt::Key_3);
        EXPECT_EQ(form.W.Step(), 3);
        EXPECT_EQ(form.pnlSteps->currentIndex(), 3);
        Alt(form, Qt::Key_6);
        EXPECT_EQ(form.W.Step(), 6);
        Alt(form, Qt::Key_1);
        EXPECT_EQ(form.W.Step(), 1);
        // Text has no SQL step: Alt+4 passes on to the next one it has.
        Alt(form, Qt::Key_4);
        EXPECT_EQ(form.W.Step(), 5);
        // From an editor as well.
        form.edDateDelimiter->setFocus();
        Alt(form, Qt::Key_2);
        EXPECT_EQ(form.W.Step(), 2);
    });
}

TEST(WizardKeys, AStepChangeRefusedStopsAltDigit) {
    TKeysFixture f;
    int asked = 0;
    f.Wizard.OnStepChange = [&](QObject*, bool& Allow) {
        ++asked;
        Allow = false;
    };
    f.Run([&](TfrmQVXWizard& form) {
        Alt(form, Qt::Key_6);
        EXPECT_EQ(form.W.Step(), 1);
        EXPECT_EQ(asked, 1);
    });
}

TEST(WizardKeys, UnderlinedLettersPressButtonsAndFocusEditors) {
    TKeysFixture f;
    f.Wizard.SetTableType(teText);
    f.Run([](TfrmQVXWizard& form) {
        ASSERT_EQ(Mnemonic(form.btnNext->text()), u'N');
        Alt(form, Qt::Key_N);
        EXPECT_TRUE(AfterClick([&] { return form.W.Step() == 2; }));
        Alt(form, Qt::Key_N);
        EXPECT_TRUE(AfterClick([&] { return form.W.Step() == 3; }));
        // "Fixed &Width" chooses fixed-width text.
        ASSERT_EQ(Mnemonic(form.rbText2->text()), u'W');
        Alt(form, Qt::Key_W);
        EXPECT_TRUE(AfterClick([&] { return form.rbText2->isChecked(); }));
        Alt(form, Qt::Key_B);
        EXPECT_TRUE(AfterClick([&] { return form.W.Step() == 2; }));
        EXPECT_TRUE(form.W.V.Fixed);
        // Back on the data formats page, whose captions share letters with
        // the buttons below it.
        Alt(form, Qt::Key_5);
        ASSERT_EQ(form.W.Step(), 5);
        Alt(form, Qt::Key_B);
        EXPECT_TRUE(AfterClick([&] { return form.W.Step() == 3; }));
        // A label's letter focuses its editor ("Date &Order").
        Alt(form, Qt::Key_5);
        ASSERT_EQ(form.W.Step(), 5);
        Alt(form, Qt::Key_O);
        EXPECT_EQ(QApplication::focusWidget(), form.cbDateOrder);
    });
}

TEST(WizardKeys, NoPageHasALetterTwice) {
    TKeysFixture f;
    for (TTableTypeExport format : {teText, teSQL, tePDF, teHTML, teExcel2007}) {
        f.Wizard.SetTableType(format);
        f.Run([&](TfrmQVXWizard& form) {
            for (int s : form.W.StepSequence()) {
                form.GoToStep(s);
                QApplication::processEvents();
                QMap<QChar, QStringList> owners;
                auto add = [&](QWidget* w, const QString& text) {
                    if (!w->isVisibleTo(&form)) return;
                    const QChar m = Mnemonic(text);
                    if (!m.isNull()) owners[m].append(w->objectName() + u'"' + text + u'"');
                };
                for (QPushButton* b : {form.btnSpecs, form.btnFirst, form.btnPrev, form.btnNext,
                                       form.btnLast, form.btnCancel})
                    add(b, b->text());
                QWidget* page = form.pnlSteps->currentWidget();
                for (auto* b : page->findChildren<QAbstractButton*>()) add(b, b->text());
                for (auto* l : page->findChildren<QLabel*>())
                    if (l->buddy()) add(l, l->text());
                for (auto* g : page->findChildren<QGroupBox*>()) add(g, g->title());
                for (auto it = owners.cbegin(); it != owners.cend(); ++it)
                    EXPECT_EQ(it.value().size(), 1)
                        << TableTypeName(format).toStdString() << " step " << s << ": "
                        << it.value().join(", ").toStdString();
            }
        });
    }
}
