// The direct SQLite path is taken only when Qt's driver shares our library.
#include <QVExport/platform/SqliteLink.h>

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace QVX;

TEST(SqliteLink, DebiansDriverSharesTheSystemLibrary) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "link-test");
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        // Debian's Qt plugin links the shared libsqlite3 this program links.
        EXPECT_TRUE(QtSQLiteDriverSharesOurLibrary());
    }
    QSqlDatabase::removeDatabase("link-test");
}
