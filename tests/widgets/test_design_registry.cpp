// Design-time registration against a fake designer: palette pages and
// pictures, component editors and their verbs, property editors with their
// attributes, value lists and dialogs.
#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXProperties.h>
#include <QVExport/design/QVXColumnsEditor.h>
#include <QVExport/design/QVXReg.h>
#include <QVExport/front/QVXMonitor.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace QVX;

// QString lives in the global namespace, so GoogleTest finds this printer there by
// argument-dependent lookup. Inside the unnamed namespace below it would not be found, and failed
// comparisons would lose their readable text.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Stands in for the designer and notes each Modified call, repeats included. A test that compares
// the list with a single component therefore also checks that the call came exactly once.
struct TFakeDesigner : IQVXDesignerHost {
    QObject* FRoot = nullptr;
    QList<QObject*> ModifiedList;
    QObject* Root() override { return FRoot; }
    void Modified(QObject* C) override { ModifiedList << C; }
};

// A file that cannot be opened reads as empty, so a missing export fails the content checks that
// follow.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the process-wide hooks of one test from leaking into the next.
class DesignTest : public ::testing::Test {
protected:
    // The hooks are saved before anything else, because InstallDesignLinks and the tests may
    // change them. TearDown also runs after a failed assertion in SetUp, so the saved values must
    // already be in place when the folder is checked.
    void SetUp() override {
        FSavedDesign = DesignHooks();
        FSavedDialogs = DialogHooks();
        FSavedSetup = ExportSetupDialog();
        InstallDesignLinks();
        ASSERT_TRUE(Dir.isValid());
        Form.setObjectName(QStringLiteral("Form1"));
        Designer.FRoot = &Form;
        Data = new TMemDataSet(&Form);
        Data->setObjectName(QStringLiteral("Customers"));
        Data->AddFieldDef(QStringLiteral("ID"), ftInteger);
        // Label and width differ from the plain field name on purpose of the checks: "Customer
        // name" and 20 are the values PickingAFieldName expects to see copied into a column.
        TField* name = Data->AddFieldDef(QStringLiteral("NAME"), ftString, 20);
        name->SetDisplayLabel(QStringLiteral("Customer name"));
        name->SetDisplayWidth(20);
        Data->Open();
        Data->AppendRecord({1, QStringLiteral("Ada")});
        Data->AppendRecord({2, QStringLiteral("Brian")});
        Data->First();
    }
    void TearDown() override {
        DesignHooks() = FSavedDesign;
        DialogHooks() = FSavedDialogs;
        ExportSetupDialog() = FSavedSetup;
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    // A writer of Type over the dataset, writing to Path(File).
    TQVExportBaseComponent* Writer(TTableTypeExport Type, const char* File = "out.txt") {
        TQVExportBaseComponent* w = CreateExportComponent(Type, &Form);
        // An ASSERT macro returns without a value and cannot be used in a function that returns a
        // pointer. The expectation records the failure and the next line hands null to the caller.
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->SetDataSet(Data);
        w->ColumnSource = csDataSet;
        w->AnimatedStatus = false;
        // With no extension added, the export goes to exactly the name given here, which the tests
        // later read back.
        w->AddDefaultExtension = false;
        w->CharacterSet = csUTF8;
        w->SetFileName(Path(File));
        return w;
    }
    // Answers the next open or save file dialog with File (or cancels it).
    void AnswerFileDialog(std::optional<QString> File) {
        // Empties the notes of earlier dialogs, so that the lists hold just the calls made since
        // this answer was set.
        Asked.clear();
        Filters.clear();
        Opens.clear();
        // File is captured by value because the hook runs after this method has returned. The hook
        // also uses the fixture through this, which holds because TearDown puts the old hooks back
        // before the fixture is destroyed.
        DialogHooks().OpenSaveFile = [this, File](QObject*, const QString& Filter, bool Open,
                                                  QString& Name, const QString&, const QString&) {
            // Noted before Name is overwritten, so Asked holds the name the caller proposed and
            // not the answer.
            Asked << Name;
            Filters << Filter;
            Opens << Open;
            // Without a file the dialog counts as cancelled and Name keeps the proposed text.
            if (!File) return false;
            Name = *File;
            return true;
        };
    }

    // Declared first and so destroyed last: the folder is removed only after Form and the objects
    // it owns are gone.
    QTemporaryDir Dir;
    QWidget Form;
    TFakeDesigner Designer;
    TMemDataSet* Data = nullptr;
    QStringList Asked, Filters;
    QList<bool> Opens;

private:
    TQVXDesignHooks FSavedDesign;
    TQVXDialogHooks FSavedDialogs;
    TQVXExportSetupDialog FSavedSetup;
};

// Keeps the order of registration, which the palette test compares.
QStringList Names(const std::vector<TQVXComponentClass>& Classes) {
    QStringList out;
    for (const auto& c : Classes) out << c.Name;
    return out;
}

} // namespace

