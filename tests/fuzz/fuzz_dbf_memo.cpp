// libFuzzer target: appending to a DBF table whose memo file (.dbt, .fpt)
// holds arbitrary bytes. The run either completes, with the table and the
// memo file grown by the new records only, or fails with one of the
// system's exceptions and leaves both files as they were.
//
// The first input byte picks the table version (dBase III, dBase IV, FoxPro
// memos). With its top bit set, the memo file is a real one of that version
// with the rest of the input laid over it as (position, value) pairs.
#include "FuzzUtil.h"
#include <QVExport/core/QVXProperties.h>
#include <QVExport/writers/QVX2DBF.h>

#include <QFileInfo>

#include <map>

namespace {

const char* Version(uint8_t b) {
    static const char* const v[] = {"dBase3Memo", "dBase4Memo", "FoxProMemo", "dBase7Memo"};
    return v[b & 3];
}

QVXTest::TSampleTable MemoTable() {
    QVXTest::TSampleTable t;
    t.Names = {QStringLiteral("ID"), QStringLiteral("NOTE")};
    t.Types = {QVX::ctInteger, QVX::ctMEMO};
    t.Rows = {{1, QStringLiteral("first memo")}, {2, QString(700, QLatin1Char('m'))}};
    return t;
}

std::unique_ptr<QVX::TQVExportToDBF> Writer(uint8_t b) {
    auto w = std::make_unique<QVX::TQVExportToDBF>();
    QVX::SetPublishedProperty(*w, QStringLiteral("DBFVersion"), QString::fromLatin1(Version(b)));
    return w;
}

struct TPair {
    QByteArray Table, Memo;
};

// A table of one record and its memo file, made once per version.
TPair Made(uint8_t b) {
    static std::map<int, TPair> made;
    auto it = made.find(b & 3);
    if (it != made.end()) return it->second;
    const QString f = QVXFuzz::TempFile(QStringLiteral("seed.dbf"));
    auto w = Writer(b);
    QVXTest::TSampleTable t = MemoTable();
    t.Rows.resize(1);
    if (!QVXFuzz::RunExport(*w, t, f, false)) QVXFuzz::Fail("a new table fails");
    TPair p{QVXFuzz::ReadFile(f), QVXFuzz::ReadFile(w->MemoFileName(f))};
    if (p.Memo.size() < 512) QVXFuzz::Fail("a new table has no memo file");
    QFile::remove(f);
    QFile::remove(w->MemoFileName(f));
    return made[b & 3] = p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QVXFuzz::EnsureApp();
    if (Size == 0 || Size > (1 << 20)) return 0;
    QVXFuzz::TCleanFolder clean;
    const TPair base = Made(Data[0]);
    QByteArray memo;
    if (Data[0] & 0x80) {
        memo = base.Memo;
        for (size_t i = 1; i + 2 < Size; i += 3) {
            const size_t pos = (size_t(Data[i]) << 8 | Data[i + 1]) % size_t(memo.size());
            memo[qsizetype(pos)] = char(Data[i + 2]);
        }
        if (Size % 4 == 0) memo.truncate(qsizetype(Data[Size - 1]) * 4 % (memo.size() + 1));
    } else {
        memo = QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1));
    }
    auto w = Writer(Data[0]);
    const QString table = QVXFuzz::TempFile(QStringLiteral("t.dbf"));
    const QString memoFile = w->MemoFileName(table);
    QVXFuzz::WriteFile(table, base.Table);
    QVXFuzz::WriteFile(memoFile, memo);

    const bool done = QVXFuzz::RunExport(*w, MemoTable(), table, true);
    const QByteArray tableNow = QVXFuzz::ReadFile(table);
    const qint64 memoNow = QFileInfo(memoFile).size();
    if (!done) {
        if (tableNow != base.Table) QVXFuzz::Fail("a failed append changed the table");
        if (QVXFuzz::ReadFile(memoFile) != memo)
            QVXFuzz::Fail("a failed append changed the memo file");
        return 0;
    }
    // Two short memos take a few blocks, whatever the header says.
    if (memoNow > std::max<qint64>(memo.size(), 512) + (1 << 20))
        QVXFuzz::Fail("two memos grew the memo file to", QByteArray::number(memoNow) +
                                                             " bytes from " +
                                                             QByteArray::number(memo.size()));
    try {
        const QVX::TDBFHeaderInfo h = QVX::ReadDBFHeader(QByteArrayView(tableNow), tableNow.size());
        if (h.RecordCount != 3) QVXFuzz::Fail("the appended table does not hold 3 records");
    } catch (const QVX::EReadError& e) {
        QVXFuzz::Fail("the appended table has a damaged header", QByteArray(e.what()));
    }
    return 0;
}
