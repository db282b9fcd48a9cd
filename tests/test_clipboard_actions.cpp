// What the clipboard writer does after an export: the text opens in the
// desktop's viewer, or goes as the body of a mail.
#include "TestUtil.h"
#include <QVExport/core/QVXMail.h>
#include <QVExport/platform/Hooks.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2CLP.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace QVX;

namespace {

// The Greek text makes a wrong character conversion on the way visible. The caller owns the
// dataset and keeps it until the writer is gone.
std::unique_ptr<TMemDataSet> OneRow() {
    auto ds = std::make_unique<TMemDataSet>();
    ds->AddFieldDef(QStringLiteral("name"), ftString, 20);
    ds->Open();
    ds->AppendRecord({QStringLiteral("Ωμέγα")});
    return ds;
}

} // namespace

TEST(ClipboardActions, OpenViewShowsTheClipboardText) {
    auto ds = OneRow();
    QString opened, text;
    // The hook is shared state and the replacement captures locals of this test, so the old one is
    // put back before the first ASSERT, which could leave the test early.
    auto saved = PlatformHooks().ShellOpen;
    PlatformHooks().ShellOpen = [&](const QString& file) {
        opened = file;
        QFile f(file);
        // Read inside the hook, the one moment at which the file is sure to be there for a viewer.
        if (f.open(QIODevice::ReadOnly)) text = QString::fromUtf8(f.readAll());
        return true;
    };
    TQVExportToClipboard w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(ds.get());
    w.ActionAfterExport = aeOpenView;
    w.Execute();
    PlatformHooks().ShellOpen = saved;
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Ωμέγα"))) << text.toStdString();
    QFile::remove(opened);
}

TEST(ClipboardActions, EMailSendsTheTextAsBody) {
    QTemporaryDir dir;
    // A stand-in mail program that keeps its arguments.
    const QString program = dir.filePath(QStringLiteral("mail.sh"));
    const QString argsFile = dir.filePath(QStringLiteral("args"));
    {
        // The inner scope closes the script before it is run; an executable still open for writing
        // may be refused by the system.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Prints one argument per line. arg() replaces only %1 and leaves the shell's %s alone.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(argsFile).toUtf8());
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    TQVXMailSettings& settings = DefaultMailSettings();
    const TQVXMailSettings saved = settings;
    // With no server set, the mail goes through the program.
    settings.Server.clear();
    settings.MailProgram = program;
    auto ds = OneRow();
    TQVExportToClipboard w;
    QVXTest::Quiet(w);
    w.ColumnSource = csDataSet;
    w.SetDataSet(ds.get());
    w.ActionAfterExport = aeEMail;
    w.SendTo.EMailRecipient = QStringLiteral("someone@example.org");
    w.Execute();
    // Restored before the ASSERT below, since other tests share these settings.
    settings = saved;
    QFile f(argsFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString args = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(args.contains(QStringLiteral("someone@example.org"))) << args.toStdString();
    EXPECT_TRUE(args.contains(QStringLiteral("Ωμέγα"))) << args.toStdString();
    EXPECT_FALSE(args.contains(QStringLiteral("--attach"))) << args.toStdString();
}
