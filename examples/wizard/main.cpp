// The export wizard over a small table of fruit. Without options it shows
// the wizard; with --shots DIR it walks every step in a format that takes
// it, writes DIR/wizard-<step>.png (with --suffix TEXT before ".png") and
// ends.
#include <QVExport/platform/SqlDataSet.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/ui/QVXWizardForm.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <cstdio>

using namespace QVX;

namespace {

// Builds the table in an in-memory database. The connection stays registered under its default
// name after the return, so the table lives on for the data set, which the caller owns.
std::unique_ptr<TSQLDataSet> Fruit() {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.open();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE fruit (id INTEGER, name TEXT, origin TEXT, "
                          "price REAL, harvested DATE)"));
    q.exec(QStringLiteral("INSERT INTO fruit VALUES (1, 'Apple', 'Normandy', 1.5, '2026-09-14'), "
                          "(2, 'Pear', 'Anjou', 2.25, '2026-09-30'), "
                          "(3, 'Quince', 'Portugal', 3.1, '2026-10-21')"));
    auto ds = std::make_unique<TSQLDataSet>(db);
    ds->SetTableName(QStringLiteral("fruit"));
    ds->Open();
    return ds;
}

// A format whose run takes step s, preferring the given ones.
TTableTypeExport FormatFor(int s) {
    // The first format in the list that takes the step wins; teText is also the answer when none
    // of them does.
    for (TTableTypeExport f : {teText, teSQL, tePDF, teHTML, teExcel2007})
        if (TQVXWizardController::FormatTakesStep(f, s)) return f;
    return teText;
}

// Valid for 0 to 10; entry 0 is empty because steps count from 1.
const char* StepName(int s) {
    static const char* names[] = {"",        "format", "options", "text",   "sql", "formats",
                                  "columns", "header", "page",    "layout", "file"};
    return names[s];
}

void Grab(QWidget& w, const QString& dir, const QString& name, const QString& suffix) {
    // Lets pending layout and paint events through before the picture is taken.
    QApplication::processEvents();
    const QString file = QDir(dir).filePath(QStringLiteral("wizard-") + name + suffix + ".png");
    if (!w.grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}

// Walks the open form through its pages.
void Shoot(TfrmQVXWizard& form, const QString& dir, const QString& suffix, bool categories) {
    form.activateWindow();
    if (categories) {
        Grab(form, dir, QStringLiteral("categories"), suffix);
    } else {
        // The format is chosen before the step because it decides which steps can be reached. A
        // step that still isn't reached is reported and skipped, and the walk goes on.
        for (int s = 1; s <= TQVXWizardController::StepCount; ++s) {
            form.FormatClicked(int(FormatFor(s)));
            form.GoToStep(s);
            if (form.W.Step() != s) {
                std::fprintf(stderr, "step %d not reached\n", s);
                continue;
            }
            if (s == 6 && form.clbFields->count() > 1) form.clbFields->setCurrentRow(1);
            if (s == 7) {
                form.chkHeader->setChecked(true);
                form.memoHeader->setPlainText(QStringLiteral("Fruit of the season"));
            }
            // Step 2 becomes "step02-options" and so the file wizard-step02-options.png; two
            // digits keep the names sorted in step order.
            Grab(form, dir, QStringLiteral("step%1-%2").arg(s, 2, 10, QChar(u'0')).arg(StepName(s)),
                 suffix);
        }
    }
    // Turned off before reject(), so that closing doesn't wait for a question nobody answers.
    form.ConfirmCancelExit = false;
    form.reject();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString dir, suffix;
    const QStringList args = QApplication::arguments();
    // Stops one before the end, as each option needs a value; an option in last place is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--shots") dir = args[i + 1];
        if (args[i] == u"--suffix") suffix = args[i + 1];
    }
    auto source = Fruit();
    // With --shots there are two runs, the second showing the format categories; otherwise the
    // loop ends after the first.
    for (bool categories : {false, true}) {
        TQVXWizardDlg wizard;
        wizard.ColumnSource = csDataSet;
        wizard.SetDataSet(source.get());
        wizard.TableName = QStringLiteral("fruit");
        wizard.SetFileName(QDir::temp().filePath(QStringLiteral("fruit.txt")));
        wizard.Categories.ShowCategories = categories;
        if (!dir.isEmpty()) {
            wizard.SetupSpecificationOnly = true;
            wizard.OnShow = [&](QObject* sender) {
                auto* form = qobject_cast<TfrmQVXWizard*>(sender);
                // Execute() doesn't return until the form closes, so the shots are scheduled from
                // OnShow. The timer's lambda copies what it uses, and it is dropped if the form is
                // gone by then.
                QTimer::singleShot(100, form, [=] { Shoot(*form, dir, suffix, categories); });
            };
        }
        wizard.Execute();
        if (dir.isEmpty()) break;
    }
    return 0;
}
