// One headless LibreOffice for the integration tests of a test binary: the
// writers attach to it (UseCurrentInstance) instead of starting an office of
// their own for every test; tests of the writers' own office start theirs.
#pragma once

#include "TestUtil.h"
#include <QVExport/office/QVXOfficeServer.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <memory>

namespace QVXTest {

class TSharedOffice {
public:
    static TSharedOffice& Get() {
        static TSharedOffice office;
        return office;
    }
    // Starts the office on first use; false when it cannot run here.
    bool Start() {
        if (FProc) return FProc->state() == QProcess::Running;
        FProc = std::make_unique<QProcess>();
        FPipe = QStringLiteral("qvx_tests_%1").arg(QCoreApplication::applicationPid());
        FProc->setStandardOutputFile(QProcess::nullDevice());
        FProc->setStandardErrorFile(QProcess::nullDevice());
        FProc->start(
            QVX::LibreOfficeProgram(),
            {"--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + QUrl::fromLocalFile(Profile()).toString(QUrl::FullyEncoded),
             "--accept=pipe,name=" + FPipe + ";urp;"});
        if (!FProc->waitForStarted(30000)) return false;
        QVX::TQVXOfficeServer::AttachPipeName = FPipe;
        return true;
    }
    QString Profile() const { return FDir.filePath("profile"); }
    // The processes of the shared office.
    QList<qint64> Processes() const { return QVX::ProcessesUsing(Profile()); }

    ~TSharedOffice() {
        if (!FProc) return;
        // Ends only the processes of this office (by its private profile).
        for (qint64 pid : Processes()) QProcess::execute("kill", {"-TERM", QString::number(pid)});
        for (int i = 0; i < 50 && !Processes().isEmpty(); ++i) QThread::msleep(100);
        for (qint64 pid : Processes()) QProcess::execute("kill", {"-KILL", QString::number(pid)});
        FProc->waitForFinished(5000);
    }

private:
    TSharedOffice() = default;
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FProc;
    QString FPipe;
};

} // namespace QVXTest
