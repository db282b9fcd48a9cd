// The property inspector under the offscreen platform: a component made
// from the palette over a SQLite table, edited through its property rows
// and the registered editors, run by its verb, and saved as a
// specification that the command line runs to the same file.
#include <QVExport/core/QVXDialogs.h>
#include <QVExport/design/QVXColumnsEditor.h>
#include <QVExport/design/QVXInspector.h>
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/platform/widgets/DBGrids.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace QVX;

// GoogleTest finds this by the namespace of QString, so it has to stay in the global one and
// outside the anonymous namespace below. Failed comparisons then show the text of a string.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file. Comparing two
// results proves something only when one is known to have content.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The path set at build time wins. Otherwise the program is looked for relative to the folder of
// the running test, first beside it and then below it; an empty result makes the caller skip its
// test.
QString CliPath() {
#ifdef QVX_CLI
    return QStringLiteral(QVX_CLI);
#else
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& p :
         {dir + QStringLiteral("/../cli/qvexport"), dir + QStringLiteral("/cli/qvexport")})
        if (QFile::exists(p)) return p;
    return {};
#endif
}

// Gives each test a fresh database in its own temporary folder and puts the global design and
// dialog hooks back afterwards, so that an answer planted by one test does not reach the next.
class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are copied before anything can fail or change them. TearDown also runs after a
        // failed ASSERT in SetUp, and would otherwise restore empty hooks.
        FSavedDesign = DesignHooks();
        FSavedDialogs = DialogHooks();
        InstallDesignLinks();
        ASSERT_TRUE(Dir.isValid());
        Db = Dir.filePath(QStringLiteral("shop.db"));
        {
            // The connection and the query live in a block of their own because both must be
            // destroyed before removeDatabase; Qt warns of a connection still in use otherwise.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("inspector-test"));
            db.setDatabaseName(Db);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral(
                "CREATE TABLE orders (id INTEGER, customer TEXT, amount REAL, city TEXT)")));
            // The rows hold what is hard to export: a comma in a name, quotes in a name, a whole
            // number in a REAL column and a NULL.
            ASSERT_TRUE(q.exec(QStringLiteral(
                "INSERT INTO orders VALUES (1, 'Ada', 12.5, 'Oslo'), (2, 'Brian, Jr.', 7, "
                "'Bergen'), (3, 'Cleo \"C\"', 1234.25, NULL)")));
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE cities (name TEXT)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("inspector-test"));
    }
    void TearDown() override {
        DesignHooks() = FSavedDesign;
        DialogHooks() = FSavedDialogs;
    }
    QString Path(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)); }
    // Stands in for the person at the file dialog: it puts File into the Name reference and
    // returns true for accepted. It ignores the flag and the other arguments, so it serves for
    // opening as well as saving. File is captured by value because the hook outlives this call,
    // until it is replaced or TearDown runs.
    void AnswerFileDialog(const QString& File) {
        DialogHooks().OpenSaveFile = [File](QObject*, const QString&, bool, QString& Name,
                                            const QString&, const QString&) {
            Name = File;
            return true;
        };
    }

    QTemporaryDir Dir;
    QString Db;

private:
    TQVXDesignHooks FSavedDesign;
    TQVXDialogHooks FSavedDialogs;
};

} // namespace

TEST_F(InspectorTest, PaletteListsTheRegisteredPages) {
    TQVXInspector inspector;
    // Stops the test on a wrong page count, since topLevelItem(1) would be null with fewer pages.
    // The child counts below have to follow when a class is registered or removed.
    ASSERT_EQ(inspector.Palette()->topLevelItemCount(), 2);
    EXPECT_EQ(inspector.Palette()->topLevelItem(0)->text(0), QStringLiteral("QVExport"));
    EXPECT_EQ(inspector.Palette()->topLevelItem(0)->childCount(), 28);
    EXPECT_EQ(inspector.Palette()->topLevelItem(1)->childCount(), 9);
}

