/*
 * Drives LibreOffice through a Python bridge process, writing requests to its input as lines of
 * JSON and reading answers from its output, a line each. Send starts the bridge on first use and
 * collects requests in FPending; Flush writes them out when an answer is wanted or the batch is
 * large. A request that wants an answer must be followed by exactly one Answer, or later answers
 * would go to the wrong calls. FError marks the bridge as lost or closed, and from then on Send
 * throws. Shutdown ends the bridge, then leftover office processes, then the temporary folder.
 */
#include <QVExport/office/QVXOfficeServer.h>

#include "QVXOfficeBridgeScript.h"
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStandardPaths>

namespace QVX {

QString TQVXOfficeServer::AttachPipeName = QStringLiteral("qvexport_office");

namespace {

constexpr const char* Python = "/usr/bin/python3";
constexpr qsizetype BatchBytes = 256 * 1024;
// A guard against an office that hangs: an answer may wait for a long
// backlog of batched calls (a large document and its save).
constexpr int AnswerTimeoutMs = 900000;

QMutex& ProfileMutex() {
    static QMutex m;
    return m;
}
QString& LastProfile() {
    static QString s;
    return s;
}

} // namespace

QString LastOfficeProfileDir() {
    QMutexLocker lock(&ProfileMutex());
    return LastProfile();
}

// The fixed path wins over a search of PATH. The result is empty when neither finds the program,
// and callers test for that.
QString LibreOfficeProgram() {
    const QString fixed = QStringLiteral("/usr/lib/libreoffice/program/soffice");
    if (QFileInfo(fixed).isExecutable()) return fixed;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool LibreOfficeHasModule(const QString& Module) {
    // The import test starts Python, so it runs once per process and its result is kept;
    // installing the binding later is noticed only after a restart. The library check below runs
    // on each call.
    static const bool uno = [] {
        if (LibreOfficeProgram().isEmpty() ||
            !QFileInfo(QString::fromLatin1(Python)).isExecutable())
            return false;
        QProcess p;
        p.start(QString::fromLatin1(Python), {QStringLiteral("-c"), QStringLiteral("import uno")});
        return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }();
    if (!uno) return false;
    // The program found may be a symbolic link, so it is resolved first: the libraries lie beside
    // the real file. Any module name other than calc is checked as Writer.
    const QString dir = QFileInfo(QFileInfo(LibreOfficeProgram()).canonicalFilePath()).path();
    const QString lib =
        Module == u"calc" ? QStringLiteral("libsclo.so") : QStringLiteral("libswlo.so");
    return QFileInfo::exists(dir + QLatin1Char('/') + lib);
}

QList<qint64> ProcessesUsing(const QString& Folder) {
    QList<qint64> out;
    // Every command line contains the empty string, so without this test an empty folder would
    // match all readable processes, and Shutdown kills what this returns.
    if (Folder.isEmpty()) return out;
    const QByteArray needle = QFile::encodeName(Folder);
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool ok = false;
        const qint64 n = pid.toLongLong(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray cmd = f.readAll();
        // The kernel separates the arguments with zero bytes. The match is a plain substring, so a
        // folder inside Folder, or an option with the path in it, counts too.
        cmd.replace('\0', ' ');
        if (cmd.contains(needle)) out << n;
    }
    return out;
}

TQVXOfficeServer::TQVXOfficeServer() = default;

TQVXOfficeServer::~TQVXOfficeServer() {
    // An exception that left a destructor would end the program.
    try {
        Shutdown();
    } catch (...) {
    }
}

QString TQVXOfficeServer::ProfileDir() const {
    return FDir ? FDir->filePath(QStringLiteral("profile")) : QString();
}

void TQVXOfficeServer::Start() {
    // Send calls this for each request, so a running bridge returns at once. After a failed start
    // FProc is still null and the next request tries again.
    if (FProc) return;
    if (LibreOfficeProgram().isEmpty())
        throw EQVXAutomationError(QStringLiteral(
            "LibreOffice is not installed: the office formats need soffice and Python's UNO "
            "binding (packages libreoffice-calc-nogui, libreoffice-writer-nogui, python3-uno)."));
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvx-office-XXXXXX"));
    if (!FDir->isValid())
        throw EQVXAutomationError(
            QStringLiteral("Cannot create a temporary folder for the office."));
    const QString script = FDir->filePath(QStringLiteral("bridge.py"));
    {
        // The inner block closes the file, and so writes out its buffer, before Python is started
        // on it.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly) || f.write(QVXOfficeBridgeScript) < 0)
            throw EQVXAutomationError(QStringLiteral("Cannot write the office bridge."));
    }
    {
        QMutexLocker lock(&ProfileMutex());
        LastProfile() = ProfileDir();
    }
    FProc = std::make_unique<QProcess>();
    // Error output goes to this program's own error channel, which leaves standard output to the
    // answer lines that Answer reads.
    FProc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProc->start(QString::fromLatin1(Python), {script, ProfileDir()});
    if (!FProc->waitForStarted(30000)) {
        FProc.reset();
        throw EQVXAutomationError(
            QStringLiteral("Cannot start the office bridge (%1 with python3-uno).").arg(Python));
    }
}

QByteArray TQVXOfficeServer::Encode(const QVariant& v) const {
    QJsonValue j;
    // Missing comes first: it is a valid variant of a custom type and would otherwise fall through
    // to the text conversion at the end.
    if (VarIsMissing(v)) {
        j = QJsonObject{{QStringLiteral("$"), QStringLiteral("missing")}};
    } else if (!v.isValid() || VarIsNull(v)) {
        j = QJsonValue(QJsonValue::Null);
    } else if (v.metaType() == QMetaType::fromType<TQVXAutoObject>()) {
        j = QJsonObject{{QStringLiteral("$"), QStringLiteral("obj")},
                        {QStringLiteral("h"), v.value<TQVXAutoObject>().Handle()}};
    } else if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ||
               v.typeId() == QMetaType::QTime) {
        // A date as the days since 30 December 1899 and the part of the day.
        const QDate epoch(1899, 12, 30);
        double serial = 0;
        QString kind;
        if (v.typeId() == QMetaType::QDate) {
            serial = double(epoch.daysTo(v.toDate()));
            kind = QStringLiteral("d");
        } else if (v.typeId() == QMetaType::QTime) {
            serial = v.toTime().msecsSinceStartOfDay() / 86400000.0;
            kind = QStringLiteral("t");
        } else {
            const QDateTime dt = v.toDateTime();
            // Noon on 1 January 1900 gives 2 days plus 43200000 / 86400000, so 2.5. The kind sent
            // along tells a date, a time and a date with time apart, which the number alone
            // cannot.
            serial =
                double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
            kind = QStringLiteral("dt");
        }
        j = QJsonObject{{QStringLiteral("$"), QStringLiteral("date")},
                        {QStringLiteral("v"), serial},
                        {QStringLiteral("k"), kind}};
    } else if (v.typeId() == QMetaType::QVariantList) {
        QByteArray out = "[";
        bool first = true;
        for (const QVariant& e : v.toList()) {
            if (!first) out += ',';
            first = false;
            out += Encode(e);
        }
        return out + ']';
    } else {
        switch (v.typeId()) {
        case QMetaType::Bool:
            j = v.toBool();
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            j = v.toLongLong();
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            j = v.toDouble();
            break;
        default:
            j = v.toString();
        }
    }
    // A JSON document holds only an array or an object at its top, so a single value is wrapped
    // and the brackets are cut off again: [12] becomes 12.
    QJsonArray wrap{j};
    QByteArray s = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
    return s.mid(1, s.size() - 2);
}

void TQVXOfficeServer::Send(const QByteArray& line, bool flushNow) {
    // Tested before Start, so a server that was shut down or lost its bridge throws instead of
    // starting a new office.
    if (!FError.isEmpty()) throw EQVXAutomationError(FError);
    Start();
    // Released handles travel ahead of the next request as one line, for example
    // {"op":"rel","h":[3,5]}. The request cannot need them, since its caller still holds the
    // objects it names.
    if (!FReleased.empty()) {
        QByteArray rel = "{\"op\":\"rel\",\"h\":[";
        for (size_t i = 0; i < FReleased.size(); ++i) {
            if (i) rel += ',';
            rel += QByteArray::number(FReleased[i]);
        }
        FPending += rel + "]}\n";
        FReleased.clear();
    }
    FPending += line;
    FPending += '\n';
    if (flushNow || FPending.size() >= BatchBytes) Flush();
}

void TQVXOfficeServer::Flush() {
    if (!FProc || FPending.isEmpty()) return;
    qsizetype done = 0;
    while (done < FPending.size()) {
        const qint64 n = FProc->write(FPending.constData() + done, FPending.size() - done);
        if (n < 0) break;
        done += n;
    }
    // The process object now has its own copy of the bytes. After a failed write the rest is
    // dropped, and the checks below report a bridge that has ended.
    FPending.clear();
    while (FProc->bytesToWrite() > 0)
        if (!FProc->waitForBytesWritten(AnswerTimeoutMs)) break;
    if (FProc->bytesToWrite() > 0 || FProc->state() != QProcess::Running) {
        FError = QStringLiteral("The office bridge ended unexpectedly.");
        throw EQVXAutomationError(FError);
    }
}

QVariant TQVXOfficeServer::Answer() {
    while (!FProc->canReadLine()) {
        if (FProc->state() != QProcess::Running || !FProc->waitForReadyRead(AnswerTimeoutMs)) {
            // The last line may have arrived just as the bridge ended or the wait ran out, so the
            // buffer is looked at once more.
            if (FProc->canReadLine()) break;
            FError = QStringLiteral("The office does not answer or has ended.");
            throw EQVXAutomationError(FError);
        }
    }
    const QJsonObject a = QJsonDocument::fromJson(FProc->readLine()).object();
    // An error reported by the bridge leaves FError empty, so the server stays usable. A line that
    // is not a JSON object lands here too, with no error text.
    if (!a.value(QStringLiteral("ok")).toBool())
        throw EQVXAutomationError(QStringLiteral("Office automation error: %1")
                                      .arg(a.value(QStringLiteral("e")).toString()));
    if (a.contains(QStringLiteral("attached"))) return a.value(QStringLiteral("attached")).toBool();
    return a.value(QStringLiteral("v")).toVariant();
}

int TQVXOfficeServer::CreateObject(const QString& ClassName, bool Attach, bool& Attached) {
    const int h = NewHandle();
    QJsonObject o{{QStringLiteral("op"), QStringLiteral("new")},
                  {QStringLiteral("h"), h},
                  {QStringLiteral("cls"), ClassName},
                  {QStringLiteral("attach"), Attach ? AttachPipeName : QString()}};
    // Sent at once, because the caller needs to know whether a running office was joined. Requests
    // batched earlier go out first, in order.
    Send(QJsonDocument(o).toJson(QJsonDocument::Compact), true);
    Attached = Answer().toBool();
    return h;
}

QVariant TQVXOfficeServer::Invoke(int Handle, const QString& Name, const TQVXArgs& Args,
                                  const TQVXNamedArgs& Named, int ResultHandle, bool Answer) {
    // A call of Save without arguments on handle 3 becomes {"op":"inv","h":3,"n":"Save","a":[]}.
    // The optional parts follow: k for named arguments, r for the handle of the result, s to ask
    // for an answer.
    QByteArray line = "{\"op\":\"inv\",\"h\":" + QByteArray::number(Handle) +
                      ",\"n\":" + Encode(Name) + ",\"a\":" + Encode(QVariant(Args));
    if (!Named.empty()) {
        line += ",\"k\":{";
        bool first = true;
        for (const auto& n : Named) {
            if (!first) line += ',';
            first = false;
            line += Encode(n.Name) + ':' + Encode(n.Value);
        }
        line += '}';
    }
    if (ResultHandle) line += ",\"r\":" + QByteArray::number(ResultHandle);
    if (Answer) line += ",\"s\":1";
    line += '}';
    Send(line, Answer);
    // The parameter Answer hides the method of that name, hence this->.
    return Answer ? this->Answer() : QVariant();
}

void TQVXOfficeServer::Put(int Handle, const QString& Name, const TQVXArgs& Args,
                           const QVariant& Value) {
    QByteArray line = "{\"op\":\"put\",\"h\":" + QByteArray::number(Handle) +
                      ",\"n\":" + Encode(Name) + ",\"a\":" + Encode(QVariant(Args)) +
                      ",\"v\":" + Encode(Value) + '}';
    Send(line, false);
}

// The comparison is left to the other side, so the request can be batched; the inherited version
// would wait for the current value each time.
void TQVXOfficeServer::PutIfDifferent(int Handle, const QString& Name, const QVariant& Value) {
    QByteArray line = "{\"op\":\"putd\",\"h\":" + QByteArray::number(Handle) +
                      ",\"n\":" + Encode(Name) + ",\"v\":" + Encode(Value) + '}';
    Send(line, false);
}

void TQVXOfficeServer::Release(int Handle) {
    // Only queued, since this runs from a destructor and must not write to the pipe. Without a
    // usable bridge no request would ever carry the queue away, so the handle is dropped.
    if (FProc && FError.isEmpty()) FReleased.push_back(Handle);
}

void TQVXOfficeServer::Sync() {
    Send("{\"op\":\"sync\"}", true);
    Answer();
}

void TQVXOfficeServer::Shutdown() {
    if (!FProc) return;
    if (FProc->state() == QProcess::Running) {
        // Added directly, because Send throws once FError is set and a bridge that still runs must
        // be told to quit even then. Requests still pending go out before it.
        FPending += "{\"op\":\"quit\"}\n";
        try {
            Flush();
        } catch (...) {
        }
        FProc->closeWriteChannel();
        // The bridge ends its office (and waits for it) before it exits.
        if (!FProc->waitForFinished(40000)) {
            FProc->kill();
            FProc->waitForFinished(5000);
        }
    }
    FProc.reset();
    // An office that outlived its bridge (the bridge was killed) goes too.
    const QString profile = ProfileDir();
    // The path is read while FDir exists and the processes end before the folder is removed, as
    // they may still be using files in it.
    for (qint64 pid : ProcessesUsing(profile)) {
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-9"), QString::number(pid)});
    }
    FDir.reset();
    // Keeps an earlier error, else blocks later requests. A server that was never started returns
    // at the top and can still be started.
    if (FError.isEmpty()) FError = QStringLiteral("The office has been closed.");
}

} // namespace QVX
