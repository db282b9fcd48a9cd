// The dialog paths of saving and loading specifications, what a
// specification keeps of a database target's connection text.
#include <QVExport/core/QVXDialogs.h>
#include <QVExport/core/QVXSpecification.h>
#include <QVExport/writers/QVX2TXT.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <functional>

using namespace QVX;

namespace {

// Installs dialog hooks for one test and takes them back.
struct TDialogScope {
    TQVXDialogHooks Saved = DialogHooks();
    ~TDialogScope() { DialogHooks() = Saved; }
};

} // namespace

TEST(SpecificationDialogs, SaveWithDialogTakesBothNamesFromIt) {
    QTemporaryDir dir;
    TDialogScope scope;
    TQVXSaveSpecDialogData seen;
    const QString chosen = dir.filePath(QStringLiteral("chosen.qvx"));
    DialogHooks().SaveSpecification = [&](TQVXSaveSpecDialogData& d) {
        seen = d;
        d.SpecName = QStringLiteral("Chosen name");
        d.FileName = chosen;
        return true;
    };
    TQVExportToText w;
    w.SaveSpecification(QString(), QString(), true);
    EXPECT_EQ(seen.Caption, QStringLiteral("Export specification"));
    EXPECT_EQ(seen.SpecName, QStringLiteral("Export specification"));
    EXPECT_EQ(seen.FileCaption, QStringLiteral("Export to a File:"));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QStringDecoder decode(QStringDecoder::encodingForData(bytes).value_or(QStringConverter::Utf8));
    EXPECT_TRUE(QString(decode(bytes)).contains(QStringLiteral("Specification=Chosen name")));
}

TEST(SpecificationDialogs, CancelledOrHeadlessDialogsWriteAndReadNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.qvx"));
    TDialogScope scope;
    DialogHooks() = TQVXDialogHooks{}; // no user interface
    TQVExportToText w;
    w.SaveSpecification(QStringLiteral("n"), file, true);
    EXPECT_FALSE(QFile::exists(file));
    w.SaveSpecification(QStringLiteral("n"), file, false);
    ASSERT_TRUE(QFile::exists(file));

    int asked = 0;
    DialogHooks().OpenSaveFile = [&](QObject*, const QString& filter, bool open, QString& name,
                                     const QString&, const QString&) {
        ++asked;
        EXPECT_TRUE(open);
        EXPECT_TRUE(filter.contains(QStringLiteral("*.QVX")));
        name = QString(); // cancelled
        return false;
    };
    w.TableName = QStringLiteral("changed");
    w.LoadSpecification(QString());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.TableName, QStringLiteral("changed"));
    DialogHooks().OpenSaveFile = [&](QObject*, const QString&, bool, QString& name, const QString&,
                                     const QString&) {
        name = file;
        return true;
    };
    w.LoadSpecification(QString());
    EXPECT_TRUE(w.TableName.isEmpty()); // the saved one
}

TEST(SpecificationDialogs, ConnectionTextsLoseTheirPasswords) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"DRIVER={PostgreSQL};SERVER=h;UID=u;PWD=secret;DATABASE=d",
         "DRIVER={PostgreSQL};SERVER=h;UID=u;DATABASE=d"},
        {"DSN=x;Password={a;b}}c};UID=u", "DSN=x;UID=u"},
        {"pwd = s3;DSN=x", "DSN=x"},
        {"DSN=x;PWD=last", "DSN=x;"},
        {"postgresql://user:pa%40ss@host:5432/db", "postgresql://user@host:5432/db"},
        {"postgresql://user@host/db", "postgresql://user@host/db"},
        {"/data/plain.db", "/data/plain.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A value set in code that is none of its enumeration's values fails the
// run before anything is written.
TEST(PublishedValues, AnEnumerationOutOfRangeFailsTheRunAndWritesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.txt"));
    struct Case {
        const char* name;
        std::function<void(TQVExportToText&)> set;
    } cases[] = {
        {"CharacterSet", [](TQVExportToText& w) { w.CharacterSet = TCharacterSet(99); }},
        {"DataFormats.DateOrder",
         [](TQVExportToText& w) { w.DataFormats.DateOrder = TQVXDateOrder(-1); }},
    };
    for (const Case& c : cases) {
        TQVExportToText w;
        w.Options &= ~TQVOptions(soShowMessage);
        w.AnimatedStatus = false;
        w.SetFileName(file);
        c.set(w);
        try {
            w.Execute();
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const EQVXInvalidPropertyException& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.name)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(w.ExportResult(), erFailed);
        EXPECT_FALSE(QFile::exists(file));
    }
}