TEST_F(DesignTest, PalettePagesHoldTheirClassesInOrder) {
    const TQVXDesignRegistry& r = DesignRegistry();
    // Three registrations make two pages, because "QVExport+" is registered twice. Pages() names
    // it once, and ClassesOfPage joins both parts: 8 data engines and 1 pump give 9.
    ASSERT_EQ(r.PageRegistrations().size(), 3u);
    EXPECT_EQ(r.Pages(), (QStringList{"QVExport", "QVExport+"}));
    const QStringList first = Names(r.PageRegistrations()[0].Classes);
    // Of the 28 classes the test names the first five and the last four, at indexes 24 to 27.
    // Those between are covered by the count alone.
    EXPECT_EQ(first.size(), 28);
    EXPECT_EQ(first.mid(0, 5), (QStringList{"TQVXWizardDlg", "TQVExportMonitor", "TQVExportToBDE",
                                            "TQVExportToDBF", "TQVExportToText"}));
    EXPECT_EQ(first.mid(24), (QStringList{"TQVExportToXLSX", "TQVExportToExcelXML",
                                          "TQVExportToJSON", "TQVExportToWordX"}));
    EXPECT_EQ(
        Names(r.PageRegistrations()[1].Classes),
        (QStringList{"TQVXDatasetDataEngine", "TQVXDBGridDataEngine", "TQVXwwDBGridDataEngine",
                     "TQVXDBAdvStringGridDataEngine", "TQVXStringGridDataEngine",
                     "TQVXListViewDataEngine", "TQVXStringsDataEngine", "TQVXVirtualDataEngine"}));
    EXPECT_EQ(r.PageRegistrations()[2].Page, QStringLiteral("QVExport+"));
    EXPECT_EQ(Names(r.PageRegistrations()[2].Classes), QStringList{"TQVXDataPumpFromBDE"});
    EXPECT_EQ(r.ClassesOfPage(QStringLiteral("QVExport+")).size(), 9u);
}

TEST_F(DesignTest, EveryClassCreatesAComponentOfItsName) {
    // The monitor and the wizard come in through their links.
    const QStringList office{"TQVExportToExcel", "TQVExportToWord", "TQVExportToOpenOffice"};
    int created = 0;
    for (const QString& page : DesignRegistry().Pages())
        for (const TQVXComponentClass& c : DesignRegistry().ClassesOfPage(page)) {
            // Created without a parent, so the pointer frees each component at the end of its
            // round.
            std::unique_ptr<QObject> o(c.Create(nullptr));
            if (!o) {
                // The office writers come with the office library.
                EXPECT_TRUE(office.contains(c.Name)) << c.Name.toStdString();
                continue;
            }
            ++created;
            // The class chain begins with the object's own class. value(0) gives an empty string
            // for an empty chain, so that case fails the comparison instead of reading out of
            // range.
            EXPECT_EQ(DesignClassChain(o.get()).value(0), c.Name);
        }
    // The two pages hold 28 + 9 = 37 classes. Three of them may be absent as office writers, which
    // leaves 34 as the least number, and the check holds with or without the office library.
    EXPECT_GE(created, 34);
}

TEST_F(DesignTest, EveryClassHasAPalettePictureOf24Pixels) {
    for (const QString& page : DesignRegistry().Pages())
        for (const TQVXComponentClass& c : DesignRegistry().ClassesOfPage(page)) {
            // The picture is named after the class in capitals, so TQVExportToText needs
            // TQVEXPORTTOTEXT.png in the icons folder of the source tree. A newly registered class
            // fails here until its picture exists.
            const QString file =
                QStringLiteral(QVX_SOURCE_DIR "/design/icons/%1.png").arg(c.Name.toUpper());
            const QImage img(file);
            ASSERT_FALSE(img.isNull()) << file.toStdString();
            EXPECT_EQ(img.size(), QSize(24, 24)) << file.toStdString();
        }
}

