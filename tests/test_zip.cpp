// In-memory ZIP archive: the bytes it writes, round trips, other readers
// (Python's zipfile, unzip -t), streamed entries and hostile input.
#include "TestUtil.h"
#include <QVExport/zip/QVXZipFile.h>

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace QVX;

namespace {

// Writes the archive behind lead filler bytes, so it starts at stream position lead instead of 0,
// and returns the whole buffer, filler included. Offsets into the result must therefore add lead.
QByteArray Save(TZipArchive& z, int lead = 0) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    b.write(QByteArray(lead, 'x'));
    z.SaveToStream(&b);
    return b.data();
}

void Load(TZipArchive& z, const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    z.LoadFromStream(&b);
}

// Reads four bytes, lowest first, as ZIP stores its numbers: going from at + 3 down to at, the
// bytes 50 4B 03 04 give 0x04034B50. The uchar cast keeps bytes above 0x7F from being
// sign-extended into the higher bits. All four bytes must lie inside b.
quint32 U32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uchar(b[at + i]);
    return v;
}
// The inverse of U32. It overwrites four bytes in place and never changes the length, so offsets
// found before a patch still hold after it.
void SetU32(QByteArray& b, qsizetype at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QByteArray Sample() {
    QByteArray s;
    for (int i = 0; i < 5000; ++i) s += "<row r=\"" + QByteArray::number(i) + "\"><c>v</c></row>";
    return s;
}

// An archive of a folder, a text part, an empty part and a binary part.
QByteArray Package() {
    TZipArchive z;
    // The order of the AddFile calls fixes the indexes the tests use: 0 folder, 1 text, 2 empty, 3
    // binary. The folder gets no SetUncompressed call, so it holds no data at all.
    z.AddFile("xl", ZipDirectoryAttribute);
    z.SetUncompressed(z.AddFile("xl/sheet.xml", 0), Sample());
    z.SetUncompressed(z.AddFile("empty.txt", 0), QByteArray());
    QByteArray bin;
    // The product stays below 2^31 (at most 69999 * 7919, about 554 million), and the cast keeps
    // its low eight bits: i = 1 gives 989, stored as 0xDD. The content is the same on each run,
    // which the byte comparisons need.
    for (int i = 0; i < 70000; ++i) bin += char((i * 7919) >> 3);
    z.SetUncompressed(z.AddFile("bin.dat", 0), bin);
    return Save(z);
}

// The file is closed, and so flushed, when f goes out of scope, so another program can read the
// path at once. It exists only as long as dir does.
QString WriteTemp(QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Python's zipfile: testzip() and the entry names with their CRCs.
QString PythonList(const QString& path) {
    const auto r =
        QVXTest::Python("import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "bad = z.testzip()\n"
                        "assert bad is None, bad\n"
                        "for i in z.infolist(): print(i.filename, i.file_size, '%08x' % i.CRC)\n",
                        {path});
    // A damaged entry trips the assert in the script, which ends Python with a nonzero code and
    // the entry's name in its error text. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    return QString::fromUtf8(r.Out);
}

} // namespace

TEST(ZipArchive, EmptyArchiveIsTheEndRecordAloneWithOffsetOfItsStart) {
    TZipArchive z;
    // Five filler bytes before the archive tell an offset taken from the stream position (5) from
    // one counted from the archive's own start (0).
    const QByteArray b = Save(z, 5);
    ASSERT_EQ(b.size(), 5 + 22);
    EXPECT_EQ(U32(b, 5), ZipEndOfCentralDirSignature);
    EXPECT_EQ(U32(b, 5 + 12), 0u); // size of the central directory
    EXPECT_EQ(U32(b, 5 + 16), 5u); // its offset: the stream position
}

TEST(ZipArchive, EntryBytesFollowTheFormat) {
    TZipArchive z;
    const QByteArray content = "hello hello hello";
    z.SetUncompressed(z.AddFile("a.txt", 0), content);
    const QByteArray b = Save(z);
    EXPECT_EQ(U32(b, 0), ZipLocalFileHeaderSignature);
    EXPECT_EQ(uchar(b[4]), 20); // version needed
    EXPECT_EQ(uchar(b[8]), 8);  // deflate
    // With the only entry at offset 0, the local header fields sit at fixed places: CRC at 14,
    // compressed size at 18, uncompressed size at 22, then the name at 30.
    EXPECT_EQ(U32(b, 14), quint32(crc32(0, (const Bytef*)content.constData(), content.size())));
    EXPECT_EQ(U32(b, 22), quint32(content.size()));
    // The stored bytes are the raw deflate of zlib's default level.
    QByteArray zl;
    zl.resize(200);
    // compress2 takes the room available in n and puts the length it used there; 200 bytes are
    // ample for 17 bytes of input.
    uLongf n = zl.size();
    compress2((Bytef*)zl.data(), &n, (const Bytef*)content.constData(), content.size(), 6);
    // A zlib stream wraps the raw deflate data in a 2-byte header and a 4-byte Adler-32 trailer,
    // so the raw part starts at 2 and is n - 6 long. In the archive the data follows the 30-byte
    // header and the 5 letters of "a.txt".
    EXPECT_EQ(b.mid(30 + 5, qsizetype(U32(b, 18))), zl.mid(2, qsizetype(n) - 6));
    EXPECT_EQ(z.Files[0]->CentralExternalFileAttributes, 0u);
}

TEST(ZipArchive, AddingAnExistingNameReusesTheEntryInPlace) {
    TZipArchive z;
    z.SetUncompressed(z.AddFile("One.xml", 0), "1");
    z.SetUncompressed(z.AddFile("two.xml", 0), "2");
    // Names match without regard to case: "ONE.XML" finds entry 0, takes over its spelling and
    // drops its old content, while "two.xml" keeps index 1.
    EXPECT_EQ(z.AddFile("ONE.XML", 0), 0);
    EXPECT_EQ(z.Count(), 2);
    EXPECT_EQ(z.Files[0]->FileName, "ONE.XML");
    EXPECT_EQ(z.Files[0]->CommonFileHeader.UncompressedSize, 0u);
    EXPECT_EQ(z.GetUncompressed(0), QByteArray());
    EXPECT_EQ(z.GetIndexByFileName("Two.Xml"), 1);
    // With two entries the valid indexes are 0 and 1, so 2 and -1 are the nearest ones outside on
    // either side.
    EXPECT_THROW(z.GetUncompressed(2), Exception);
    EXPECT_THROW(z.SetUncompressed(-1, "x"), Exception);
}

TEST(ZipArchive, RoundTripKeepsNamesOrderContentAndCrc) {
    const QByteArray bytes = Package();
    TZipArchive z;
    Load(z, bytes);
    QStringList names;
    z.GetFileNames(names);
    EXPECT_EQ(names, QStringList({"xl", "xl/sheet.xml", "empty.txt", "bin.dat"}));
    EXPECT_EQ(z.GetUncompressed(1), Sample());
    EXPECT_EQ(z.DecompressFileName("XL/SHEET.XML"), QString::fromLatin1(Sample()));
    EXPECT_EQ(z.GetUncompressed(2), QByteArray());
    EXPECT_EQ(z.Files[0]->CentralExternalFileAttributes, ZipDirectoryAttribute);
    // Saved again unchanged: every entry written in full, same bytes.
    EXPECT_EQ(Save(z), bytes);
    // Deletion ignores case as well, and an unknown name is passed over without an error, so the
    // count goes from 4 to 3.
    z.DeleteFile("BIN.DAT");
    z.DeleteFile("missing");
    EXPECT_EQ(z.Count(), 3);
}

TEST(ZipArchive, OtherReadersAcceptFolderEntriesWithoutSlash) {
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, "p.zip", Package());
    const QString list = PythonList(path);
    // The folder is expected first, under the bare name "xl", with size 0 and the CRC of no data.
    EXPECT_TRUE(list.startsWith("xl 0 00000000\n")) << list.toStdString();
    EXPECT_TRUE(list.contains("empty.txt 0 00000000")) << list.toStdString();
    ASSERT_TRUE(QVXTest::HaveProgram("unzip"))
        << "unzip is missing (scripts/packages/zip_docx.txt)";
    // unzip tests every file entry as sound; it reports the 0-byte folder
    // entry (method 8 without any deflate data) as "invalid compressed
    // data", and only that one.
    const auto r = QVXTest::Run("unzip", {"-t", path});
    const QString out = QString::fromUtf8(r.Out);
    for (const char* name : {"xl/sheet.xml", "empty.txt", "bin.dat"})
        EXPECT_TRUE(out.contains(
            QRegularExpression(QString("testing: %1 +OK").arg(QRegularExpression::escape(name)))))
            << name << "\n"
            << out.toStdString();
    // The count shows that just one entry is reported, and the next check that it is the folder;
    // together they would catch a file entry becoming unreadable.
    EXPECT_EQ(out.count("invalid compressed data"), 1) << out.toStdString();
    EXPECT_TRUE(
        out.contains(QRegularExpression("testing: xl +\\n +error: +invalid compressed data")))
        << out.toStdString();
}

