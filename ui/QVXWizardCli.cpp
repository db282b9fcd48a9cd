/*
 * Runs the export wizard for a command line and turns its outcome into a process exit status. The
 * arguments are copied and parsed first, then the display is probed, and only after that are the
 * QApplication and the data source created, so usage errors, help and a missing display end the
 * run before Qt touches a window system. RunWizardOverSource fills the wizard in layers (built-in
 * defaults, specification file, output name), and a later layer replaces what an earlier one set.
 * Problems go to stderr, the help text to stdout.
 */
#include <QVExport/ui/QVXWizardCli.h>

#include <QVExport/core/QVXLang.h>
#include <QVExport/ui/QVXWizard.h>
#include <QVExport/writers/QVX2SQL.h>
#include <QVExport/writers/QVXRegistry.h>
#include <QVExport/writers/QVXToolDefaults.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QVX {

namespace {

// A wizard the user left (3) is kept apart from a failure (1), so a calling script can tell the
// two; 2 stands for arguments that could not be parsed.
enum { exitCompleted = 0, exitFailed = 1, exitUsage = 2, exitCanceled = 3 };

void PrintErr(const QString& s) {
    std::fputs(("qvexport: " + s).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

const char* kWizardUsage =
    "Usage:\n"
    "  qvexport --wizard (--db FILE_OR_URL (--table NAME | --query SQL) | --csv FILE)\n"
    "           [--output FILE] [--spec FILE] [--save-spec FILE] [--classic]\n"
    "\n"
    "Shows the export wizard over the source (a display is needed: a desktop\n"
    "session or xvfb-run). Finishing the wizard exports; with --save-spec the\n"
    "settings are stored in that specification file instead, and\n"
    "  qvexport --db ... --table ... --spec FILE --output OUT\n"
    "runs them later without a display.\n"
    "  --output FILE      the file name the wizard proposes\n"
    "  --spec FILE        start from the settings of a specification file\n"
    "  --save-spec FILE   store the settings instead of exporting\n"
    "  --classic          the components' own defaults instead of today's\n";

// An X server that takes a connection, asked through the library the
// platform plugin uses; false when the library is not there.
bool XServerAnswers(const QByteArray& Display) {
    // Loaded at run time, so the program does not link to xcb here and still starts where the
    // library is absent. RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded later.
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        // xcb_connect reports a failure through the connection it returns, so the error state has
        // to be asked for. A failed connection must be disconnected too, and before dlclose
        // unloads the code that does it.
        void* c = connect(Display.constData(), nullptr);
        ok = c && hasError(c) == 0;
        if (c) disconnect(c);
    }
    dlclose(lib);
    return ok;
}

bool WaylandSocketExists() {
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty()) return false;
    // A name starting with a slash is a path already; another one lies in the runtime directory:
    // "wayland-0" with XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/wayland-0.
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The platform named on the command line or in QT_QPA_PLATFORM.
QString NamedPlatform(const QStringList& Arguments) {
    // Stops one short of the end, so the value behind the option exists; a trailing -platform
    // without a value falls through to the environment variable.
    for (qsizetype i = 0; i + 1 < Arguments.size(); ++i)
        if (Arguments[i] == u"-platform" || Arguments[i] == u"--platform") return Arguments[i + 1];
    return QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
}

// The base name used for the table, the key generator and the proposed file: "/data/orders.csv"
// gives "orders", a query with --output report.txt gives "report", and a query alone gives
// "query".
QString SourceName(const TQVXWizardCommandLine& o) {
    if (!o.Source.Csv.isEmpty())
        return o.Source.Csv == u"-" ? QStringLiteral("stdin")
                                    : QFileInfo(o.Source.Csv).completeBaseName();
    if (!o.Source.Table.isEmpty()) return o.Source.Table;
    if (!o.Output.isEmpty()) return QFileInfo(o.Output).completeBaseName();
    return QStringLiteral("query");
}

} // namespace

bool WizardRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--wizard") == 0) return true;
    return false;
}