TEST_F(DesignTest, VerbsOfTheEditors) {
    struct Case {
        QObject* Component;
        QStringList Verbs;
    };
    TQVExportMonitor monitor;
    TQVXWizardDlg wizard;
    std::unique_ptr<TQVExportBaseComponent> xls(CreateExportComponent(teXLS));
    // The position in this list is the index given to ExecuteVerb in the tests below: 1 executes,
    // 2 is the separator, 3 loads, 4 saves. The monitor's extra "Edit..." follows as 5, so
    // inserting a verb shifts those calls.
    const QStringList base{"About QVExport", "Execute...", "-", "Load specification...",
                           "Save specification..."};
    const Case cases[] = {
        {xls.get(), base}, {&monitor, base + QStringList{"Edit..."}}, {&wizard, base}, {Data, {}}};
    for (const Case& c : cases) {
        // A component without verbs, such as the dataset, still gets an editor object. Its verb
        // count is 0, so the loop leaves an empty list.
        auto e = DesignRegistry().ComponentEditor(c.Component, Designer);
        QStringList verbs;
        for (int i = 0; i < e->GetVerbCount(); ++i) verbs << e->GetVerb(i);
        EXPECT_EQ(verbs, c.Verbs) << DesignClassChain(c.Component).value(0).toStdString();
    }
    // The verbs alone would not tell the editor classes apart, since the wizard shows the same
    // list as a plain writer. The casts check that each component gets its own editor class.
    EXPECT_NE(dynamic_cast<TQVExportMonitorEditor*>(
                  DesignRegistry().ComponentEditor(&monitor, Designer).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TQVXWizardDlgEditor*>(
                  DesignRegistry().ComponentEditor(&wizard, Designer).get()),
              nullptr);
}

TEST_F(DesignTest, ExecuteVerbOfAWriterRunsItsExport) {
    TQVExportBaseComponent* w = Writer(teText);
    auto e = DesignRegistry().ComponentEditor(w, Designer);
    e->ExecuteVerb(1);
    EXPECT_EQ(w->ExportResult(), erCompleted);
    EXPECT_TRUE(ReadAll(w->FileName()).contains("Brian"));
    e->ExecuteVerb(2); // the separator does nothing
    // Running an export is no change to the form, so the designer must not be told of one.
    EXPECT_TRUE(Designer.ModifiedList.isEmpty());
}

TEST_F(DesignTest, ExecuteVerbOfTheMonitorRunsTheWriterOfItsFormat) {
    auto* m = new TQVExportMonitor(&Form);
    m->SetDataSet(Data);
    m->ColumnSource = csDataSet;
    m->AnimatedStatus = false;
    // The monitor is no writer itself; this format decides which one does the work. The HTML table
    // in the result shows that the choice was followed, and the record shows that the dataset was
    // passed along.
    m->SetTableType(teHTML);
    m->CharacterSet = csUTF8;
    m->AddDefaultExtension = false;
    m->SetFileName(Path("monitor.htm"));
    DesignRegistry().ComponentEditor(m, Designer)->ExecuteVerb(1);
    const QByteArray html = ReadAll(Path("monitor.htm"));
    EXPECT_TRUE(html.contains("<table") || html.contains("<TABLE")) << html.left(200).data();
    EXPECT_TRUE(html.contains("Brian"));
}

TEST_F(DesignTest, ExecuteVerbOfTheMonitorFailsLoudlyWithoutTheMonitorLinked) {
    // Clears the link that SetUp installed. The verb must then throw, not return quietly as if an
    // export had run; TearDown restores the hook.
    DesignHooks().ExecuteMonitor = nullptr;
    TQVExportMonitor m;
    EXPECT_THROW(DesignRegistry().ComponentEditor(&m, Designer)->ExecuteVerb(1), EQVXDesignError);
}

TEST_F(DesignTest, LoadingASpecificationMarksTheComponentModified) {
    TQVExportBaseComponent* source = Writer(teText);
    // Both settings differ from what a new writer has, so finding them in the second writer proves
    // that they came from the file.
    source->Separator = QStringLiteral(";");
    source->AddTitle = true;
    source->SaveSpecification(QStringLiteral("Semicolons"), Path("semi.qvx"), false);

    TQVExportBaseComponent* w = Writer(teText);
    auto e = DesignRegistry().ComponentEditor(w, Designer);
    AnswerFileDialog(std::nullopt);
    // Verb 3 asks with an open dialog. When it is cancelled, the separator is still the tab of a
    // new writer and no change is reported.
    e->ExecuteVerb(3);
    EXPECT_EQ(Opens, QList<bool>{true});
    EXPECT_EQ(w->Separator, QStringLiteral("\t"));
    EXPECT_TRUE(Designer.ModifiedList.isEmpty()) << "a cancelled dialog changes nothing";

    AnswerFileDialog(Path("semi.qvx"));
    e->ExecuteVerb(3);
    EXPECT_EQ(w->Separator, QStringLiteral(";"));
    EXPECT_TRUE(w->AddTitle);
    // One entry after two calls of the verb: the cancelled one added nothing and the successful
    // one reported the component once.
    EXPECT_EQ(Designer.ModifiedList, QList<QObject*>{w});
}

TEST_F(DesignTest, AnUnreadableSpecificationPassesItsErrorOn) {
    QFile f(Path("bad.qvx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line has no equals sign, so it cannot be read as a key with a value.
    f.write("[Settings]\r\nthis line is no key\r\n");
    // Closing writes the buffered bytes to disk before the verb reads the file by its name.
    f.close();
    TQVExportBaseComponent* w = Writer(teText);
    AnswerFileDialog(Path("bad.qvx"));
    EXPECT_ANY_THROW(DesignRegistry().ComponentEditor(w, Designer)->ExecuteVerb(3));
    // The error leaves the verb before the designer is told of a change.
    EXPECT_TRUE(Designer.ModifiedList.isEmpty());
}

TEST_F(DesignTest, SaveVerbWritesTheSpecificationTheDialogNames) {
    TQVExportBaseComponent* w = Writer(teText);
    w->Separator = QStringLiteral("|");
    // The hook plays the user who fills in the dialog: it sets the specification's name and file,
    // and true confirms them.
    DialogHooks().SaveSpecification = [&](TQVXSaveSpecDialogData& d) {
        d.SpecName = QStringLiteral("Pipes");
        d.FileName = Path("pipes.qvx");
        return true;
    };
    DesignRegistry().ComponentEditor(w, Designer)->ExecuteVerb(4);
    // Read back by a fresh writer whose separator starts as a tab, so "|" can only come from the
    // saved file. Saving leaves the component as it was, hence no Modified call.
    TQVExportBaseComponent* back = Writer(teText);
    back->LoadSpecification(Path("pipes.qvx"));
    EXPECT_EQ(back->Separator, QStringLiteral("|"));
    EXPECT_TRUE(Designer.ModifiedList.isEmpty());

    // A cancelled dialog leaves the file name unfilled. The check makes sure that no file
    // consisting of just the extension appears in the test folder.
    DialogHooks().SaveSpecification = [](TQVXSaveSpecDialogData&) { return false; };
    DesignRegistry().ComponentEditor(w, Designer)->ExecuteVerb(4);
    EXPECT_FALSE(QFile::exists(Path(".qvx")));
}

TEST_F(DesignTest, EditVerbOfTheMonitorWritesTheDialogsValuesBack) {
    auto* m = new TQVExportMonitor(&Form);
    m->SetFileName(QStringLiteral("a.txt"));
    m->SelectedRecord = true;
    auto e = DesignRegistry().ComponentEditor(m, Designer);

    TQVXExportParams seen;
    // Copies what the dialog is given and then cancels. This shows the way in, from component to
    // parameters, where the boolean SelectedRecord arrives as the number 1.
    ExportSetupDialog() = [&](TQVXCustomBaseComponent*, TQVXExportParams& p, TExportFormatTypes) {
        seen = p;
        return false;
    };
    e->ExecuteVerb(5);
    EXPECT_EQ(seen.FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(seen.SelectedRecord, 1);
    EXPECT_TRUE(Designer.ModifiedList.isEmpty()) << "cancelled";
    EXPECT_EQ(m->FileName(), QStringLiteral("a.txt"));

    // The second answer shows the way back. The values set here must all reach the component, and
    // returning true is what lets them through.
    ExportSetupDialog() = [](TQVXCustomBaseComponent*, TQVXExportParams& p, TExportFormatTypes) {
        p.FileName = QStringLiteral("b.htm");
        p.TableType = teHTML;
        p.Separator = QStringLiteral(",");
        p.AddTitle = true;
        p.SelectedRecord = 2; // a grid whose selection the dialog does not offer
        return true;
    };
    e->ExecuteVerb(5);
    EXPECT_EQ(m->FileName(), QStringLiteral("b.htm"));
    EXPECT_EQ(m->TableType(), teHTML);
    EXPECT_EQ(m->Separator, QStringLiteral(","));
    EXPECT_TRUE(m->AddTitle);
    // SelectedRecord is a number in the parameters but a boolean in the component. The 2 set above
    // must arrive as true, so a comparison with 1 alone would lose the setting.
    EXPECT_TRUE(m->SelectedRecord);
    // The same editor ran the verb twice, and only the accepted dialog reported a change.
    EXPECT_EQ(Designer.ModifiedList, QList<QObject*>{m});
}

TEST_F(DesignTest, WizardVerbsGoThroughTheWizard) {
    auto* wizard = new TQVXWizardDlg(&Form);
    wizard->SetDataSet(Data);
    wizard->ColumnSource = csDataSet;
    // With no extension added, "wizard.txt" is the exact name an export would write, so its
    // absence below does show that nothing was exported.
    wizard->AddDefaultExtension = false;
    wizard->SetFileName(Path("wizard.txt"));
    auto e = DesignRegistry().ComponentEditor(wizard, Designer);
    {
        // The wizard shows its form; leaving it exports nothing.
        TQVXScriptedDialogs dialogs;
        // Rejecting stands for the user closing the wizard. The single title noted afterwards
        // proves that the form was really shown and that the missing file is no accident of a verb
        // that did nothing.
        dialogs.Then([](QDialog&) { return int(QDialog::Rejected); });
        e->ExecuteVerb(1);
        EXPECT_EQ(dialogs.Titles.size(), 1);
    }
    EXPECT_FALSE(QFile::exists(Path("wizard.txt")));

    int shown = 0;
    // Replaces the real wizard with a counter. The verb must reach it through this hook, once, and
    // with the very component being edited.
    DesignHooks().ExecuteWizard = [&](QObject& o) {
        EXPECT_EQ(&o, wizard);
        ++shown;
    };
    e->ExecuteVerb(1);
    EXPECT_EQ(shown, 1);
    DialogHooks().SaveSpecification = [&](TQVXSaveSpecDialogData& d) {
        d.SpecName = QStringLiteral("W");
        d.FileName = Path("wizard.qvx");
        return true;
    };
    // Saving uses the same dialog hook as it does for a plain writer, although running goes
    // through the wizard's own hook.
    e->ExecuteVerb(4);
    EXPECT_TRUE(QFile::exists(Path("wizard.qvx")));
    EXPECT_TRUE(Designer.ModifiedList.isEmpty());
}

TEST_F(DesignTest, PropertyEditorsAndTheirAttributes) {
    // One row for each property: the target, the editor class expected for it and that editor's
    // attribute flags. Column picks the shared column as the target in place of Component.
    struct Case {
        QObject* Component;
        bool Column;
        const char* Property;
        const char* Editor; // "" = none registered
        int Attributes;
    };
    TQVExportBaseComponent* text = Writer(teText);
    std::unique_ptr<QObject> pump(
        DesignRegistry().FindClass("TQVXDataPumpFromBDE")->Create(nullptr));
    TQVExportMonitor monitor;
    const int list = paValueList | paMultiSelect | paSortList;
    const Case cases[] = {
        {text, false, "About", "TQVXAboutProperty", paDialog | paReadOnly},
        {&monitor, false, "About", "TQVXAboutProperty", paDialog | paReadOnly},
        {text, false, "DBGrid", "TQVXDBGridProperty", list},
        {text, false, "FileName", "TQVXFileNameProperty", paDialog | paMultiSelect},
        {text, false, "TemplateFile", "", 0},
        {text, false, "Separator", "", 0},
        {text, true, "FieldName", "TQVXFieldProperty", list},
        {pump.get(), false, "DatabaseName", "TQVXDatabaseNameProperty", list},
        {text, false, "Columns", "TQVXColumnsProperty", paDialog | paReadOnly},
    };
    TQVXColumn* col = text->Columns.Add();
    for (const Case& c : cases) {
        const QString prop = QString::fromLatin1(c.Property);
        // A target carries either a component or a column, with the other pointer null. FieldName
        // belongs to a column, so its row leaves Component unused.
        TQVXDesignTarget t{c.Column ? nullptr : c.Component, c.Column ? col : nullptr};
        const auto* reg = DesignRegistry().FindPropertyEditor(t, prop);
        SCOPED_TRACE(std::string(c.Property) + " of " + DesignClassChain(t).value(0).toStdString());
        // An empty editor name marks a property that must have no registration. The loop goes on
        // to the next row, since there is no editor to create.
        if (!*c.Editor) {
            EXPECT_EQ(reg, nullptr);
            continue;
        }
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(reg->EditorName, QString::fromLatin1(c.Editor));
        auto e = DesignRegistry().PropertyEditor(Designer, prop, {t});
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetAttributes(), c.Attributes);
    }
    // TemplateFile is registered for the office writers only.
    int templates = 0;
    // Searches the registrations themselves and creates no office writers, because those classes
    // may yield no object. The count of 2 together with the class check inside the loop rules out
    // a further class.
    for (const auto& r : DesignRegistry().PropertyEditors())
        if (r.PropertyName == u"TemplateFile") {
            ++templates;
            EXPECT_EQ(r.EditorName, QStringLiteral("TQVXFileNameProperty"));
            EXPECT_TRUE(r.ClassName == u"TQVExportToExcel" || r.ClassName == u"TQVExportToWord");
        }
    EXPECT_EQ(templates, 2);
}

TEST_F(DesignTest, AboutPropertyShowsItsFixedTextAndCannotBeTyped) {
    TQVExportBaseComponent* w = Writer(teText);
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("About"), {{w, nullptr}});
    EXPECT_EQ(e->GetValue(), QStringLiteral("About QVExport..."));
    // Setting the value raises no error and has no effect, so the fixed text is still there
    // afterwards.
    e->SetValue(QStringLiteral("typed"));
    EXPECT_EQ(e->GetValue(), QStringLiteral("About QVExport..."));
}

TEST_F(DesignTest, DBGridDropDownOffersTheFormsGridsWithTheirFrames) {
    TDataSource src(&Form);
    src.SetDataSet(Data);
    auto* top = new TDBGrid(&Form);
    top->setObjectName(QStringLiteral("Grid2"));
    top->SetDataSource(&src);
    auto* frame = new QWidget(&Form);
    frame->setObjectName(QStringLiteral("Orders"));
    // This property marks the widget as a frame. A grid inside it is offered with the frame's name
    // in front, "Orders.Grid1", while a grid directly on the form is just "Grid2".
    frame->setProperty("QVXFrame", true);
    auto* inner = new TDBGrid(frame);
    inner->setObjectName(QStringLiteral("Grid1"));
    inner->SetDataSource(&src);

    TQVExportBaseComponent* w = Writer(teText);
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("DBGrid"), {{w, nullptr}});
    QStringList values;
    e->GetValues([&](const QString& s) { values << s; });
    EXPECT_TRUE(values.contains(QStringLiteral("Orders.Grid1"))) << values.join(u',').toStdString();
    EXPECT_TRUE(values.contains(QStringLiteral("Grid2")));

    e->SetValue(QStringLiteral("Orders.Grid1"));
    // The text is resolved back to the grid object itself, so the offered names must be readable
    // by SetValue as well as shown.
    EXPECT_EQ(w->DBGrid(), inner);
    EXPECT_EQ(e->GetValue(), QStringLiteral("Orders.Grid1"));
    // An unknown name throws before the property changes, so the grid chosen earlier stays. An
    // empty name is different: it is valid and clears the property.
    EXPECT_THROW(e->SetValue(QStringLiteral("Nowhere.Grid9")), EQVXDesignError);
    EXPECT_EQ(w->DBGrid(), inner);
    e->SetValue(QString());
    EXPECT_EQ(w->DBGrid(), nullptr);
}

TEST_F(DesignTest, FieldNameDropDownListsTheSourcesFields) {
    TQVExportBaseComponent* w = Writer(teText);
    TQVXColumn* c = w->Columns.Add();
    // The target is the column alone. The editor has to reach the dataset through the writer that
    // the column belongs to.
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("FieldName"), {{nullptr, c}});
    QStringList values;
    e->GetValues([&](const QString& s) { values << s; });
    EXPECT_EQ(values, (QStringList{"ID", "NAME"}));

    // The same editor is asked again after the dataset is taken away. The empty list shows that
    // the fields are looked up on each call and not kept.
    w->SetDataSet(nullptr);
    values.clear();
    e->GetValues([&](const QString& s) { values << s; });
    EXPECT_TRUE(values.isEmpty());
}

