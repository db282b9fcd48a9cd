// The wizard of the command line: a specification stored by clicking
// through the wizard drives the command line, without a display, to the
// file the wizard's own export wrote; no display is a message, not a crash.
#include "../TestUtil.h"
#include "WizardDrive.h"
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/targets/QVXTargetFormats.h>
#include <QVExport/ui/QVXDialogService.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/ui/QVXWizardCli.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace QVX;
using namespace QVXWizardDrive;

namespace {

// The command line next to this test program, or the one QVX_CLI names.
QString CliPath() {
    // An empty variable counts as unset. The fallback path starts from the directory of the test
    // binary, not the working directory, so the tests can be started from anywhere.
    const QString env = qEnvironmentVariable("QVX_CLI");
    if (!env.isEmpty()) return env;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../cli/qvexport");
}

// A SQLite database with one table of a few awkward values.
struct TShop {
    // Must stay declared before Db: members are initialised in declaration order, and Db's
    // initialiser calls Dir.filePath. Destruction runs the other way, so the directory goes after
    // the destructor below has dropped the read connection.
    QTemporaryDir Dir;
    QString Db = Dir.filePath("shop.db");
    TShop() {
        {
            // The inner block ends the lives of the handle and the query before removeDatabase is
            // called. Qt warns that a connection is still in use, and leaves its queries dead, if
            // a copy exists at that point.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wizard_cli_make");
            db.setDatabaseName(Db);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec("CREATE TABLE fruit (id INTEGER, name TEXT, price REAL)"));
            // The semicolon collides with the separator the CSV cases pick, the quotes need
            // escaping, the last name is not ASCII, and the prices cover a negative value and a
            // REAL without a fraction.
            EXPECT_TRUE(q.exec("INSERT INTO fruit VALUES (1, 'apple; red', 1.5), "
                               "(2, 'pear \"green\"', -2.25), (3, 'Żółć', 1000)"));
        }
        QSqlDatabase::removeDatabase("wizard_cli_make");
    }
    // The data sets handed out by Open work on this connection, so each must be destroyed before
    // the shop. Callers get this by declaring the shop first.
    ~TShop() { QSqlDatabase::removeDatabase("wizard_cli_read"); }
    std::unique_ptr<TDataSet> Open() {
        // Connection names are global in Qt and adding one twice replaces the first, so a second
        // Open on the same shop takes the existing connection. The comparison test depends on
        // this, since it runs the wizard twice per shop.
        QSqlDatabase db = QSqlDatabase::contains("wizard_cli_read")
                              ? QSqlDatabase::database("wizard_cli_read")
                              : QSqlDatabase::addDatabase("QSQLITE", "wizard_cli_read");
        db.setDatabaseName(Db);
        EXPECT_TRUE(db.open());
        auto ds = std::make_unique<TSQLDataSet>(db);
        ds->SetTableName("fruit");
        ds->Open();
        return ds;
    }
};

// Picks the format with the mouse, walks with Next to the last step making
// the case's edits on the way, and finishes.
using TEdits = std::function<void(TfrmQVXWizard&)>;
// Returns the exit code of RunWizardOverSource, 0 for success. The script is queued before that
// call because the call runs the dialog and does not come back until the dialog has closed.
int RunWizard(TShop& shop, const TQVXWizardCommandLine& line, const QString& radio,
              const TEdits& edits) {
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(form.findChild<QRadioButton*>(radio));
        while (!form.W.OnLastStep()) {
            // Runs once on each step that is left with Next, before the click. It is not called on
            // the last step, so an edit meant for that one would not happen.
            edits(form);
            const int before = form.W.Step();
            Click(form.btnNext);
            // Next may skip steps, so a larger number is enough. A step that refuses to advance
            // would otherwise loop forever; here it is recorded as a failure and the run goes on
            // to the finishing click.
            if (form.W.Step() <= before) {
                ADD_FAILURE() << "stuck on step " << before;
                break;
            }
        }
        Click(form.btnCancel); // the finishing button of the last step
        return form.result();
    });
    auto source = shop.Open();
    return RunWizardOverSource(*source, line, [](TQVXWizardDlg& w) {
        w.Categories.ShowCategories = false;
        w.AnimatedStatus = false;
        // Clears this one flag and leaves the other options as they are. The script answers a
        // single dialog, so nothing further may pop up after the export.
        w.Options &= ~TQVOptions(soShowMessage);
        w.ActionAfterExport = aeNone;
    });
}