TEST_F(InspectorTest, EveryPaletteClassCanBePlacedAndInspected) {
    TQVXInspector inspector;
    ASSERT_TRUE(inspector.OpenDatabase(Db, QStringLiteral("orders")));
    const QStringList office{"TQVExportToExcel", "TQVExportToWord", "TQVExportToOpenOffice"};
    for (const QString& page : DesignRegistry().Pages())
        for (const TQVXComponentClass& k : DesignRegistry().ClassesOfPage(page)) {
            SCOPED_TRACE(k.Name.toStdString());
            QObject* o = inspector.CreateComponent(k.Name);
            // Only the three office classes may fail to be created, and they need not: where they
            // can be, they go through the same checks as the others.
            if (!o) {
                EXPECT_TRUE(office.contains(k.Name));
                continue;
            }
            EXPECT_EQ(inspector.Current(), o);
            EXPECT_GT(inspector.PropertyNames().size(), 1);
            const bool exporter = qobject_cast<TQVExportBaseComponent*>(o) != nullptr;
            // Verbs belong to exporters: a class not derived from TQVExportBaseComponent has none,
            // TQVExportMonitor has six and the other exporters five.
            EXPECT_EQ(inspector.Verbs().size(), !exporter                       ? 0
                                                : k.Name == u"TQVExportMonitor" ? 6
                                                                                : 5);
            if (exporter) {
                EXPECT_TRUE(inspector.PropertyNames().contains(QStringLiteral("FileName")));
                // Creating an exporter while a database is open connects it to the inspector's
                // data set, with no property entered by hand.
                EXPECT_EQ(qobject_cast<TQVExportBaseComponent*>(o)->DataSet(), inspector.DataSet());
            }
        }
}