TEST_F(DesignTest, PickingAFieldName) {
    struct Case {
        const char* Name;
        QString Caption; // before
        int Width;       // before
        bool Open;
        bool Grid;
        QString WantCaption;
        int WantWidth;
    };
    const Case cases[] = {
        // The caption followed the old field name: the field's label and width.
        {"caption follows the field", "ID", 0, true, false, "Customer name", 20},
        {"empty caption", "", 7, true, false, "Customer name", 20},
        // A caption typed by hand stays, and nothing else changes.
        {"typed caption", "Who", 7, true, false, "Who", 7},
        // A closed dataset with a grid: the grid column's settings, width / 4.
        {"closed, grid", "", 0, false, true, "Client", 25},
        {"closed, grid, width set", "", 9, false, true, "Client", 9},
        {"closed, no grid", "", 0, false, false, "NAME", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        // The cases share one dataset, so each sets its state anew and does not depend on the case
        // before it.
        if (k.Open)
            Data->Open();
        else
            Data->Close();
        TQVExportBaseComponent* w = Writer(teText);
        // Declared before the grid and so destroyed after it, which keeps the source alive as long
        // as the grid refers to it.
        TDataSource src;
        src.SetDataSet(Data);
        TDBGrid grid(&Form);
        grid.SetDataSource(&src);
        if (k.Grid) {
            TColumn* gc = grid.Columns()->Add();
            // Written in small letters while the field picked is "NAME", so the grid column must
            // be matched without regard to case.
            gc->SetFieldName(QStringLiteral("name"));
            // A width of 100 divided by 4 gives the 25 expected in a column whose width is 0. The
            // case that starts with 9 keeps it, because a width already set is not replaced.
            gc->SetWidth(100);
            // Column and title get different colours, so a mix-up of the two would show in the
            // checks below.
            gc->SetColor(0x00FF00);
            gc->SetVisible(false);
            gc->SetAlignment(taRightJustify);
            gc->Title()->SetCaption(QStringLiteral("Client"));
            gc->Title()->SetColor(0x0000FF);
            w->SetDBGrid(&grid);
            w->ColumnSource = csDBGrid;
        }
        TQVXColumn* c = w->Columns.Add();
        // The old field name must be in place before the new one is picked. A caption equal to it,
        // "ID" here, counts as taken from the field and is replaced; "Who" differs and stays.
        c->FieldName = QStringLiteral("ID");
        c->Title.Caption = k.Caption;
        c->Width = k.Width;
        auto e =
            DesignRegistry().PropertyEditor(Designer, QStringLiteral("FieldName"), {{nullptr, c}});
        e->SetValue(QStringLiteral("NAME"));
        EXPECT_EQ(c->FieldName, QStringLiteral("NAME"));
        EXPECT_EQ(c->Title.Caption, k.WantCaption);
        EXPECT_EQ(c->Width, k.WantWidth);
        if (k.Grid) {
            EXPECT_EQ(c->Color, TColor(0x00FF00));
            EXPECT_FALSE(c->Visible);
            EXPECT_EQ(c->Alignment, taRightJustify);
            EXPECT_EQ(c->Title.Color, TColor(0x0000FF));
        }
        // The data type is expected only where the field's own settings are taken over: the
        // dataset is open and the caption was not typed by hand. NAME is a string field, hence
        // ctString.
        if (k.Open && k.Caption != u"Who") {
            EXPECT_EQ(c->DataType, ctString);
        }
    }
    Data->Open();
}

TEST_F(DesignTest, FieldNameGoesToEverySelectedColumn) {
    TQVExportBaseComponent* w = Writer(teText);
    TQVXColumn* a = w->Columns.Add();
    TQVXColumn* b = w->Columns.Add();
    // Differs from the column's empty old field name, so it counts as typed by hand. The new field
    // name must reach this column while its caption stays.
    b->Title.Caption = QStringLiteral("Kept");
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("FieldName"),
                                             {{nullptr, a}, {nullptr, b}});
    e->SetValue(QStringLiteral("ID"));
    EXPECT_EQ(a->FieldName, QStringLiteral("ID"));
    EXPECT_EQ(b->FieldName, QStringLiteral("ID"));
    EXPECT_EQ(b->Title.Caption, QStringLiteral("Kept"));
}