// The W class offers write and flush but no seek or tell, so zipfile cannot go back to fill in the
// sizes and puts them after the data instead. The reader then has to get them from somewhere other
// than the local header.
TEST(ZipArchive, ReadsArchivesOfOtherWriters) {
    QTemporaryDir dir;
    const QString path = dir.filePath("py.zip");
    // Streamed entries (data descriptors) and ZIP64 extra fields.
    const auto r = QVXTest::Python(
        "import sys, zipfile\n"
        "class W:\n"
        "  def __init__(s, f): s.f = f\n"
        "  def write(s, b): return s.f.write(b)\n"
        "  def flush(s): pass\n"
        "with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(W(f), 'w', zipfile.ZIP_DEFLATED) as "
        "z:\n"
        "  with z.open('streamed.txt', 'w') as e: e.write(b'abc' * 1000)\n"
        "  with z.open('z64.txt', 'w', force_zip64=True) as e: e.write(b'xyz' * 10)\n",
        {path});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    TZipArchive z;
    z.LoadFromFile(path);
    ASSERT_EQ(z.Count(), 2);
    EXPECT_EQ(z.GetUncompressed(0), QByteArray("abc").repeated(1000));
    EXPECT_EQ(z.GetUncompressed(1), QByteArray("xyz").repeated(10));
    // Saved again, the local headers carry the sizes.
    const QString again = WriteTemp(dir, "again.zip", Save(z));
    EXPECT_TRUE(PythonList(again).contains("streamed.txt 3000"));
    EXPECT_EQ(QVXTest::Run("unzip", {"-tq", again}).ExitCode, 0);
}