TEST_F(InspectorTest, ShowsPublishedPropertiesWithTheirEditors) {
    TQVXInspector inspector;
    ASSERT_TRUE(inspector.OpenDatabase(Db, QStringLiteral("orders")));
    auto* c = qobject_cast<TQVExportBaseComponent*>(
        inspector.CreateComponent(QStringLiteral("TQVExportToHTML")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->DataSet(), inspector.DataSet());
    const QStringList names = inspector.PropertyNames();
    for (const char* n : {"Name", "About", "DBGrid", "Columns", "FileName", "Separator",
                          "CharacterSet", "AddTitle", "DataFormats.DecimalSeparator"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;

    auto* about = qobject_cast<QLineEdit*>(inspector.PropertyWidget(QStringLiteral("About")));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About QVExport..."));
    EXPECT_TRUE(about->isReadOnly());

    // The grid drop-down offers the form's grid; choosing it sets DBGrid.
    auto* grid = qobject_cast<QComboBox*>(inspector.PropertyWidget(QStringLiteral("DBGrid")));
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->findText(QStringLiteral("Grid1")), 0);
    // Creating the component may have marked the form already, so the mark is cleared first; only
    // the DBGrid entry can then set it.
    inspector.SetModified(false);
    inspector.EnterProperty(QStringLiteral("DBGrid"), QStringLiteral("Grid1"));
    EXPECT_EQ(c->DBGrid(), inspector.Grid());
    EXPECT_TRUE(inspector.IsModified());

    // Enumerations offer their value names, booleans are check boxes.
    auto* cs = qobject_cast<QComboBox*>(inspector.PropertyWidget(QStringLiteral("CharacterSet")));
    ASSERT_NE(cs, nullptr);
    EXPECT_GE(cs->findText(QStringLiteral("csUTF8")), 0);
    EXPECT_NE(qobject_cast<QCheckBox*>(inspector.PropertyWidget(QStringLiteral("AddTitle"))),
              nullptr);

    // A value the property does not take is refused and shown.
    inspector.EnterProperty(QStringLiteral("RowsPerFile"), QStringLiteral("many"));
    // The refused text leaves the number at 0, and the status text has to say something about it.
    EXPECT_EQ(c->RowsPerFile, 0);
    EXPECT_FALSE(inspector.StatusText().isEmpty());
}

TEST_F(InspectorTest, VerbErrorsAreShownNotSwallowed) {
    TQVXInspector inspector;
    ASSERT_TRUE(inspector.OpenDatabase(Db, QStringLiteral("orders")));
    QObject* c = inspector.CreateComponent(QStringLiteral("TQVExportToText"));
    ASSERT_NE(c, nullptr);
    QFile f(Path("bad.qvx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line has no "key=value" form, which makes loading this file fail.
    f.write("[Settings]\r\nno key here\r\n");
    f.close();
    AnswerFileDialog(Path("bad.qvx"));
    inspector.SetModified(false);
    // Has no answers scripted; it is there to record the titles and messages of whatever the
    // failing verb shows. It must exist before RunVerb is called.
    TQVXScriptedDialogs dialogs;
    EXPECT_FALSE(inspector.RunVerb(QStringLiteral("Load specification...")));
    EXPECT_EQ(dialogs.Titles.size() + dialogs.Messages.size() > 0, true);
    // A load that failed must not mark the form as changed, in contrast to the successful load in
    // the last test.
    EXPECT_FALSE(inspector.IsModified());
}

TEST_F(InspectorTest, SavedSpecificationRunsToTheSameFileOnTheCommandLine) {
    const QString cli = CliPath();
    if (cli.isEmpty()) GTEST_SKIP() << "no qvexport beside the tests";
    struct Case {
        const char* Class;
        const char* File;
        bool Titles;
        const char* Caption; // typed in the columns editor
        const char* Expect;  // in the file
    };
    // The expected texts show several settings at once. "12,5;1;\"Ada\"" needs the amount moved to
    // the front, the decimal comma, the semicolon and the quotes; JSON keeps 12.5 with a point
    // although the same decimal separator is entered.
    const Case cases[] = {
        {"TQVExportToText", "orders.csv", false, nullptr, "12,5;1;\"Ada\""},
        {"TQVExportToHTML", "orders.htm", true, "Number", "Number"},
        {"TQVExportToJSON", "orders.json", true, nullptr, "{ \"amount\": 12.5, \"id\": 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Class);
        TQVXInspector inspector;
        ASSERT_TRUE(inspector.OpenDatabase(Db, QStringLiteral("orders")));
        auto* c = qobject_cast<TQVExportBaseComponent*>(
            inspector.CreateComponent(QString::fromLatin1(k.Class)));
        ASSERT_NE(c, nullptr);

        inspector.EnterProperty(QStringLiteral("Separator"), QStringLiteral(";"));
        inspector.EnterProperty(QStringLiteral("AddTitle"),
                                k.Titles ? QStringLiteral("true") : QStringLiteral("false"));
        inspector.EnterProperty(QStringLiteral("CharacterSet"), QStringLiteral("csUTF8"));
        inspector.EnterProperty(QStringLiteral("TextQualifier"), QStringLiteral("\""));
        inspector.EnterProperty(QStringLiteral("DataFormats.DecimalSeparator"),
                                QStringLiteral(","));
        const QString mineFile = Dir.filePath(QStringLiteral("inspector-") + k.File);
        AnswerFileDialog(mineFile);
        inspector.EditProperty(QStringLiteral("FileName"));
        EXPECT_EQ(c->FileName(), mineFile);
        {
            // Scoped to the columns editor alone. The reply is scripted before EditProperty opens
            // the dialog, because that call returns only when the dialog is finished.
            TQVXScriptedDialogs dialogs;
            const char* caption = k.Caption;
            dialogs.Then([caption](QDialog& d) {
                auto& ed = dynamic_cast<TQVXColumnsEditor&>(d);
                ed.AddAllFields();
                // The table's fields come as id, customer, amount, city. Deleting index 3 leaves
                // id, customer, amount, and moving 2 to 0 gives amount, id, customer, so row 1 of
                // the table, where the caption is typed, is id. Deleting after the move would
                // still hit city, but the row for the caption depends on the move.
                ed.DeleteColumn(3);  // city
                ed.MoveColumn(2, 0); // amount first
                if (caption) ed.Table()->item(1, 1)->setText(QString::fromLatin1(caption));
                return int(QDialog::Accepted);
            });
            inspector.EditProperty(QStringLiteral("Columns"));
        }
        ASSERT_EQ(c->Columns.Count(), 3);
        EXPECT_EQ(c->Columns[0]->FieldName, QStringLiteral("amount"));

        ASSERT_TRUE(inspector.RunVerb(QStringLiteral("Execute...")));
        ASSERT_EQ(c->ExportResult(), erCompleted);
        // Read before the command line runs, and checked for content below, so that the final
        // comparison cannot succeed on two empty results.
        const QByteArray mine = ReadAll(mineFile);
        EXPECT_TRUE(mine.contains(k.Expect)) << mine.data();
        EXPECT_TRUE(mine.contains("Brian, Jr.")) << mine.data();

        const QString spec = Dir.filePath(QString::fromLatin1(k.File) + QStringLiteral(".qvx"));
        // Captures spec by reference, so it may be called only while this pass of the loop lasts;
        // the RunVerb call just below does so.
        DialogHooks().SaveSpecification = [&](TQVXSaveSpecDialogData& d) {
            d.SpecName = QStringLiteral("Orders");
            d.FileName = spec;
            return true;
        };
        ASSERT_TRUE(inspector.RunVerb(QStringLiteral("Save specification...")));

        // A separate output name keeps the command line from overwriting the inspector's file,
        // whose name the exporter held when the specification was saved.
        const QString cliFile = Dir.filePath(QStringLiteral("cli-") + k.File);
        QProcess p;
        p.start(cli,
                {QStringLiteral("--db"), Db, QStringLiteral("--table"), QStringLiteral("orders"),
                 QStringLiteral("--spec"), spec, QStringLiteral("--output"), cliFile});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The files must agree byte for byte, so a setting the specification loses shows up as
        // soon as it affects the output. The specification's text is printed on failure to help
        // find it.
        EXPECT_EQ(ReadAll(cliFile), mine) << ReadAll(spec).data();
    }
}

TEST_F(InspectorTest, LoadingASpecificationChangesTheComponentAndMarksTheForm) {
    TQVXInspector inspector;
    ASSERT_TRUE(inspector.OpenDatabase(Db, QStringLiteral("orders")));
    auto* first = qobject_cast<TQVExportBaseComponent*>(
        inspector.CreateComponent(QStringLiteral("TQVExportToText")));
    ASSERT_NE(first, nullptr);
    // These values are set on the component directly and reach the second one only through the
    // saved file.
    first->Separator = QStringLiteral(";");
    first->Columns.Add()->FieldName = QStringLiteral("customer");
    first->SaveSpecification(QStringLiteral("Orders"), Path("orders.qvx"), false);

    auto* other = qobject_cast<TQVExportBaseComponent*>(
        inspector.CreateComponent(QStringLiteral("TQVExportToText")));
    // Placing the second component may mark the form; clearing the mark here leaves the load as
    // the only thing that can set it.
    inspector.SetModified(false);
    AnswerFileDialog(Path("orders.qvx"));
    ASSERT_TRUE(inspector.RunVerb(QStringLiteral("Load specification...")));
    EXPECT_TRUE(inspector.IsModified());
    EXPECT_EQ(other->Separator, QStringLiteral(";"));
    EXPECT_EQ(other->Columns.Count(), 1);
    // The rows show the loaded values.
    auto* sep = qobject_cast<QLineEdit*>(inspector.PropertyWidget(QStringLiteral("Separator")));
    ASSERT_NE(sep, nullptr);
    // The component has the value already, as checked above; this shows that the property row was
    // refreshed too and does not keep the text from before the load.
    EXPECT_EQ(sep->text(), QStringLiteral(";"));
    auto* cols = qobject_cast<QLineEdit*>(inspector.PropertyWidget(QStringLiteral("Columns")));
    ASSERT_NE(cols, nullptr);
    EXPECT_EQ(cols->text(), QStringLiteral("(1 columns)"));
}