TEST_F(DesignTest, FileNameButtonOpensAFileDialogForAllFiles) {
    TQVExportBaseComponent* a = Writer(teText, "a.txt");
    TQVExportBaseComponent* b = Writer(teHTML, "b.htm");
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("FileName"),
                                             {{a, nullptr}, {b, nullptr}});
    AnswerFileDialog(Path("chosen.txt"));
    e->Edit();
    // Two components are selected, but just one dialog appears, and it proposes the name of the
    // first. The chosen file then goes to both.
    EXPECT_EQ(Asked, QStringList{Path("a.txt")});
    EXPECT_EQ(Filters, QStringList{"All files (*.*)|*.*"});
    EXPECT_EQ(Opens, QList<bool>{true});
    EXPECT_EQ(a->FileName(), Path("chosen.txt"));
    EXPECT_EQ(b->FileName(), Path("chosen.txt"));

    // A folder proposes "default" in it; cancelling keeps the name.
    a->SetFileName(QStringLiteral("C:\\Data\\"));
    AnswerFileDialog(std::nullopt);
    e->Edit();
    EXPECT_EQ(Asked.value(0), QStringLiteral("C:\\Data\\default"));
    EXPECT_EQ(a->FileName(), QStringLiteral("C:\\Data\\"));
}

TEST_F(DesignTest, FileNameButtonOfADOWritersOpensTheDataLinkPrompt) {
    // ADO is recognised in two ways, by the writer's class and by the table type of another
    // writer. The loop runs the same checks on both.
    std::unique_ptr<QObject> ado(DesignRegistry().FindClass("TQVExportToADO")->Create(nullptr));
    TQVExportBaseComponent* text = Writer(teText);
    text->SetTableType(teADO); // a component whose format is ADO too
    for (auto* c : {qobject_cast<TQVExportBaseComponent*>(ado.get()), text}) {
        ASSERT_NE(c, nullptr);
        c->SetFileName(QStringLiteral("Data Source=old.db"));
        QString asked;
        // This prompt reports its outcome through the accepted flag, and the returned text is the
        // new connection string. It captures a variable of the loop body, so each round installs
        // its own hook.
        DesignHooks().PromptDataSource = [&](QObject*, const QString& s, bool& accepted) {
            asked = s;
            accepted = true;
            return QStringLiteral("Data Source=new.db");
        };
        // A file dialog would be answered too, but with a name no check accepts. The call also
        // clears Asked, so the list stays empty only if no file dialog was opened.
        AnswerFileDialog(Path("never.txt"));
        DesignRegistry()
            .PropertyEditor(Designer, QStringLiteral("FileName"), {{c, nullptr}})
            ->Edit();
        EXPECT_EQ(asked, QStringLiteral("Data Source=old.db"));
        EXPECT_EQ(c->FileName(), QStringLiteral("Data Source=new.db"));
        EXPECT_TRUE(Asked.isEmpty()) << "no file dialog";
    }
}

