// Shared helpers of the libFuzzer targets: the application object, a folder
// of this process for the files of one input, and a small export run.
#pragma once

#include "TestUtil.h"
#include <QVExport/core/ExportDS.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace QVXFuzz {

inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "qvx_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A folder of this process; every file of one input lives in it.
inline QString Folder() {
    static const QString dir = [] {
        const QString d = QDir::temp().filePath(
            QStringLiteral("qvx-fuzz-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}
inline QString TempFile(const QString& name) {
    return QDir(Folder()).filePath(name);
}

// Removes every file of the folder when an input is done.
struct TCleanFolder {
    TCleanFolder() { Clean(); }
    ~TCleanFolder() { Clean(); }
    static void Clean() {
        QDir d(Folder());
        for (const QString& f : d.entryList(QDir::Files | QDir::Hidden)) d.remove(f);
    }
};

inline QByteArray ReadFile(const QString& f) {
    QFile in(f);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
inline void WriteFile(const QString& f, const QByteArray& bytes) {
    QFile out(f);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f));
        std::abort();
    }
}

[[noreturn]] inline void Fail(const char* what, const QByteArray& detail = {}) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.left(2000).constData());
    std::abort();
}

inline QVX::TQVOptions QuietOptions(bool merge) {
    QVX::TQVOptions o = QVX::TQVOptions(QVX::DefaultOptions) & ~QVX::TQVOptions(QVX::soShowMessage);
    if (merge) o |= QVX::soMergeData;
    return o;
}

// Two columns and two rows, the second with a NULL and a line break.
inline QVXTest::TSampleTable SmallTable() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("NAME")};
    t.Types = {QVX::ctInteger, QVX::ctString};
    t.Rows = {{1, QStringLiteral("new text")}, {2, QStringLiteral("two\nlines")}};
    return t;
}

// Runs W over the table into File. True when it completed; false when it
// failed with one of the system's exceptions (or reported a failed run).
inline bool RunExport(QVX::TQVExportBaseComponent& W, const QVXTest::TSampleTable& t,
                      const QString& File, bool Merge) {
    auto engine = t.Engine();
    W.AnimatedStatus = false;
    W.Options = QuietOptions(Merge);
    W.SetDataEngine(engine.get());
    W.ColumnSource = QVX::csDataEngine;
    W.Columns.Clear();
    t.FillColumns(W.Columns);
    W.SetFileName(File);
    try {
        W.Execute();
    } catch (const QVX::Exception&) {
        W.SetDataEngine(nullptr);
        return false;
    }
    W.SetDataEngine(nullptr);
    return W.ExportResult() == QVX::erCompleted;
}

} // namespace QVXFuzz
