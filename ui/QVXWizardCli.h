// The export wizard started from the command line: `qvexport --wizard`
// shows it over a database table, a query or a CSV file; finishing exports,
// or with --save-spec stores the settings in a specification file that
// `qvexport --spec` runs later without a display.
#pragma once

#include <QVExport/platform/DB.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace QVX {

class TQVXWizardDlg;

// The source the wizard shows, as the command line names it.
struct TQVXWizardSource {
    QString Db, Table, Query, Csv;
};

// The options of a wizard run.
struct TQVXWizardCommandLine {
    TQVXWizardSource Source;
    // Stores the settings here instead of exporting.
    QString SaveSpec;
    // Settings to start from.
    QString Spec;
    // The file name the wizard proposes.
    QString Output;
    // No profile of today's defaults: the components' own defaults.
    bool Classic = false;
    bool Help = false;
};

// Whether the arguments ask for the wizard (--wizard among them).
bool WizardRequested(int argc, char** argv);

// The wizard's options; throws Exception for an option it does not take or
// a source it cannot identify.
TQVXWizardCommandLine ParseWizardArguments(const QStringList& Arguments);

// Whether windows can be shown: a platform named by QT_QPA_PLATFORM or
// -platform, a Wayland socket, or an X server that accepts a connection.
// Reason tells what is missing when there is none.
bool WizardDisplayAvailable(const QStringList& Arguments, QString& Reason);

// Shows the wizard over Source in the running application, with Line's
// settings. Exit status as the command line's: 0 exported (or settings
// stored), 1 failed, 3 cancelled. Prepare, when given, sees the wizard
// before it is shown.
int RunWizardOverSource(TDataSet& Source, const TQVXWizardCommandLine& Line,
                        const std::function<void(TQVXWizardDlg&)>& Prepare = {});

// Opens the source the command line names (the caller's own database
// rules); throws Exception when it cannot.
using TQVXWizardSourceOpener =
    std::function<std::unique_ptr<TDataSet>(const TQVXWizardSource& Source)>;

// The whole command: checks the display before any window system is
// touched, creates the application, opens the source and runs the wizard.
// Without a display it says so and returns 1; a usage error returns 2.
int RunWizardFromCommandLine(int argc, char** argv, const TQVXWizardSourceOpener& OpenSource);

} // namespace QVX