TQVXWizardCommandLine ParseWizardArguments(const QStringList& Arguments) {
    TQVXWizardCommandLine o;
    // Steps i onto the value, so the loop's own increment continues behind it. The next argument
    // is taken whatever it looks like, even when it starts with dashes.
    auto value = [&](qsizetype& i) {
        if (i + 1 >= Arguments.size())
            throw Exception(Arguments[i] + QStringLiteral(" needs a value."));
        return Arguments[++i];
    };
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString& a = Arguments[i];
        if (a == u"--wizard") continue;
        if (a == u"--help" || a == u"-h")
            o.Help = true;
        else if (a == u"--db")
            o.Source.Db = value(i);
        else if (a == u"--table")
            o.Source.Table = value(i);
        else if (a == u"--query")
            o.Source.Query = value(i);
        else if (a == u"--csv")
            o.Source.Csv = value(i);
        else if (a == u"--output")
            o.Output = value(i);
        else if (a == u"--spec")
            o.Spec = value(i);
        else if (a == u"--save-spec")
            o.SaveSpec = value(i);
        else if (a == u"--classic")
            o.Classic = true;
        else if (a == u"-platform" || a == u"--platform")
            value(i); // the application's own option
        else
            throw Exception(QStringLiteral("\"%1\" does not go with --wizard.").arg(a));
    }
    // Help needs no source, so it returns ahead of the checks below. An unknown option still
    // throws, because the loop has seen every argument by now.
    if (o.Help) return o;
    // Comparing the two empty flags catches both mistakes at once: no source given (true == true)
    // and two given (false == false). The test for --table and --query works the same way.
    if (o.Source.Db.isEmpty() == o.Source.Csv.isEmpty())
        throw Exception(QStringLiteral("Give one source: --db or --csv."));
    if (!o.Source.Db.isEmpty() && o.Source.Table.isEmpty() == o.Source.Query.isEmpty())
        throw Exception(QStringLiteral("--db needs one of --table or --query."));
    if (o.Source.Db.isEmpty() && (!o.Source.Table.isEmpty() || !o.Source.Query.isEmpty()))
        throw Exception(QStringLiteral("--table and --query go with --db."));
    if (o.Output == u"-") throw Exception(QStringLiteral("The wizard writes files, not \"-\"."));
    return o;
}

bool WizardDisplayAvailable(const QStringList& Arguments, QString& Reason) {
    const QString platform = NamedPlatform(Arguments);
    // Only the part before the first colon names the platform. One other than xcb and wayland is
    // accepted without a probe; xcb skips the Wayland test, wayland does not fall back to X, and
    // with no name Wayland is tried first and DISPLAY second.
    const QString kind = platform.section(u':', 0, 0);
    if (!kind.isEmpty() && kind != u"xcb" && kind != u"wayland") return true;
    if (kind != u"xcb" && WaylandSocketExists()) return true;
    if (kind == u"wayland") {
        Reason = QStringLiteral("no Wayland display (WAYLAND_DISPLAY names no socket)");
        return false;
    }
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        Reason = QStringLiteral("no display: DISPLAY is not set");
        return false;
    }
    if (!XServerAnswers(display)) {
        Reason = QStringLiteral("the display \"%1\" does not answer")
                     .arg(QString::fromLocal8Bit(display));
        return false;
    }
    return true;
}