// A wizard over the shop's table, quiet.
struct TKeysLessWizard {
    // Declared before Wizard so that it is destroyed after it: the wizard is given just the raw
    // pointer.
    std::unique_ptr<TDataSet> Source;
    TQVXWizardDlg Wizard;
    explicit TKeysLessWizard(TShop& Shop) : Source(Shop.Open()) {
        Wizard.ColumnSource = csDataSet;
        Wizard.SetDataSet(Source.get());
        Wizard.Categories.ShowCategories = false;
    }
};

// One format to compare. Radio is the object name of the format's button and Ext includes the dot.
struct TCase {
    const char* Radio;
    const char* Ext;
    // How the files are compared: "bytes", or their contents when the
    // format stamps the time of writing ("zip" members, "pdf" without its
    // creation date).
    const char* Compare;
    // Applied in two separate wizard runs, one that exports and one that saves the specification,
    // so it has to lead to the same settings both times.
    TEdits Edits;
};

} // namespace

TEST(WizardCommandLine, ASpecificationStoredByTheWizardRunsHeadlessToTheSameFile) {
    const QString cli = CliPath();
    // A missing file is not executable either, so a build without the command line skips this test
    // instead of failing it.
    if (!QFileInfo(cli).isExecutable()) GTEST_SKIP() << "no command line at " << cli.toStdString();
    const std::vector<TCase> cases = {
        {"rbFormat_teText", ".csv", "bytes",
         [](TfrmQVXWizard& f) {
             if (f.W.Step() == 3) Click(f.findChild<QRadioButton*>("rbSeparator2")); // ";"
             if (f.W.Step() == 6) {
                 f.clbFields->setFocus();
                 // Rows count from 0, so row 2 is price; Space toggles its check mark and leaves
                 // id and name.
                 f.clbFields->setCurrentRow(2);
                 Key(f.clbFields, Qt::Key_Space, {}, " "); // no price
             }
         }},
        {"rbFormat_teExcel2007", ".xlsx", "zip",
         [](TfrmQVXWizard& f) {
             if (f.W.Step() == 6) {
                 f.clbFields->setCurrentRow(1);
                 Type(f.edTitleCaption, "Fruit");
                 Key(f.edTitleCaption, Qt::Key_Return);
             }
         }},
        {"rbFormat_teXLS", ".xls", "bytes", [](TfrmQVXWizard&) {}},
        {"rbFormat_teSQL", ".sql", "bytes",
         [](TfrmQVXWizard& f) {
             // A click toggles, so the state is looked at first. The box ends up checked whichever
             // way it starts.
             if (f.W.Step() == 4 && !f.chkMultiRowInsert->isChecked()) Click(f.chkMultiRowInsert);
         }},
        {"rbFormat_teHTML", ".html", "bytes", [](TfrmQVXWizard&) {}},
        {"rbFormat_tePDF", ".pdf", "pdf",
         [](TfrmQVXWizard& f) {
             if (f.W.Step() == 7 && !f.chkHeader->isChecked()) {
                 Click(f.chkHeader);
                 f.memoHeader->setFocus();
                 Type(f.memoHeader, "Fruit list");
             }
             if (f.W.Step() == 8) {
                 Click(f.findChild<QRadioButton*>("rbOrientLandscape"));
                 Type(f.edMarginLeft, "30");
             }
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Radio);
        // A new directory for each case, so the existence checks below cannot be satisfied by a
        // file from an earlier case.
        TShop shop;
        const QString byWizard = shop.Dir.filePath(QStringLiteral("wizard") + c.Ext);
        const QString spec = shop.Dir.filePath("fruit.qvs");
        const QString byCli = shop.Dir.filePath(QStringLiteral("cli") + c.Ext);

        TQVXWizardCommandLine exportLine;
        exportLine.Source = {shop.Db, "fruit", {}, {}};
        exportLine.Output = byWizard;
        ASSERT_EQ(RunWizard(shop, exportLine, c.Radio, c.Edits), 0);
        ASSERT_TRUE(QFile::exists(byWizard));

        // The same clicks with --save-spec store the settings and write
        // no file.
        TQVXWizardCommandLine saveLine = exportLine;
        // A name of its own: byWizard already exists from the first run and could not show that
        // this run wrote nothing.
        saveLine.Output = shop.Dir.filePath(QStringLiteral("unwritten") + c.Ext);
        saveLine.SaveSpec = spec;
        ASSERT_EQ(RunWizard(shop, saveLine, c.Radio, c.Edits), 0);
        ASSERT_TRUE(QFile::exists(spec));
        EXPECT_FALSE(QFile::exists(saveLine.Output));

        // The source and the output are passed again as arguments, and the spec brings in what was
        // clicked. The output name differs from the wizard's so that both files are there to
        // compare.
        const auto r = QVXTest::Run(cli, {"--db", shop.Db, "--table", "fruit", "--spec", spec,
                                          "--output", byCli, "--quiet"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();

        // A failed assert makes Python exit with a nonzero code and puts its message on stderr.
        // For "zip" the member names must match in order and the unpacked contents must be equal,
        // with time stamps blanked in docProps/core.xml alone. For "pdf" exactly one creation date
        // must be found in the wizard's file before dates are cut from both, so a pattern that
        // matches nothing cannot go unnoticed.
        const auto same = QVXTest::Python(
            "import sys, re, zipfile\n"
            "a, b, how = sys.argv[1:4]\n"
            "if how == 'zip':\n"
            "    za, zb = zipfile.ZipFile(a), zipfile.ZipFile(b)\n"
            "    assert za.namelist() == zb.namelist(), (za.namelist(), zb.namelist())\n"
            "    stamp = re.compile(rb'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ?')\n"
            "    for n in za.namelist():\n"
            "        x, y = za.read(n), zb.read(n)\n"
            "        if n == 'docProps/core.xml': x, y = stamp.sub(b'', x), stamp.sub(b'', y)\n"
            "        assert x == y, n\n"
            "else:\n"
            "    x, y = open(a, 'rb').read(), open(b, 'rb').read()\n"
            "    if how == 'pdf':\n"
            "        date = re.compile(rb'/CreationDate \\(D:[^)]*\\)')\n"
            "        assert len(date.findall(x)) == 1\n"
            "        x, y = date.sub(b'', x), date.sub(b'', y)\n"
            "    assert x == y, (len(x), len(y))\n"
            "print('same')\n",
            {byWizard, byCli, c.Compare});
        EXPECT_EQ(same.ExitCode, 0) << same.Err.toStdString();
    }
}

TEST(WizardCommandLine, TheEditsReachTheFile) {
    // The case table above compares two files; this reads one back, so
    // that two equally wrong files cannot pass.
    TShop shop;
    TQVXWizardCommandLine line;
    line.Source = {shop.Db, "fruit", {}, {}};
    line.Output = shop.Dir.filePath("fruit.csv");
    ASSERT_EQ(RunWizard(shop, line, "rbFormat_teText",
                        [](TfrmQVXWizard& f) {
                            if (f.W.Step() == 3) Click(f.findChild<QRadioButton*>("rbSeparator2"));
                        }),
              0);
    const auto r = QVXTest::Python(
        "import csv, sys, json\n"
        "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''),"
        " delimiter=';'))))",
        {line.Output});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Today's defaults: a header row of the column names, UTF-8 without a
    // byte-order mark.
    EXPECT_EQ(QString::fromUtf8(r.Out).trimmed(),
              QString::fromUtf8(R"([["id", "name", "price"], ["1", "apple; red", "1.5"], )"
                                R"(["2", "pear \"green\"", "-2.25"], )"
                                R"(["3", "\u017b\u00f3\u0142\u0107", "1000"]])"));
}

TEST(WizardDialog, SetupOnlyKeepsTheColumnChoicesOfAFilledList) {
    TShop shop;
    auto source = shop.Open();
    TQVXWizardDlg wizard;
    wizard.ColumnSource = csDataSet;
    wizard.SetDataSet(source.get());
    wizard.Categories.ShowCategories = false;
    // Runs the same wizard object once more with a fresh script, so whatever the previous run left
    // in it carries over. With uncheck set, row 1, the name column, is toggled off first.
    auto run = [&](bool uncheck) {
        TQVXScriptedDialogs script;
        script.Then([&](QDialog& d) {
            auto& form = Show(d);
            if (uncheck) {
                form.W.GoTo(6);
                form.UpdateButtons();
                form.clbFields->setFocus();
                form.clbFields->setCurrentRow(1);
                Key(form.clbFields, Qt::Key_Space, {}, " ");
            }
            Click(form.btnLast);
            Type(form.edFileName, shop.Dir.filePath("out.txt"));
            Click(form.btnCancel);
            return form.result();
        });
        return wizard.Execute();
    };
    // The column list is empty at this point, so the three columns found afterwards were put there
    // by the run itself.
    wizard.SetupSpecificationOnly = true;
    EXPECT_EQ(run(true), mrOk);
    // What a specification saved now holds.
    ASSERT_EQ(wizard.Columns.Count(), 3);
    EXPECT_FALSE(wizard.Columns[1]->Visible);
    EXPECT_TRUE(wizard.Columns[2]->Visible);
    // A run that exports gives a list it filled back.
    wizard.Columns.Clear();
    // With the list emptied again, the second run starts as the first did and differs in
    // exporting. Its columns must be gone afterwards, where the setup run had to keep them.
    wizard.SetupSpecificationOnly = false;
    wizard.AnimatedStatus = false;
    wizard.Options &= ~TQVOptions(soShowMessage);
    wizard.ActionAfterExport = aeNone;
    EXPECT_EQ(run(false), mrOk);
    EXPECT_EQ(wizard.Columns.Count(), 0);
    EXPECT_TRUE(QFile::exists(shop.Dir.filePath("out.txt")));
}

TEST(WizardCommandLine, CancelAndUsage) {
    TShop shop;
    TQVXWizardCommandLine line;
    line.Source = {shop.Db, "fruit", {}, {}};
    line.Output = shop.Dir.filePath("never.csv");
    TQVXScriptedDialogs script;
    script.Then([](QDialog& d) {
        auto& form = Show(d);
        // Without this, Escape could raise a question that the script has no answer for.
        form.ConfirmCancelExit = false;
        Key(&form, Qt::Key_Escape);
        return form.result();
    });
    auto source = shop.Open();
    // 3 stands for a cancelled wizard, distinct from 0 for success, 1 for no display and 2 for a
    // usage error, which other tests here expect.
    EXPECT_EQ(RunWizardOverSource(*source, line), 3);
    EXPECT_FALSE(QFile::exists(line.Output));

    // Puts a program name in front, as in a real argument list.
    auto parse = [](QStringList args) {
        args.prepend("qvexport");
        return ParseWizardArguments(args);
    };
    // A database needs a table or a query; the accepted line further down supplies a query.
    EXPECT_THROW(parse({"--wizard", "--db", "x.db"}), Exception);
    EXPECT_THROW(parse({"--wizard", "--csv", "a.csv", "--table", "t"}), Exception);
    EXPECT_THROW(parse({"--wizard", "--db", "x.db", "--table", "t", "--format", "pdf"}), Exception);
    const auto o = parse(
        {"--db", "x.db", "--wizard", "--query", "SELECT 1", "--save-spec", "s.qvs", "--classic"});
    EXPECT_EQ(o.Source.Query, "SELECT 1");
    EXPECT_EQ(o.SaveSpec, "s.qvs");
    EXPECT_TRUE(o.Classic);
}

// Sets environment variables for a scope and restores them.
struct TEnvScope {
    // An empty optional means the variable was not set, which differs from being set to an empty
    // string.
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> Saved;
    void Set(const char* name, const char* value) {
        // Every call adds an entry with the value found at that moment, even for a name already
        // saved.
        Saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~TEnvScope() {
        // Newest first, so the oldest entry for a name has the last word. DISPLAY is unset and
        // then set to ":473" below, which saves its original value and then "unset"; going
        // forwards would end with it unset.
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it)
            if (it->second)
                qputenv(it->first.constData(), *it->second);
            else
                qunsetenv(it->first.constData());
    }
};

TEST(WizardCommandLine, WithoutADisplayItSaysSoAndExits) {
    TEnvScope env;
    env.Set("QT_QPA_PLATFORM", nullptr);
    env.Set("WAYLAND_DISPLAY", nullptr);
    env.Set("DISPLAY", nullptr);
    QString reason;
    EXPECT_FALSE(WizardDisplayAvailable({"qvexport"}, reason));
    EXPECT_TRUE(reason.contains("DISPLAY")) << reason.toStdString();
    // A display that nobody serves.
    env.Set("DISPLAY", ":473");
    EXPECT_FALSE(WizardDisplayAvailable({"qvexport"}, reason));
    EXPECT_TRUE(reason.contains(":473")) << reason.toStdString();
    // A platform named on the command line or in the environment.
    EXPECT_TRUE(WizardDisplayAvailable({"qvexport", "-platform", "offscreen"}, reason));
    env.Set("QT_QPA_PLATFORM", "offscreen");
    EXPECT_TRUE(WizardDisplayAvailable({"qvexport"}, reason));
    // DISPLAY is still ":473" here, so the calls below run without a usable display.
    env.Set("QT_QPA_PLATFORM", nullptr);

    // The whole command stops before it touches a window system or the
    // source (an application of its own would abort here).
    TShop shop;
    // These arrays own the writable buffers that argv points into and must outlive the calls. The
    // closing null follows the C convention and is not counted in the 6.
    QByteArray a0 = "qvexport", a1 = "--wizard", a2 = "--db", a3 = shop.Db.toLocal8Bit(),
               a4 = "--table", a5 = "fruit";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    bool opened = false;
    // Records that it was called; the flag must still be false afterwards, which shows the source
    // was left alone.
    const auto opener = [&](const TQVXWizardSource&) -> std::unique_ptr<TDataSet> {
        opened = true;
        return nullptr;
    };
    EXPECT_EQ(RunWizardFromCommandLine(6, argv, opener), 1);
    EXPECT_FALSE(opened);
    // A usage error is one before the display is asked.
    char* bad[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    EXPECT_EQ(RunWizardFromCommandLine(4, bad, opener), 2);
}

TEST(WizardDialog, TheTableNameBoxListsTheTablesOfTheDatabaseWhenDroppedDown) {
    RegisterTargetFormats();
    // Stops here if the format cannot be written, because the script depends on its radio button.
    ASSERT_TRUE(CanWriteFormat(teADO));
    TShop shop;
    {
        // A second table, so that the list has more than the one the wizard was opened on. The
        // handle is confined to a block for the same reason as in the shop's constructor.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "wizard_cli_more");
        db.setDatabaseName(shop.Db);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec("CREATE TABLE basket (id INTEGER)");
    }
    QSqlDatabase::removeDatabase("wizard_cli_more");
    TKeysLessWizard w(shop);
    TQVXScriptedDialogs script;
    script.Then([&](QDialog& d) {
        auto& form = Show(d);
        Click(form.findChild<QRadioButton*>("rbFormat_teADO"));
        form.GoToStep(10);
        EXPECT_EQ(form.W.Step(), 10);
        // The database file as the connection, without a wrapper around it.
        Type(form.edFileName, shop.Db);
        // The typed text must reach the wizard's values before the drop-down opens.
        EXPECT_EQ(form.W.V.FileName, shop.Db);
        EXPECT_TRUE(form.cbTableNames->isVisible());
        // A name that is not in the database, set before the list is filled, to show that filling
        // it does not overwrite what the user entered.
        form.cbTableNames->setCurrentText("new_table");
        form.cbTableNames->showPopup();
        QStringList items;
        for (int i = 0; i < form.cbTableNames->count(); ++i)
            items.append(form.cbTableNames->itemText(i));
        // Sorted so that the check does not depend on the order in which the driver reports
        // tables.
        items.sort();
        EXPECT_EQ(items, (QStringList{"basket", "fruit"}));
        EXPECT_EQ(form.cbTableNames->currentText(), "new_table");
        form.cbTableNames->hidePopup();
        // Once: a second drop-down does not add them again.
        form.cbTableNames->showPopup();
        EXPECT_EQ(form.cbTableNames->count(), 2);
        form.cbTableNames->hidePopup();
        // Leaves without a confirmation question, so Execute reports mrCancel and nothing is
        // exported.
        form.ConfirmCancelExit = false;
        form.reject();
        return form.result();
    });
    EXPECT_EQ(w.Wizard.Execute(), mrCancel);
}