TEST(ZipArchive, StreamedEntriesOnOneOrMoreCoresAreStandardDeflate) {
    QByteArray big;
    // A cell takes at least 22 bytes, so the text is over 8.8 MB, enough to give several threads
    // work.
    for (int i = 0; i < 400000; ++i)
        big += "<c r=\"A" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i % 977) +
               "</v></c>";
    for (int threads : {1, 4}) {
        for (bool toFile : {true, false}) {
            TZipArchive z;
            const int i = z.AddFile("xl/worksheets/sheet1.xml", 0);
            auto w = z.OpenEntryWriter(i, threads, toFile, 1);
            // An odd chunk length keeps the writes from lining up with round block sizes, so
            // blocks have to be put together across calls. The last mid() is cut at the end of
            // big.
            for (qsizetype p = 0; p < big.size(); p += 100003) w->write(big.mid(p, 100003));
            w->Finish();
            EXPECT_EQ(z.Files[i]->HasFileData(), toFile);
            EXPECT_EQ(z.GetUncompressed(i), big) << threads;
            QTemporaryDir dir;
            const QString path = WriteTemp(dir, "s.zip", Save(z));
            // The CRC is formatted as eight lowercase hex digits with leading zeros, just as
            // '%08x' prints it in PythonList.
            EXPECT_TRUE(PythonList(path).contains(
                QString("sheet1.xml %1 %2")
                    .arg(big.size())
                    .arg(crc32(0, (const Bytef*)big.constData(), big.size()), 8, 16, QChar('0'))));
        }
    }
}