int RunWizardOverSource(TDataSet& Source, const TQVXWizardCommandLine& Line,
                        const std::function<void(TQVXWizardDlg&)>& Prepare) {
    TQVXWizardDlg wizard;
    const QString name = SourceName(Line);
    if (!Line.Classic) {
        // Today's defaults of the command line; those of each format's
        // writer come with it when the wizard exports.
        std::unique_ptr<TQVExportBaseComponent> text(CreateExportComponent(teText));
        if (text) {
            ApplyToolDefaults(*text, QStringLiteral("export.csv"), name);
            wizard.Assign(*text);
            wizard.ByteOrderMark = text->ByteOrderMark;
        }
        wizard.KeyGenerator = name;
        std::unique_ptr<TQVExportBaseComponent> sql(CreateExportComponent(teSQL));
        if (auto* w = dynamic_cast<TQVExportToSQL*>(sql.get())) {
            ApplyToolDefaults(*w, QStringLiteral("export.sql"), name);
            wizard.SQLOptions.Assign(w->SQLOptions);
        }
        // The format's own settings the wizard does not show get today's
        // defaults too, as the command line gives them; the wizard's
        // choices stay over them.
        wizard.OnCreateWriter = [name](TQVExportMonitor& M, TQVExportBaseComponent& W) {
            ApplyToolDefaults(W, W.FileName(), name);
            // Has to follow ApplyToolDefaults: in the other order the defaults would replace what
            // the user chose in the wizard.
            AssignWriterSettings(M, W);
            if (auto* sql = dynamic_cast<TQVExportToSQL*>(&W))
                sql->SQLOptions.Assign(M.SQLOptions());
        };
    }
    wizard.TableName = name;
    wizard.ColumnSource = csDataSet;
    wizard.SetDataSet(&Source);
    wizard.InitialDir = QDir::currentPath();
    if (!Line.Spec.isEmpty()) {
        if (!QFileInfo::exists(Line.Spec))
            throw Exception(
                QStringLiteral("Specification file \"%1\" does not exist.").arg(Line.Spec));
        wizard.LoadSpecification(Line.Spec);
    }
    if (!Line.Output.isEmpty()) {
        TTableTypeExport format;
        // The extension picks the format only when it is known and the wizard offers that format;
        // otherwise the type from the defaults or the specification stays and just the name is
        // taken.
        if (FormatOfExtension(QFileInfo(Line.Output).suffix(), format) &&
            HasFormat(wizard.Formats, format))
            wizard.SetTableType(format);
        wizard.SetFileName(QFileInfo(Line.Output).absoluteFilePath());
    } else if (wizard.FileName().isEmpty()) {
        wizard.SetFileName(QDir::current().filePath(
            name + TQVExportBaseComponent::GetDefExt(wizard.TableType()).toLower()));
    }
    wizard.SetupSpecificationOnly = !Line.SaveSpec.isEmpty();
    // The wizard's message box tells of a failure; the terminal as well.
    if (Prepare) Prepare(wizard);
    const int r = wizard.Execute();
    // Only mrOk goes on to the result of the export. Anything else that is not a cancel, such as
    // mrAbort or a value set by OnClose, counts as a failure.
    if (r == mrCancel) {
        PrintErr(DefaultLanguageString(16));
        return exitCanceled;
    }
    if (r != mrOk) return exitFailed;
    if (!Line.SaveSpec.isEmpty()) {
        wizard.SaveSpecification(QFileInfo(Line.SaveSpec).completeBaseName(), Line.SaveSpec, false);
        return exitCompleted;
    }
    switch (wizard.ExportResult()) {
    case erCompleted:
        return exitCompleted;
    case erCanceled:
        PrintErr(DefaultLanguageString(16));
        return exitCanceled;
    default:
        return exitFailed;
    }
}

int RunWizardFromCommandLine(int argc, char** argv, const TQVXWizardSourceOpener& OpenSource) {
    QStringList args;
    // QApplication removes the options it handles from argv, so the copy is made before it exists.
    for (int i = 0; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
    TQVXWizardCommandLine o;
    try {
        o = ParseWizardArguments(args);
    } catch (const Exception& e) {
        PrintErr(e.Message());
        PrintErr(QStringLiteral("Try 'qvexport --wizard --help'."));
        return exitUsage;
    }
    if (o.Help) {
        std::fputs(kWizardUsage, stdout);
        return exitCompleted;
    }
    QString reason;
    // Qt ends the process itself when no platform plugin can start, so the display is tested
    // before the application object is created.
    if (!WizardDisplayAvailable(args, reason)) {
        PrintErr(QStringLiteral("the wizard needs a display: %1. Run it in a desktop session or "
                                "under xvfb-run; without a display, --spec runs a stored "
                                "specification.")
                     .arg(reason));
        return exitFailed;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qvexport"));
    try {
        // The source lives inside the try block: it outlasts the wizard that points to it and is
        // gone before the application object. An opener may fail by throwing or by returning null;
        // both end with a message and status 1.
        std::unique_ptr<TDataSet> source = OpenSource(o.Source);
        if (!source) throw Exception(QStringLiteral("The source could not be opened."));
        return RunWizardOverSource(*source, o);
    } catch (const Exception& e) {
        PrintErr(e.Message());
        return exitFailed;
    } catch (const std::exception& e) {
        PrintErr(QString::fromLocal8Bit(e.what()));
        return exitFailed;
    }
}

} // namespace QVX
