// One headless LibreOffice for the integration tests of a test binary: the
// writers attach to it (UseCurrentInstance) instead of starting an office of
// their own for every test; tests of the writers' own office start theirs.
#pragma once

#include "TestUtil.h"
#include <QVExport/office/QVXOfficeServer.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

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

// Two columns, two records; the first name looks like a formula.
inline TSampleTable SmallTable() {
    using namespace QVX;
    TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Name")};
    t.Types = {ctInteger, ctString};
    t.Rows.push_back({1, QStringLiteral("=SUM(A1:A3)")});
    t.Rows.push_back({2, QStringLiteral("b")});
    return t;
}

// A run of an office writer over a table, into a file of a folder of its
// own: recorded (a recording server answers), or through LibreOffice.
template <class Writer> struct TOfficeRun {
    QTemporaryDir Dir;
    TSampleTable Table;
    std::unique_ptr<Writer> W = std::make_unique<Writer>();
    std::unique_ptr<QVX::TQVXVirtualDataEngine> Engine;
    std::shared_ptr<QVX::TQVXRecordingServer> Rec;

    TOfficeRun(const TSampleTable& t, bool recording, const QString& name) : Table(t) {
        Engine = Table.Engine();
        UseTable(*W, Table, Engine.get(), Dir.filePath(name));
        W->AddTitle = true;
        if (recording) {
            Rec = std::make_shared<QVX::TQVXRecordingServer>();
            auto rec = Rec;
            W->ServerFactory = [rec] { return rec; };
        }
    }
    QString File() const { return W->FileName(); }
    // Attaches to the shared office of the test binary.
    bool Shared() {
        if (!TSharedOffice::Get().Start()) return false;
        W->UseCurrentInstance = true;
        return true;
    }
};

// A save into File, which cannot be written, fails the run, and the office
// the run started is gone all the same, its profile with it.
template <class Run> void ExpectFailedSaveLeavesNoOffice(Run& r, const QString& File) {
    r.W->SetFileName(File);
    EXPECT_THROW(r.W->Execute(), QVX::EQVXAutomationError);
    EXPECT_EQ(r.W->ExportResult(), QVX::erFailed);
    EXPECT_TRUE(QVX::ProcessesUsing(QVX::LastOfficeProfileDir()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QVX::LastOfficeProfileDir()));
}

} // namespace QVXTest