TEST(ZipArchive, StreamContentRestoresThePosition) {
    QBuffer src;
    src.setData("skip|payload");
    src.open(QIODevice::ReadOnly);
    // Position 5 is just behind "skip|". The entry must take the 7 bytes from there on, and the
    // source must be back at 5 afterwards, not at its start or end.
    src.seek(5);
    TZipArchive z;
    z.WriteUncompressedStreamToFile(z.AddFile("p", 0), &src);
    EXPECT_EQ(src.pos(), 5);
    EXPECT_EQ(z.GetUncompressed(0), "payload");
    EXPECT_EQ(z.GetFileSize(0, true), 7);
}

TEST(ZipArchive, ManyEntriesUseZip64Records) {
    TZipArchive z;
    z.SetUncompressed(z.AddFile("e", 0), "x");
    // The end record counts entries in 16 bits, up to 65535; 66000 goes beyond that and needs the
    // ZIP64 records.
    for (int i = 1; i < 66000; ++i) {
        TLocalFile* f = z.Files.Add();
        f->Assign(*z.Files[0]);
        // The local and the central header each have their own name and name length, and all four
        // must agree: "e65999" has 6 bytes where the copied entry had 1.
        f->FileName = f->CentralFileName = "e" + QByteArray::number(i);
        f->CommonFileHeader.FilenameLength = f->CentralCommonFileHeader.FilenameLength =
            quint16(f->FileName.size());
    }
    QTemporaryDir dir;
    const QString path = WriteTemp(dir, "many.zip", Save(z));
    const auto r =
        QVXTest::Python("import sys, zipfile\nz = "
                        "zipfile.ZipFile(sys.argv[1])\nprint(len(z.infolist()), z.read('e65999'))",
                        {path});
    EXPECT_EQ(r.Out.trimmed(), "66000 b'x'") << r.Err.constData();
    TZipArchive back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Count(), 66000);
}

TEST(ZipArchive, NotAZipOrTrailingBytesLoadEmpty) {
    TZipArchive z;
    Load(z, "this is no zip file at all, but long enough");
    EXPECT_EQ(z.Count(), 0);
    // Seven bytes after the end record mean it is no longer the last 22 bytes. Such input gives an
    // empty archive without an exception, unlike the damaged archives in the next test, which
    // throw.
    Load(z, Package() + "comment");
    EXPECT_EQ(z.Count(), 0);
    Load(z, QByteArray());
    EXPECT_EQ(z.Count(), 0);
}

TEST(ZipArchive, HostileArchivesFailClearly) {
    const QByteArray good = Package();
    // The end record is the last 22 bytes and holds the offset of the central directory at its
    // byte 16, which is 6 bytes before the end.
    const qsizetype cd = qsizetype(U32(good, good.size() - 6));
    auto withName = [](const QByteArray& name) {
        TZipArchive z;
        z.SetUncompressed(z.AddFile("aaaaaaaaaaaa", 0), "x");
        QByteArray b = Save(z);
        // Same length names, patched in the local and the central copy.
        QByteArray n = name.leftJustified(12, '\0', true);
        // Names must keep 12 bytes, or the lengths in the headers and later offsets would be
        // wrong. Of the cases here only the backslash one is shorter, with 11, and becomes
        // "\windows\x.a".
        if (name.size() < 12) n = name + QByteArray(12 - name.size(), 'a');
        // The local name is patched first, at its fixed place 30, so the search that follows can
        // only find the central copy.
        b.replace(30, 12, n);
        b.replace(b.indexOf("aaaaaaaaaaaa"), 12, n);
        return b;
    };
    struct TCase {
        const char* What;
        QByteArray Bytes;
    } cases[] = {
        {"parent folder", withName("../../etc/pw")},
        {"inner parent", withName("a/../../x.tx")},
        {"absolute", withName("/etc/passwdx")},
        {"backslash", withName("\\windows\\x.")},
        {"drive", withName("C:windowsx.x")},
        {"truncated before the central directory", good.left(cd - 10) + good.mid(good.size() - 22)},
        {"central directory past the end",
         [&] {
             QByteArray b = good;
             SetU32(b, b.size() - 6, quint32(b.size()));
             return b;
         }()},
        {"entry count that lies",
         [&] {
             QByteArray b = good;
             // The total entry count sits 12 bytes before the end, low byte first: F0 FF reads as
             // 65520, though the directory holds four entries.
             b[b.size() - 12] = char(0xF0);
             b[b.size() - 11] = char(0xFF);
             return b;
         }()},
        {"compressed size past the end",
         [&] {
             QByteArray b = good;
             const qsizetype c = b.indexOf("PK\x01\x02");
             // The first central header has its compressed size at 20 and the local header has it
             // at 18. Both get the same value, so the error cannot come from the two disagreeing.
             SetU32(b, c + 20, 0x7FFFFFF0);
             SetU32(b, 18, 0x7FFFFFF0);
             return b;
         }()},
    };
    for (const TCase& c : cases) {
        TZipArchive z;
        try {
            Load(z, c.Bytes);
            // Reached only when Load returns normally. An exception of a type other than
            // EZipFileError is not caught here and fails the test too.
            ADD_FAILURE() << c.What << ": loaded " << z.Count() << " entries";
        } catch (const EZipFileError& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.What;
        }
    }
}

