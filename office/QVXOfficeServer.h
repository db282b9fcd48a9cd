// The automation server over LibreOffice: a bridge process (Python's UNO
// binding) that starts a headless office with a private profile in a
// temporary folder, or attaches to one the user started, and executes the
// calls in order. Calls that need no answer are sent in batches.
#pragma once

#include <QVExport/office/QVXAutomation.h>

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace QVX {

class TQVXOfficeServer : public IQVXAutomationServer {
public:
    TQVXOfficeServer();
    ~TQVXOfficeServer() override;

    int CreateObject(const QString& ClassName, bool Attach, bool& Attached) override;
    QVariant Invoke(int Handle, const QString& Name, const TQVXArgs& Args,
                    const TQVXNamedArgs& Named, int ResultHandle, bool Answer) override;
    void Put(int Handle, const QString& Name, const TQVXArgs& Args, const QVariant& Value) override;
    void PutIfDifferent(int Handle, const QString& Name, const QVariant& Value) override;
    void Release(int Handle) override;
    void Sync() override;

    // Ends the bridge and with it an office it started (an attached office
    // keeps running); waits until both are gone.
    void Shutdown();
    // The private profile folder of an office this server starts.
    QString ProfileDir() const;

    // The pipe name of an office the user started for attaching
    // (soffice --accept="pipe,name=NAME;urp;").
    static QString AttachPipeName;

private:
    void Start();
    void Send(const QByteArray& line, bool flushNow);
    void Flush();
    QVariant Answer();
    QByteArray Encode(const QVariant& v) const;

    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<QProcess> FProc;
    QByteArray FPending;
    std::vector<int> FReleased;
    QString FError; // the bridge is gone: why
};

// The program that starts LibreOffice, empty when none is installed.
QString LibreOfficeProgram();
// LibreOffice with its UNO binding for Python and the module asked for
// ("calc" or "writer") is installed.
bool LibreOfficeHasModule(const QString& Module);
// The profile folder of the office the last server started (tests check that
// no process of it remains).
QString LastOfficeProfileDir();
// Process ids whose command line names Folder.
QList<qint64> ProcessesUsing(const QString& Folder);

} // namespace QVX
