// Every header of the sources has a translation unit of its own in this
// folder (header_<path>.cpp) that includes nothing else, so a header that
// leans on what its includer brings fails the build of the tests.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(HeadersAlone, EverySourcesHeaderHasItsOwnTranslationUnit) {
    const QDir root(QStringLiteral(QVX_SOURCE_DIR));
    const QDir tests(root.filePath(QStringLiteral("tests/widgets")));
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])"),
                                     QRegularExpression::MultilineOption);
    int headers = 0;
    QDirIterator it(root.filePath(QStringLiteral("sources")), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString header = root.relativeFilePath(it.next());
        ++headers;
        QString unit = header.chopped(2);
        unit.replace(u'/', u'_');
        QFile f(tests.filePath(QStringLiteral("header_") + unit + QStringLiteral(".cpp")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly))
            << header.toStdString() << " has no " << f.fileName().toStdString();
        QStringList includes;
        for (auto m = include.globalMatch(QString::fromUtf8(f.readAll())); m.hasNext();)
            includes.append(m.next().captured(1));
        EXPECT_EQ(includes, QStringList{header}) << f.fileName().toStdString();
    }
    EXPECT_GT(headers, 0);
}
