// The XLSX writer's compression threads: a large sheet and its shared
// strings are deflated in blocks on up to CompressionThreads cores, the same
// bytes whatever the number; the setting is published (command line,
// specification files) and checked before the run.
#include "TestUtil.h"

#include <QVExport/core/QVXProperties.h>
#include <QVExport/zip/QVX2XLSX.h>
#include <QVExport/zip/QVXZipFile.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QVX;
using namespace QVXTest;

namespace {

// Enough rows for a large source (several 1 MB blocks of sheet and of
// shared strings).
TSampleTable Wide(int n) {
    TSampleTable t;
    t.Names = {u"Id"_qs, u"Name"_qs, u"Amount"_qs};
    t.Types = {ctInteger, ctString, ctDouble};
    for (int i = 1; i <= n; ++i)
        t.Rows.push_back({i, QStringLiteral("customer %1 of the northern district").arg(i * 7919),
                          i * 0.37 - 1000});
    return t;
}

// Name and deflated bytes of every entry but the one holding the time of
// the run.
std::vector<std::pair<QByteArray, QByteArray>> Entries(const QString& File) {
    TZipArchive z;
    z.LoadFromFile(File);
    std::vector<std::pair<QByteArray, QByteArray>> r;
    for (int i = 0; i < z.Count(); ++i) {
        const TLocalFile* f = z.Files[i];
        r.emplace_back(f->FileName,
                       f->FileName == "docProps/core.xml" ? QByteArray() : f->CompressedData);
    }
    return r;
}

TEST(XlsxThreads, SameBytesOnAnyNumberOfThreads) {
    QTemporaryDir dir;
    const TSampleTable t = Wide(40000);
    std::vector<std::pair<QByteArray, QByteArray>> first;
    for (int threads : {1, 2, 8, 0}) {
        SCOPED_TRACE(threads);
        const QString file = dir.filePath(QStringLiteral("t%1.xlsx").arg(threads));
        ASSERT_EQ(ExportWith<TQVExportToXLSX>(t, file,
                                              [threads](TQVExportToXLSX& x) {
                                                  x.AddTitle = true;
                                                  x.CompressionThreads = threads;
                                              }),
                  erCompleted);
        const auto e = Entries(file);
        if (first.empty()) {
            first = e;
            TZipArchive z;
            z.LoadFromFile(file);
            // Several blocks each, so the blocks and their order count.
            const int sheet = z.GetIndexByFileName(u"xl/worksheets/sheet1.xml"_qs);
            const int sst = z.GetIndexByFileName(u"xl/sharedStrings.xml"_qs);
            ASSERT_GE(sheet, 0);
            ASSERT_GE(sst, 0);
            EXPECT_GT(z.GetFileSize(sheet, true), 3 * TZipArchive::BlockSize);
            EXPECT_GT(z.GetFileSize(sst, true), 2 * TZipArchive::BlockSize);
            // One standard deflate stream each: Python's zipfile checks every
            // entry's checksum and reads the last row.
            const TRunResult r =
                Python(u"import sys, zipfile, re\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "assert z.testzip() is None\n"
                       "s = z.read('xl/worksheets/sheet1.xml').decode()\n"
                       "print(re.findall(r'<row r=\"(\\d+)\"', s)[-1], s.count('<c '), "
                       "z.read('xl/sharedStrings.xml').decode().count('<si>'))\n"_qs,
                       {file});
            ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
            EXPECT_EQ(r.Out.trimmed(), "40001 120003 40003");
            continue;
        }
        ASSERT_EQ(e.size(), first.size());
        for (size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(e[i].first, first[i].first);
            EXPECT_TRUE(e[i].second == first[i].second) << e[i].first.constData();
        }
    }
}

TEST(XlsxThreads, PublishedAndChecked) {
    TQVExportToXLSX x;
    EXPECT_EQ(x.CompressionThreads, 4);
    SetPublishedProperty(x, u"CompressionThreads"_qs, u"2"_qs);
    EXPECT_EQ(x.CompressionThreads, 2);
    EXPECT_EQ(PublishedPropertyText(x, u"CompressionThreads"_qs), u"2"_qs);
    bool listed = false;
    for (const TPublishedPropertyInfo& p : PublishedProperties(x))
        if (p.Name == u"CompressionThreads"_qs) listed = p.Type == u"integer"_qs;
    EXPECT_TRUE(listed);

    // A specification file keeps it.
    QStringList lines;
    x.CompressionThreads = 7;
    x.SaveSpecificationToStringList(lines, u"t"_qs);
    TQVExportToXLSX y;
    y.LoadSpecificationFromStrings(lines);
    EXPECT_EQ(y.CompressionThreads, 7);

    // Outside 0..64 the run fails naming it, and writes no file.
    QTemporaryDir dir;
    const TSampleTable t = Wide(3);
    for (int bad : {-1, 65, 1000}) {
        SCOPED_TRACE(bad);
        const QString file = dir.filePath(u"bad.xlsx"_qs);
        try {
            ExportWith<TQVExportToXLSX>(t, file,
                                        [bad](TQVExportToXLSX& w) { w.CompressionThreads = bad; });
            ADD_FAILURE() << "the run did not fail";
        } catch (const EQVXInvalidPropertyException& e) {
            EXPECT_TRUE(e.Message().contains(u"CompressionThreads"_qs))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(file));
    }
    for (int good : {0, 1, 64}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(ExportWith<TQVExportToXLSX>(
                      t, dir.filePath(QStringLiteral("g%1.xlsx").arg(good)),
                      [good](TQVExportToXLSX& w) { w.CompressionThreads = good; }),
                  erCompleted);
    }
}

} // namespace