TEST(ZipArchive, LyingSizesBombsAndBadChecksumsFailWhenRead) {
    TZipArchive src;
    src.SetUncompressed(src.AddFile("zeros", 0), QByteArray(8 << 20, '\0')); // 8 MB into ~8 KB
    const QByteArray good = Save(src);
    const qsizetype c = good.indexOf("PK\x01\x02");
    // localAt counts from the start of the archive, since the single local header is at 0, and
    // centralAt from the central header. The same field is thus given as a pair: 22 and 24 for the
    // uncompressed size, 14 and 16 for the CRC.
    auto patched = [&](qsizetype localAt, qsizetype centralAt, quint32 v) {
        QByteArray b = good;
        SetU32(b, localAt, v);
        SetU32(b, c + centralAt, v);
        return b;
    };
    {
        TZipArchive z; // the bomb is larger than the archive allows
        Load(z, good);
        // The limit is set after loading and applies when the entry is read: 8 MB of content
        // against 1 MB allowed.
        z.MaxUncompressedSize = 1 << 20;
        EXPECT_THROW(z.GetUncompressed(0), EZipFileError);
    }
    {
        TZipArchive z; // claims 2 GB: fails after the real 8 MB, without taking 2 GB
        Load(z, patched(22, 24, 0x7FFFFFFF));
        // The limit of 4 GB lies above the claimed 2147483647 bytes, so the failure must come from
        // the content ending early and not from the limit. Without the qint64 cast the shift would
        // overflow an int.
        z.MaxUncompressedSize = qint64(4) << 30;
        EXPECT_THROW(z.GetUncompressed(0), EZipFileError);
    }
    {
        TZipArchive z; // claims less than it holds
        Load(z, patched(22, 24, 1000));
        EXPECT_THROW(z.GetUncompressed(0), EZipFileError);
    }
    {
        TZipArchive z;
        // The sizes stay correct, so the entry inflates fully and only the checksum comparison can
        // fail.
        Load(z, patched(14, 16, 0x12345678));
        try {
            z.GetUncompressed(0);
            ADD_FAILURE() << "no CRC error";
        } catch (const EZipFileCRCError& e) {
            EXPECT_EQ(e.Message(), "CRC Error in \"zeros\".");
        }
    }
    {
        TZipArchive z; // damaged deflate data
        QByteArray b = good;
        // The data starts after the 30-byte header and the 5 letters of "zeros". The low three
        // bits of 0xFF announce a last block of type 3, which deflate reserves, so inflating fails
        // at once.
        b[30 + 5] = char(0xFF);
        b[31 + 5] = char(0xFF);
        Load(z, b);
        EXPECT_THROW(z.GetUncompressed(0), EZipFileError);
    }
}