TEST_F(DesignTest, DatabaseNameDropDownOfThePumpIsEmpty) {
    std::unique_ptr<QObject> pump(
        DesignRegistry().FindClass("TQVXDataPumpFromBDE")->Create(nullptr));
    auto e = DesignRegistry().PropertyEditor(Designer, QStringLiteral("DatabaseName"),
                                             {{pump.get(), nullptr}});
    int n = 0;
    e->GetValues([&](const QString&) { ++n; });
    EXPECT_EQ(n, 0);
    // With nothing to choose from, the property still takes typed text as it stands.
    e->SetValue(QStringLiteral("typed by hand"));
    EXPECT_EQ(e->GetValue(), QStringLiteral("typed by hand"));
}

TEST_F(DesignTest, ColumnsEditorAddsFieldsAndCancelRestores) {
    TQVExportBaseComponent* w = Writer(teText);
    w->Columns.Add()->FieldName = QStringLiteral("ID");
    {
        TQVXScriptedDialogs dialogs;
        dialogs.Then([](QDialog& d) {
            // The cast to a reference throws if another dialog turns up, so the script cannot go
            // on with the wrong one.
            auto& ed = dynamic_cast<TQVXColumnsEditor&>(d);
            ed.AddAllFields();
            ed.DeleteColumn(0);
            return int(QDialog::Rejected);
        });
        // The edits above change the number and order of the columns, yet after a rejected dialog
        // the writer must hold its single ID column again.
        EXPECT_FALSE(EditColumnsDialog(*w, Designer));
    }
    ASSERT_EQ(w->Columns.Count(), 1);
    EXPECT_EQ(w->Columns[0]->FieldName, QStringLiteral("ID"));

    {
        TQVXScriptedDialogs dialogs;
        dialogs.Then([](QDialog& d) {
            auto& ed = dynamic_cast<TQVXColumnsEditor&>(d);
            // The writer starts with ID, and the fields are appended without skipping one already
            // present: ID, ID, NAME. Deleting the first leaves ID, NAME, and moving index 1 to 0
            // gives NAME, ID. Row 1 is therefore ID when its caption is edited.
            ed.AddAllFields();
            ed.DeleteColumn(0);
            ed.MoveColumn(1, 0);
            // The caption cell as a user edits it.
            ed.Table()->item(1, 1)->setText(QStringLiteral("Number"));
            return int(QDialog::Accepted);
        });
        auto e =
            DesignRegistry().PropertyEditor(Designer, QStringLiteral("Columns"), {{w, nullptr}});
        e->Edit();
    }
    ASSERT_EQ(w->Columns.Count(), 2);
    EXPECT_EQ(w->Columns[0]->FieldName, QStringLiteral("NAME"));
    // The caption nobody edited comes from the field's display label and not from its name.
    EXPECT_EQ(w->Columns[0]->Title.Caption, QStringLiteral("Customer name"));
    EXPECT_EQ(w->Columns[1]->FieldName, QStringLiteral("ID"));
    EXPECT_EQ(w->Columns[1]->Title.Caption, QStringLiteral("Number"));
    // Holds one entry although the editor ran twice: the rejected run reported no change.
    EXPECT_EQ(Designer.ModifiedList, QList<QObject*>{w});
}
