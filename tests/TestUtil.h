// Shared helpers of the tests: temporary folders, running independent
// readers, and a sample source with values of every kind.
#pragma once

#include <QVExport/core/ExportDS.h>
#include <QVExport/core/QVXEngine.h>
#include <QVExport/platform/SysUtils.h>

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace QVXTest {

struct TRunResult {
    int ExitCode = -1;
    QByteArray Out, Err;
};

// Runs a program with arguments and optional standard input; waits up to
// timeoutMs.
inline TRunResult Run(const QString& program, const QStringList& args, const QByteArray& input = {},
                      int timeoutMs = 120000) {
    QProcess p;
    p.start(program, args);
    TRunResult r;
    if (!p.waitForStarted(10000)) {
        r.Err = "cannot start " + program.toUtf8();
        return r;
    }
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(timeoutMs);
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// Runs a Python script with Debian's interpreter (sees python3-* modules).
inline TRunResult Python(const QString& script, const QStringList& args = {}) {
    return Run(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral("-c"), script} + args);
}

inline bool HaveProgram(const QString& name) {
    return Run(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("command -v ") + name})
               .ExitCode == 0;
}

// A table of values held in memory, served by a virtual engine.
struct TSampleTable {
    QStringList Names;
    std::vector<QVX::TCellType> Types;
    std::vector<std::vector<QVariant>> Rows;

    // Columns for a component (names as captions, declared types).
    void FillColumns(QVX::TQVXColumns& cols) const {
        for (int i = 0; i < Names.size(); ++i) {
            QVX::TQVXColumn* c = cols.Add();
            c->FieldName = Names[i];
            c->Title.Caption = Names[i];
            c->DataType = Types[size_t(i)];
            c->Width = 12;
        }
    }
    // An engine serving the rows; owned by the caller.
    std::unique_ptr<QVX::TQVXVirtualDataEngine> Engine() const {
        auto e = std::make_unique<QVX::TQVXVirtualDataEngine>();
        const TSampleTable* self = this;
        e->OnCount = [self](QObject*, int& n) { n = int(self->Rows.size()); };
        auto* raw = e.get();
        e->OnGetValue = [self, raw](QObject*, QVX::TQVXColumn* c, QVariant& v) {
            const int col = self->Names.indexOf(c->FieldName);
            const int row = raw->CurrentRow();
            if (col >= 0 && row >= 0 && row < int(self->Rows.size()))
                v = self->Rows[size_t(row)][size_t(col)];
        };
        return e;
    }
};

// A component as tests run it: no progress window, no message at the end.
inline void Quiet(QVX::TQVExportBaseComponent& w) {
    w.AnimatedStatus = false;
    w.Options &= ~QVX::TQVOptions(QVX::soShowMessage);
}

// A quiet component reading table t through engine e (owned by the caller)
// into File.
inline void UseTable(QVX::TQVExportBaseComponent& w, const TSampleTable& t,
                     QVX::TQVXCustomDataEngine* e, const QString& File) {
    Quiet(w);
    w.ColumnSource = QVX::csDataEngine;
    w.SetDataEngine(e);
    t.FillColumns(w.Columns);
    w.SetFileName(File);
}

// Exports table t with a writer of type T into File: Setup(T&) adjusts the
// writer before the run. The run's result.
template <class T>
QVX::TQVXResult ExportWith(const TSampleTable& t, const QString& File,
                           const std::function<void(T&)>& Setup = {}) {
    auto e = t.Engine();
    T w;
    UseTable(w, t, e.get(), File);
    if (Setup) Setup(w);
    w.Execute();
    return w.ExportResult();
}

// Values that break careless writers: quotes, separators, markup, line
// breaks, non-ASCII and non-BMP characters, NULLs.
inline TSampleTable HostileSample() {
    using namespace QVX;
    TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Amount"),
               QStringLiteral("Born"), QStringLiteral("Active")};
    t.Types = {ctInteger, ctString, ctDouble, ctDate, ctBoolean};
    auto row = [&](QVariant a, QVariant b, QVariant c, QVariant d, QVariant e) {
        t.Rows.push_back({a, b, c, d, e});
    };
    row(1, QStringLiteral("plain"), 1.5, QDate(2024, 2, 29), true);
    row(2, QStringLiteral("quote \" and ' apostrophe"), -0.25, QDate(1999, 12, 31), false);
    row(3, QStringLiteral("a,b;c\td|e"), 1e6, QDate(2000, 1, 1), true);
    row(4, QStringLiteral("line1\r\nline2\nline3"), 0.0, QDate(1970, 1, 1), false);
    row(5, QStringLiteral("<b>&amp; 'x' \"y\"</b><script>alert(1)</script>"), 42.0,
        QDate(2030, 6, 15), true);
    row(6, QString::fromUtf8("Żółć Ωμέγα Привет € © ± ¶ 日本語 \xF0\x9F\x98\x80"), 3.25,
        QDate(1900, 3, 1), false);
    row(7, QStringLiteral("'); DROP TABLE x; --"), 7.0, QDate(2012, 12, 12), true);
    row(8, QStringLiteral("back\\slash {brace} }{"), 8.125, QDate(2001, 9, 9), false);
    row(9, QVX::VarNull(), QVX::VarNull(), QVX::VarNull(), QVX::VarNull());
    row(10, QStringLiteral(" leading space"), 10.0, QDate(2010, 10, 10), true);
    row(11, QStringLiteral(":colon start"), 11.0, QDate(2011, 11, 11), false);
    return t;
}

// A 24-bit bitmap file of w x h pixels with a colour gradient.
inline QByteArray Bmp24(int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    QByteArray b(54 + stride * h, '\0');
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    b[26] = 1;
    b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char* p = b.data() + 54 + y * stride + x * 3;
            p[0] = char(x * 20);
            p[1] = char(y * 20);
            p[2] = char(200);
        }
    return b;
}

} // namespace QVXTest
