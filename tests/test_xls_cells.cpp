// BIFF8 cell records: numbers in their RK form where it holds them exactly
// (adjacent ones in one MULRK), texts in the shared string table once each;
// read back by xlrd and checked record by record through olefile.
#include "TestUtil.h"

#include <QVExport/writers/xls/QVX2XLS.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace QVX;
using namespace QVXTest;

namespace {

// Prints the record counts of the worksheet, the SST counts and every cell
// as repr() of its value.
const char* Dump = R"PY(
import sys, struct, olefile, xlrd
data = olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()
counts = {}; p = 0; sst = None; kinds = []
names = {0x00BD: 'MULRK', 0x027E: 'RK', 0x0203: 'NUMBER', 0x0204: 'LABEL', 0x00FD: 'LABELSST'}
while p + 4 <= len(data):
    t, n = struct.unpack_from('<HH', data, p)
    if t == 0x00FC: sst = struct.unpack_from('<II', data, p + 4)
    if t in names: kinds.append(names[t])
    counts[t] = counts.get(t, 0) + 1
    p += 4 + n
print('MULRK', counts.get(0x00BD, 0), 'RK', counts.get(0x027E, 0),
      'NUMBER', counts.get(0x0203, 0), 'LABEL', counts.get(0x0204, 0),
      'LABELSST', counts.get(0x00FD, 0), 'SST', sst)
print(' '.join(kinds))
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(s.nrows):
    print(' '.join(repr(v) for v in s.row_values(r)))
)PY";

class XlsCells : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* m : {"xlrd", "olefile"})
            ASSERT_EQ(Python(QStringLiteral("import ") + QLatin1String(m)).ExitCode, 0)
                << m << " is missing: install the packages of scripts/packages/xls.txt";
    }
    QStringList Export(const TSampleTable& t) {
        const QString file = dir.filePath(QStringLiteral("cells.xls"));
        ExportWith<TQVExportToXLS>(t, file, [](TQVExportToXLS& x) {
            x.Version = exvExcel8;
            x.AddTitle = true;
        });
        const TRunResult r = Python(QString::fromLatin1(Dump), {file});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        return QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
};

// Every RK form, numbers none holds exactly, and the edges of the 30-bit
// integers, each read back to the last bit.
TEST_F(XlsCells, NumbersReadBackExactlyInEveryRecordForm) {
    struct Case {
        double v;
        bool rk; // an RK form holds it
    } cases[] = {{0, true},           {1, true},           {-1, true},
                 {536870911, true},   {-536870912, true},  {536870912, true}, // float form: 2^29
                 {536870913, false},  {0.25, true},        {1.5, true},
                 {-1234.5, true},     {0.01, true},        {12.34, true}, // integer / 100
                 {-0.07, true},       {1.0 / 3, false},    {0.1 + 0.2, false},
                 {1e300, false},      {-0.0, true},        {5368709.13, false},
                 {123456.789, false}, {21474836.47, false}};
    TSampleTable t;
    t.Names = {u"N"_qs};
    t.Types = {ctDouble};
    int rk = 0;
    for (const Case& c : cases) {
        t.Rows.push_back({c.v});
        rk += c.rk;
    }
    const QStringList out = Export(t);
    ASSERT_EQ(out.size(), qsizetype(std::size(cases)) + 3) << out.join(u'\n').toStdString();
    // One cell a row: single RK records, never MULRK.
    EXPECT_EQ(out[0].toStdString(),
              QStringLiteral("MULRK 0 RK %1 NUMBER %2 LABEL 0 LABELSST 1 SST (1, 1)")
                  .arg(rk)
                  .arg(int(std::size(cases)) - rk)
                  .toStdString());
    const QStringList kinds = out[1].split(u' ');
    ASSERT_EQ(kinds.size(), qsizetype(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kinds[qsizetype(i) + 1].toStdString(), cases[i].rk ? "RK" : "NUMBER");
        const double got = out[qsizetype(i) + 3].toDouble();
        EXPECT_TRUE(std::memcmp(&got, &cases[i].v, 8) == 0 || (got == 0 && cases[i].v == 0))
            << out[qsizetype(i) + 3].toStdString();
    }
    // The sign of a negative zero survives.
    EXPECT_EQ(out[16 + 3].toStdString(), "-0.0");
}

// Runs of RK cells share a MULRK; a number no RK holds, a text or a blank
// ends the run. Texts repeated over rows are one SST entry each.
TEST_F(XlsCells, AdjacentNumbersShareMulrkAndTextsShareEntries) {
    TSampleTable t;
    t.Names = {u"A"_qs, u"B"_qs, u"C"_qs, u"S"_qs, u"D"_qs, u"E"_qs};
    t.Types = {ctInteger, ctInteger, ctDouble, ctString, ctDate, ctDouble};
    t.Rows = {{1, 2, 1.0 / 3, u"x"_qs, QDate(2000, 1, 1), 0.5},
              {3, VarNull(), 0.75, u"y"_qs, QDate(2000, 1, 2), 2.5},
              {5, 6, 7.25, u"x"_qs, VarNull(), VarNull()},
              {VarNull(), VarNull(), VarNull(), u"y"_qs, VarNull(), VarNull()}};
    const QStringList out = Export(t);
    ASSERT_EQ(out.size(), 2 + 5) << out.join(u'\n').toStdString();
    // Row 1: MULRK A-B, NUMBER C, text, MULRK D-E; row 2: RK A, RK C (B is
    // left out), text, MULRK D-E; row 3: MULRK A-C, text; row 4: text.
    const QStringList want = {
        u"MULRK 4 RK 2 NUMBER 1 LABEL 0 LABELSST 10 SST (10, 8)"_qs,
        u"LABELSST LABELSST LABELSST LABELSST LABELSST LABELSST "
        "MULRK NUMBER LABELSST MULRK RK RK LABELSST MULRK MULRK LABELSST LABELSST"_qs,
        u"'A' 'B' 'C' 'S' 'D' 'E'"_qs,
        u"1.0 2.0 0.3333333333333333 'x' 36526.0 0.5"_qs,
        u"3.0 '' 0.75 'y' 36527.0 2.5"_qs,
        u"5.0 6.0 7.25 'x' '' ''"_qs,
        u"'' '' '' 'y' '' ''"_qs};
    for (qsizetype i = 0; i < want.size(); ++i)
        EXPECT_EQ(out[i].toStdString(), want[i].toStdString());
}

} // namespace
