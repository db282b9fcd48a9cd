// Helpers of the append and fault tests: small exports of every format and
// snapshots of a folder.
#pragma once

#include "TestUtil.h"
#include <QVExport/writers/QVX2Cell.h>
#include <QVExport/writers/QVXRegistry.h>

#include <QDir>
#include <QFile>

#include <map>
#include <memory>

namespace QVXTest {

struct TFormatCase {
    QVX::TTableTypeExport Type;
    const char* Ext;
};

// The formats that append with soMergeData.
inline const std::vector<TFormatCase>& AppendingFormats() {
    static const std::vector<TFormatCase> f = {{QVX::teText, "csv"},
                                               {QVX::teSQL, "sql"},
                                               {QVX::teXML, "xml"},
                                               {QVX::teDBase, "dbf"},
                                               {QVX::teExcel2007, "xlsx"}};
    return f;
}

// The other file formats.
inline const std::vector<TFormatCase>& OtherFormats() {
    static const std::vector<TFormatCase> f = {
        {QVX::teXLS, "xls"},     {QVX::teSYLK, "slk"},  {QVX::teWord2007, "docx"},
        {QVX::teHTML, "html"},   {QVX::teJSON, "json"}, {QVX::teRTF, "rtf"},
        {QVX::teDIF, "dif"},     {QVX::teWKS, "wk1"},   {QVX::teQuattro, "wq1"},
        {QVX::teSPSS, "sav"},    {QVX::tePDF, "pdf"},   {QVX::teLDIF, "ldif"},
        {QVX::teExcelXML, "xml"}};
    return f;
}

// Rows first .. first + n - 1 of a number, a text and a memo (the memo
// gives a DBF table its memo file).
inline TSampleTable AppendSample(int first, int n) {
    TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Note")};
    t.Types = {QVX::ctInteger, QVX::ctString, QVX::ctMEMO};
    for (int i = first; i < first + n; ++i)
        t.Rows.push_back(
            {i, QStringLiteral("name %1").arg(i), QStringLiteral("memo text of row %1").arg(i)});
    return t;
}

struct TExportOutcome {
    bool Failed = false;
    QString Message;
    QVX::TQVXResult Result = QVX::erCompleted;
};

// One export of t into File; appends with Merge.
inline TExportOutcome RunExport(QVX::TTableTypeExport Type, const QString& File,
                                const TSampleTable& t, bool Merge) {
    std::unique_ptr<QVX::TQVExportBaseComponent> w(QVX::CreateExportComponent(Type));
    auto e = t.Engine();
    w->Options &= ~QVX::TQVOptions(QVX::soShowMessage);
    if (Merge) w->Options |= QVX::soMergeData;
    w->ColumnSource = QVX::csDataEngine;
    w->SetDataEngine(e.get());
    t.FillColumns(w->Columns);
    w->SetFileName(File);
    TExportOutcome r;
    try {
        w->Execute();
    } catch (const QVX::Exception& x) {
        r.Failed = true;
        r.Message = x.Message();
    }
    r.Result = w->ExportResult();
    return r;
}

using TFolder = std::map<QString, QByteArray>;

inline TFolder Snapshot(const QString& Dir) {
    TFolder s;
    const QDir d(Dir);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(d.filePath(n));
        s[n] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return s;
}

inline void Restore(const QString& Dir, const TFolder& s) {
    QDir d(Dir);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) d.remove(n);
    for (const auto& [n, bytes] : s) {
        QFile f(d.filePath(n));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
}

// Names of the folder that differ from s: missing, changed or added files.
inline QStringList Differences(const QString& Dir, const TFolder& s) {
    const TFolder now = Snapshot(Dir);
    QStringList d;
    for (const auto& [n, bytes] : s) {
        const auto it = now.find(n);
        if (it == now.end())
            d << QStringLiteral("missing ") + n;
        else if (it->second != bytes)
            d << QStringLiteral("changed ") + n;
    }
    for (const auto& [n, bytes] : now)
        if (!s.count(n)) d << QStringLiteral("left ") + n;
    return d;
}

} // namespace QVXTest
