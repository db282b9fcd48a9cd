// The dialog that builds a connection string for the database targets.
#include <QVExport/targets/QVX2ADO.h>
#include <QVExport/ui/QVXDataSourceDialog.h>
#include <QVExport/ui/QVXDialogService.h>

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Each block queues one scripted answer in place of the modal dialog, so PromptDataSource runs to
// its end without a user. The string it returns is then compared as text, read into a second
// dialog or parsed back into its parts.
TEST(DataSourceDialog, BuildsStringsWithEscapedPasswords) {
    InstallDataSourceDialog();
    // The password holds characters that have a meaning in an ODBC string. Such a value is put in
    // braces with its closing brace doubled, so p;w}d=x becomes {p;w}}d=x}.
    const QString password = QStringLiteral("p;w}d=x");
    {
        TQVXScriptedDialogs dialogs;
        dialogs.Then([&](QDialog& d) {
            auto& ds = dynamic_cast<TQVXDataSourceDialog&>(d);
            ds.Kind()->setCurrentIndex(TQVXDataSourceDialog::dkOdbc);
            ds.Driver()->setCurrentText(QStringLiteral("PostgreSQL Unicode"));
            ds.Database()->setText(QStringLiteral("shop"));
            ds.User()->setText(QStringLiteral("me"));
            ds.Password()->setText(password);
            return int(QDialog::Accepted);
        });
        const QString s = PromptDataSource(nullptr, QString());
        EXPECT_EQ(s, u"odbc:DRIVER={PostgreSQL Unicode};DATABASE=shop;UID=me;PWD={p;w}}d=x};");
        // The string reads back into the same fields.
        TQVXDataSourceDialog again;
        again.SetConnectionString(s);
        EXPECT_EQ(again.Password()->text(), password);
        EXPECT_EQ(again.Driver()->currentText(), u"PostgreSQL Unicode");
        // The fragment "w}" occurs in the plain password and in its escaped form alike, so one
        // search shows that neither reaches the text meant for display.
        EXPECT_EQ(ParseConnectionSpec(s).Shown.contains(u"w}"), false);
    }
    {
        TQVXScriptedDialogs dialogs;
        dialogs.Then([&](QDialog& d) {
            auto& ds = dynamic_cast<TQVXDataSourceDialog&>(d);
            ds.Kind()->setCurrentIndex(TQVXDataSourceDialog::dkPostgreSQL);
            ds.Server()->setText(QStringLiteral("/run/pg"));
            ds.Database()->setText(QStringLiteral("shop"));
            ds.User()->setText(QStringLiteral("me"));
            // The signs @, / and ? would end a part of a URL-like string, and the server given is
            // itself a path. The fields come back unchanged only if building and parsing agree on
            // how to keep such signs apart from delimiters.
            ds.Password()->setText(QStringLiteral("a@b/c?d"));
            return int(QDialog::Accepted);
        });
        const auto spec = ParseConnectionSpec(PromptDataSource(nullptr, QString()));
        EXPECT_EQ(spec.Driver, u"QPSQL");
        EXPECT_EQ(spec.Host, u"/run/pg");
        EXPECT_EQ(spec.DatabaseName, u"shop");
        EXPECT_EQ(spec.Password, u"a@b/c?d");
    }
    {
        // Cancelled: the string given.
        TQVXScriptedDialogs dialogs;
        dialogs.Then([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_EQ(PromptDataSource(nullptr, QStringLiteral("keep.db")), u"keep.db");
    }
    // Clears the hook at the end so that tests run later in the same process do not find the
    // dialog installed here.
    PromptDataSourceHook() = nullptr;
}

} // namespace
