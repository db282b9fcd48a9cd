// Datasets of the data-access layer: the in-memory table and the QtSql query.
#include <QVExport/platform/DB.h>
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/platform/SqlDataSet.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace QVX;

namespace {

// ---------------------------------------------------------------------------
// Declared column types

struct DeclCase {
    // Passed through QString::fromLatin1, and also printed with a failed expectation so that the
    // failing row can be found in the loop.
    const char* decl;
    TFieldType type;
    // For text types the declared length, 0 when none is given. For the BCD types it is the number
    // of decimals, so NUMERIC(10,2) expects 2 here.
    int size;
    // The total number of digits for the BCD types, and 15 for every other row. NUMERIC(10,2)
    // expects 10 here.
    int precision;
};

// Looks up declared type texts in both cases, with arguments, blanks and modifiers, and checks the
// field type together with both output values. Names outside the known set fall back to a type by
// the words they contain: MYCLOB becomes a memo, FLOATING a float.
TEST(FieldTypeFromDeclared, MapsDeclaredTypes) {
    // The arguments can change the type, not only the size. NUMERIC alone is a float,
    // NUMERIC(10,2) is ftBCD with size 2 and precision 10, and NUMERIC(30,6) has too many digits
    // for that and becomes ftFMTBcd. Length arguments that are not numbers, as in NVARCHAR(MAX),
    // count as no length.
    const DeclCase cases[] = {
        {"INTEGER", ftInteger, 0, 15},
        {"int", ftInteger, 0, 15},
        {"INT(11) UNSIGNED", ftInteger, 0, 15},
        {"BIGINT", ftLargeint, 0, 15},
        {"INT8", ftLargeint, 0, 15},
        {"UNSIGNED BIG INT", ftLargeint, 0, 15},
        {"SMALLINT", ftSmallint, 0, 15},
        {"TINYINT", ftSmallint, 0, 15},
        {"BOOLEAN", ftBoolean, 0, 15},
        {"bool", ftBoolean, 0, 15},
        {"REAL", ftFloat, 0, 15},
        {"DOUBLE PRECISION", ftFloat, 0, 15},
        {"FLOAT", ftFloat, 0, 15},
        {"NUMERIC(10,2)", ftBCD, 2, 10},
        {"decimal( 12 , 4 )", ftBCD, 4, 12},
        {"NUMERIC(8)", ftBCD, 0, 8},
        {"NUMERIC(30,6)", ftFMTBcd, 6, 30},
        {"NUMERIC", ftFloat, 0, 15},
        {"CURRENCY", ftCurrency, 0, 15},
        {"MONEY", ftCurrency, 0, 15},
        {"DATE", ftDate, 0, 15},
        {"TIME", ftTime, 0, 15},
        {"DATETIME", ftDateTime, 0, 15},
        {"TIMESTAMP", ftDateTime, 0, 15},
        {"TIMESTAMP(6) WITH TIME ZONE", ftDateTime, 0, 15},
        {"CHAR(5)", ftFixedChar, 5, 15},
        {"NCHAR(3)", ftFixedWideChar, 3, 15},
        {"VARCHAR(20)", ftString, 20, 15},
        {"VARCHAR", ftString, 0, 15},
        {"VARYING CHARACTER(255)", ftString, 255, 15},
        {"NVARCHAR(40)", ftWideString, 40, 15},
        {"NVARCHAR(MAX)", ftWideString, 0, 15},
        // Texts are strings (of unknown width without a length); memos are
        // the large-object types.
        {"TEXT", ftString, 0, 15},
        {"text", ftString, 0, 15},
        {"TEXT(30)", ftString, 30, 15},
        {"NTEXT", ftWideString, 0, 15},
        {"NTEXT(12)", ftWideString, 12, 15},
        {"TINYTEXT", ftString, 255, 15},
        {"CLOB", ftMemo, 0, 15},
        {"MEMO", ftMemo, 0, 15},
        {"LONGTEXT", ftMemo, 0, 15},
        {"MEDIUMTEXT", ftMemo, 0, 15},
        {"LONG VARCHAR", ftMemo, 0, 15},
        {"NCLOB", ftWideMemo, 0, 15},
        {"BLOB", ftBlob, 0, 15},
        {"BYTEA", ftBlob, 0, 15},
        {"VARBINARY(16)", ftBlob, 0, 15},
        {"IMAGE", ftGraphic, 0, 15},
        {"PICTURE", ftGraphic, 0, 15},
        {"", ftString, 0, 15},
        // SQLite affinity for other names.
        {"MYINTEGER", ftLargeint, 0, 15},
        {"LONGCHARS(12)", ftString, 12, 15},
        {"SUPERTEXT", ftString, 0, 15},
        {"MYCLOB", ftMemo, 0, 15},
        {"XBLOB", ftBlob, 0, 15},
        {"FLOATING", ftFloat, 0, 15},
        {"JSON", ftString, 0, 15},
    };
    for (const DeclCase& c : cases) {
        // No row expects -1, so an output that the function leaves unwritten shows up as a
        // failure. Both are set anew for each row, so nothing carries over from the row before.
        int size = -1, precision = -1;
        EXPECT_EQ(FieldTypeFromDeclared(QString::fromLatin1(c.decl), &size, &precision), c.type)
            << c.decl;
        EXPECT_EQ(size, c.size) << c.decl;
        EXPECT_EQ(precision, c.precision) << c.decl;
    }
    // Both outputs are optional: a caller that needs only the type passes null pointers.
    EXPECT_EQ(FieldTypeFromDeclared(QStringLiteral("VARCHAR(9)"), nullptr, nullptr), ftString);
}

// ---------------------------------------------------------------------------
// Value conversion

TEST(ConvertFieldValue, ParsesIsoTextsAndKeepsWhatDoesNotParse) {
    EXPECT_EQ(ConvertFieldValue(ftDate, QStringLiteral("2024-03-05")), QVariant(QDate(2024, 3, 5)));
    // A time of midnight carries nothing that a date would lose, so the text still becomes a date.
    // The same text with 10:00:00 stays a text, as checked further down.
    EXPECT_EQ(ConvertFieldValue(ftDate, QStringLiteral("2024-03-05 00:00:00")),
              QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(ConvertFieldValue(ftTime, QStringLiteral("10:20:30")), QVariant(QTime(10, 20, 30)));
    // The digits after the point are a decimal fraction of a second: .25 is 250 milliseconds, not
    // 25.
    EXPECT_EQ(ConvertFieldValue(ftTime, QStringLiteral("10:20:30.25")),
              QVariant(QTime(10, 20, 30, 250)));
    EXPECT_EQ(ConvertFieldValue(ftTime, QStringLiteral("10:20")), QVariant(QTime(10, 20)));
    EXPECT_EQ(ConvertFieldValue(ftDateTime, QStringLiteral("2024-03-05 10:20:30")),
              QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))));
    // Both the blank and the T are accepted between date and time.
    EXPECT_EQ(ConvertFieldValue(ftDateTime, QStringLiteral("2024-03-05T10:20:30.123")),
              QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 123))));
    // A date without a time is completed with midnight when the field holds both.
    EXPECT_EQ(ConvertFieldValue(ftDateTime, QStringLiteral("2024-03-05")),
              QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));

    // Texts that are no valid dates or that would lose their time stay texts.
    for (const char* s : {"2024-02-30", "yesterday", "2024-3-5", "25:00:00", "10:20:30x"}) {
        // Each text is tried against all three types and must come back unchanged. Between them
        // they cover a day that does not exist, a plain word, missing leading zeros, an hour out
        // of range and trailing characters.
        const QVariant text(QString::fromLatin1(s));
        EXPECT_EQ(ConvertFieldValue(ftDate, text), text) << s;
        EXPECT_EQ(ConvertFieldValue(ftTime, text), text) << s;
        EXPECT_EQ(ConvertFieldValue(ftDateTime, text), text) << s;
    }
    const QVariant withTime(QStringLiteral("2024-03-05 10:00:00"));
    EXPECT_EQ(ConvertFieldValue(ftDate, withTime), withTime);

    EXPECT_EQ(ConvertFieldValue(ftInteger, QStringLiteral("42")), QVariant(42));
    // 1 << 40 does not fit into 32 bits. The value is kept as it is instead of being cut down to
    // an int.
    EXPECT_EQ(ConvertFieldValue(ftInteger, QVariant(qint64(1) << 40)), QVariant(qint64(1) << 40));
    // Rounding to 2 or 3 would lose the fraction, so the double stays a double even in an integer
    // field.
    EXPECT_EQ(ConvertFieldValue(ftInteger, QVariant(2.5)), QVariant(2.5));
    EXPECT_EQ(ConvertFieldValue(ftLargeint, QVariant(7)), QVariant(qint64(7)));
    EXPECT_EQ(ConvertFieldValue(ftFloat, QStringLiteral("1.25")), QVariant(1.25));
    EXPECT_EQ(ConvertFieldValue(ftFloat, QStringLiteral("abc")), QVariant(QStringLiteral("abc")));
    // SQLite has no boolean storage of its own, so numbers have to become booleans here; the words
    // true and false are accepted as texts.
    EXPECT_EQ(ConvertFieldValue(ftBoolean, QVariant(qint64(1))), QVariant(true));
    EXPECT_EQ(ConvertFieldValue(ftBoolean, QStringLiteral("false")), QVariant(false));
    EXPECT_EQ(ConvertFieldValue(ftString, QVariant(12)), QVariant(QStringLiteral("12")));
    EXPECT_EQ(ConvertFieldValue(ftBlob, QStringLiteral("ab")), QVariant(QByteArray("ab")));
    // An invalid QVariant and the explicit Null both count as Null after conversion, whatever the
    // field type; neither turns into 0 or an empty date.
    EXPECT_TRUE(VarIsNull(ConvertFieldValue(ftInteger, QVariant())));
    EXPECT_TRUE(VarIsNull(ConvertFieldValue(ftDate, VarNull())));
}

// ---------------------------------------------------------------------------
// Fields

TEST(TField, DefaultsByType) {
    // One row per field type: the declared size goes in; the default width, alignment and blob
    // flag are expected back. Strings take their size as width, limited to 255 (a size of 1000
    // gives 255), and 20 if the size is unknown. Numbers align right, everything else left.
    // ftBytes is not a blob although ftTypedBinary is.
    struct Case {
        TFieldType type;
        int size;
        int width;
        TAlignment align;
        bool blob;
    } cases[] = {
        {ftString, 30, 30, taLeftJustify, false},   {ftString, 1000, 255, taLeftJustify, false},
        {ftString, 0, 20, taLeftJustify, false},    {ftFixedChar, 5, 5, taLeftJustify, false},
        {ftInteger, 0, 11, taRightJustify, false},  {ftSmallint, 0, 6, taRightJustify, false},
        {ftLargeint, 0, 20, taRightJustify, false}, {ftFloat, 0, 20, taRightJustify, false},
        {ftCurrency, 0, 20, taRightJustify, false}, {ftBCD, 2, 20, taRightJustify, false},
        {ftDate, 0, 10, taLeftJustify, false},      {ftTime, 0, 10, taLeftJustify, false},
        {ftDateTime, 0, 20, taLeftJustify, false},  {ftBoolean, 0, 5, taLeftJustify, false},
        {ftBlob, 0, 10, taLeftJustify, true},       {ftMemo, 0, 10, taLeftJustify, true},
        {ftGraphic, 0, 10, taLeftJustify, true},    {ftTypedBinary, 0, 10, taLeftJustify, true},
        {ftOraClob, 0, 10, taLeftJustify, true},    {ftWideMemo, 0, 10, taLeftJustify, true},
        {ftBytes, 0, 10, taLeftJustify, false},
    };
    for (const Case& c : cases) {
        // The field has no dataset here. The defaults depend on type and size alone, so none is
        // needed.
        TField f(nullptr, QStringLiteral("F"), c.type, c.size);
        EXPECT_EQ(f.DisplayWidth(), c.width) << c.type;
        EXPECT_EQ(f.Alignment(), c.align) << c.type;
        EXPECT_EQ(f.IsBlob(), c.blob) << c.type;
    }
    TField f(nullptr, QStringLiteral("F"), ftInteger);
    // A width of 0 set by the caller is a real value, not a request for the default, which would
    // be 11 for an integer. The alignment set by the caller likewise replaces the right alignment
    // of numbers.
    f.SetDisplayWidth(0);
    f.SetAlignment(taLeftJustify);
    EXPECT_EQ(f.DisplayWidth(), 0);
    EXPECT_EQ(f.Alignment(), taLeftJustify);
}

// Gives every test an open, empty in-memory table. The tests address the columns by index as well
// as by name, so the order in SetUp matters: 0 is ID, 1 Name, 2 Amount, 3 Born.
class MemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The format settings are shared by the whole process and some tests change the
        // separators. Without this reset, the expected texts would depend on which test ran
        // before.
        FormatSettings() = TFormatSettings();
        // The columns must be defined before Open; an open dataset refuses further definitions
        // with an exception.
        ds.AddFieldDef(QStringLiteral("ID"), ftInteger);
        ds.AddFieldDef(QStringLiteral("Name"), ftString, 20);
        ds.AddFieldDef(QStringLiteral("Amount"), ftCurrency);
        ds.AddFieldDef(QStringLiteral("Born"), ftDate);
        ds.Open();
    }
    // Appends records numbered from 1, so ID and record number agree in a fresh table. Record 3 is
    // N3 with amount 4.5, born 2000-01-03. As i is also the day of January, n must not exceed 31.
    // Tests that need a certain position call First afterwards.
    void Fill(int n) {
        for (int i = 1; i <= n; ++i)
            ds.AppendRecord({i, QStringLiteral("N%1").arg(i), i * 1.5, QDate(2000, 1, i)});
    }
    // Reads the ID of the current record, which makes it the short way to ask where the cursor
    // stands.
    int Id() { return ds.FieldByName(QStringLiteral("ID"))->AsInteger(); }
    TMemDataSet ds;
};

// With no records the cursor is at both ends at once and the record number is 0. Fields can still
// be read and give Null or an empty text, but an action that needs a record throws.
TEST_F(MemFixture, EmptyDatasetIsAtEofAtOnce) {
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.IsEmpty());
    // There is no record to mark, so the bookmark is empty instead of the call throwing.
    EXPECT_TRUE(ds.GetBookmark().isEmpty());
    EXPECT_TRUE(ds.Fields(0)->IsNull());
    EXPECT_EQ(ds.Fields(1)->AsString(), QString());
    EXPECT_THROW(ds.Delete(), EDatabaseError);
}

// Moving past the last record only sets Eof; the record itself stays current. Code that reads
// fields after a loop therefore sees the last record, not Null values.
TEST_F(MemFixture, NavigatesAndStaysOnLastRecordAtEof) {
    Fill(3);
    ds.First();
    QList<int> seen;
    while (!ds.Eof()) {
        seen << Id();
        // Record numbers start at 1, so after the current ID was added they equal the length of
        // the list.
        EXPECT_EQ(ds.RecNo(), seen.size());
        ds.Next();
    }
    EXPECT_EQ(seen, QList<int>({1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(Id(), 3);
    // A further Next at Eof changes nothing: no exception, and the cursor does not move.
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.First();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(Id(), 1);
}

// A bookmark names a record, not a position. Record 4 is marked at position 4; after ID 2 is
// deleted, the same bookmark leads to ID 4 at position 3.
TEST_F(MemFixture, BookmarksSurviveDeletesOfOtherRows) {
    Fill(5);
    ds.First();
    ds.Next();
    ds.Next();
    ds.Next(); // ID 4
    const TBookmark four = ds.GetBookmark();
    ds.First();
    const TBookmark one = ds.GetBookmark();
    ds.Next(); // ID 2
    ds.Delete();
    EXPECT_EQ(Id(), 3); // the next row takes its place
    EXPECT_EQ(ds.RecNo(), 2);
    ds.GotoBookmark(four);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.GotoBookmark(one);
    EXPECT_EQ(Id(), 1);
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(one));
    // Written out with try and catch because the message is checked too, which EXPECT_THROW cannot
    // do. FAIL covers the case that nothing is thrown.
    try {
        ds.GotoBookmark(one);
        FAIL() << "stale bookmark accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Record not found"));
    }
    // Two records were deleted since this bookmark was taken, and it still holds because its own
    // record exists.
    EXPECT_TRUE(ds.BookmarkValid(four));
}

// A bookmark is bound to the dataset that issued it. The other table also has a record with ID 1,
// but its bookmark must not lead to the one here.
TEST_F(MemFixture, ForeignBookmarksAreRejected) {
    Fill(2);
    TMemDataSet other;
    other.AddFieldDef(QStringLiteral("ID"), ftInteger);
    other.Open();
    other.AppendRecord({1});
    // AppendRecord leaves the new record current, so the bookmark can be taken without moving
    // first.
    const TBookmark foreign = other.GetBookmark();
    EXPECT_FALSE(ds.BookmarkValid(foreign));
    EXPECT_THROW(ds.GotoBookmark(foreign), EDatabaseError);
    // Bytes that never were a bookmark raise the same database error as a foreign one, and an
    // empty bookmark is simply not valid.
    EXPECT_THROW(ds.GotoBookmark(TBookmark("garbage")), EDatabaseError);
    EXPECT_FALSE(ds.BookmarkValid(TBookmark()));
}

// Delete brings the following record into the current place, so a loop that empties the table must
// not call Next: it would skip every second record.
TEST_F(MemFixture, DeletingEveryRecordFromTheFirst) {
    Fill(4);
    ds.First();
    while (!ds.Eof()) ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_EQ(ds.RecNo(), 0);
    // Deleting the last record sets Eof, so a delete-or-next loop ends.
    Fill(3);
    ds.First();
    // Two steps from the first of three records reach ID 3, the last one. Deleting it leaves no
    // successor, so the cursor falls back to ID 2 and Eof is set.
    ds.Next();
    ds.Next();
    ds.Delete();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Id(), 2);
}

// Walks through the states of a record: a new one is pending until Post stores it or Cancel drops
// it, and values can be set only between Append or Edit and Post or Cancel.
TEST_F(MemFixture, AppendPostCancelAndEdit) {
    ds.Append();
    // Names are looked up without regard to case, so id finds ID.
    ds.FieldByName(QStringLiteral("id"))->SetValue(QStringLiteral("12")); // converted
    ds.FieldByName(QStringLiteral("Born"))->SetValue(QStringLiteral("1999-12-31"));
    // The pending record does not count until it is posted.
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.Fields(0)->Value(), QVariant(12));
    EXPECT_EQ(ds.Fields(3)->Value(), QVariant(QDate(1999, 12, 31)));
    EXPECT_TRUE(ds.Fields(1)->IsNull());

    ds.Append();
    ds.Fields(0)->SetValue(99);
    // Cancel drops the record with ID 99 and returns to the one that was current before Append.
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(Id(), 12);

    EXPECT_THROW(ds.Fields(0)->SetValue(5), EDatabaseError); // not in edit mode
    ds.Edit();
    ds.Fields(1)->SetValue(QStringLiteral("x"));
    ds.Post();
    EXPECT_EQ(ds.Fields(1)->AsString(), QStringLiteral("x"));
    // Five values do not fit into four fields. The call throws without leaving a partly filled
    // record behind, as the unchanged count shows.
    EXPECT_THROW(ds.AppendRecord({1, 2, 3, 4, 5}), EDatabaseError);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_THROW(ds.AddFieldDef(QStringLiteral("Late"), ftString), EDatabaseError);
}

TEST_F(MemFixture, FieldLookupAndErrors) {
    // Both ways of access return the same field object, so a setting made through one is seen
    // through the other.
    EXPECT_EQ(ds.FindField(QStringLiteral("amount")), ds.Fields(2));
    // FindField reports an unknown name with a null pointer, which the caller has to check;
    // FieldByName throws instead and names the field.
    EXPECT_EQ(ds.FindField(QStringLiteral("missing")), nullptr);
    // FieldNo counts from 1 while the index of Fields counts from 0.
    EXPECT_EQ(ds.Fields(2)->FieldNo(), 3);
    try {
        ds.FieldByName(QStringLiteral("Missing"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'Missing' not found"));
    }
    ds.Close();
    // After Close, both moving and appending throw instead of quietly doing nothing.
    EXPECT_THROW(ds.First(), EDatabaseError);
    EXPECT_THROW(ds.Append(), EDatabaseError);
}

// Separates the plain text of a value from its display text. AsString ignores the currency format,
// while DisplayText follows the shared format settings unless the field has a display format of
// its own.
TEST_F(MemFixture, TextsOfValues) {
    ds.AppendRecord({7, QStringLiteral("Ann"), 1234.5, QDate(2024, 3, 5)});
    TField* amount = ds.Fields(2);
    TField* born = ds.Fields(3);
    EXPECT_EQ(ds.Fields(0)->AsString(), QStringLiteral("7"));
    EXPECT_EQ(amount->AsString(), FloatToStr(1234.5));
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("$1,234.50"));
    // The settings are read each time a text is made: the same open field shows $1,234.50 before
    // this change and 1.234,50 EUR after it.
    FormatSettings().CurrencyString = QStringLiteral("EUR");
    // Format 3 puts the currency sign behind the number with a blank between them.
    FormatSettings().CurrencyFormat = 3;
    FormatSettings().ThousandSeparator = u'.';
    FormatSettings().DecimalSeparator = u',';
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1.234,50 EUR"));
    FormatSettings() = TFormatSettings();
    // The display format of the field takes the place of the whole currency format, sign included.
    amount->SetDisplayFormat(QStringLiteral("0.0"));
    EXPECT_EQ(amount->DisplayText(), FormatFloat(QStringLiteral("0.0"), 1234.5));
    EXPECT_EQ(born->AsString(), DateToStr(QDate(2024, 3, 5)));
    born->SetDisplayFormat(QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(born->DisplayText(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(born->AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(born->AsFloat(), DateToDouble(QDate(2024, 3, 5)));
    // Ann is not a number, so the conversion throws. Only Null reads as 0, as the loop below
    // checks.
    EXPECT_THROW(ds.Fields(1)->AsFloat(), EConvertError);
    EXPECT_THROW(ds.Fields(1)->AsLargeInt(), EConvertError);

    // Append and Post without setting a value store a record in which every field is Null.
    ds.Append();
    ds.Post(); // all Null
    for (int i = 0; i < ds.FieldCount(); ++i) {
        EXPECT_TRUE(ds.Fields(i)->IsNull());
        EXPECT_EQ(ds.Fields(i)->AsString(), QString());
        EXPECT_EQ(ds.Fields(i)->DisplayText(), QString());
        EXPECT_EQ(ds.Fields(i)->AsFloat(), 0);
    }
}

TEST(TFieldTexts, NegativeCurrencyBooleanAndBytes) {
    FormatSettings() = TFormatSettings();
    TMemDataSet ds;
    ds.AddFieldDef(QStringLiteral("C"), ftCurrency);
    ds.AddFieldDef(QStringLiteral("B"), ftBoolean);
    ds.AddFieldDef(QStringLiteral("Bin"), ftBlob);
    ds.Open();
    // The amount is rounded to two decimals for display and the minus goes before the currency
    // sign. The byte e9 lies outside ASCII and shows that a blob is turned into text as Latin-1.
    ds.AppendRecord({-1234567.891, true, QByteArray("a\xe9")});
    EXPECT_EQ(ds.Fields(0)->DisplayText(), QStringLiteral("-$1,234,567.89"));
    EXPECT_EQ(ds.Fields(1)->AsString(), QStringLiteral("True"));
    EXPECT_EQ(ds.Fields(2)->AsString(), QString::fromLatin1("a\xe9"));
    EXPECT_EQ(ds.Fields(2)->AsBytes(), QByteArray("a\xe9"));
    // Fewer values than fields are allowed, so the blob is left out here. The amount -0.001 rounds
    // to zero, and the minus sign must vanish with it.
    ds.AppendRecord({-0.001, QStringLiteral("no")});
    EXPECT_EQ(ds.Fields(0)->DisplayText(), QStringLiteral("$0.00"));
    EXPECT_EQ(ds.Fields(1)->AsString(), QStringLiteral("False"));
    EXPECT_FALSE(ds.Fields(1)->AsBoolean());
}

// ---------------------------------------------------------------------------
// SQL dataset

class SqlFixture : public ::testing::Test {
protected:
    // Builds a new in-memory database with a table of thirteen declared types and three rows: one
    // filled, one Null except for i, and one with values that are harder to parse.
    void SetUp() override {
        FormatSettings() = TFormatSettings();
        // Qt keeps connections in a process-wide list by name. A fresh UUID keeps a test from
        // replacing the connection of another.
        name = QUuid::createUuid().toString();
        {
            // The handle lives in its own block. Qt expects no handle of a connection to be left
            // when removeDatabase is called, so none is kept in the fixture, only the name.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // Such a database belongs to its one connection and disappears with it. Everything in
            // a test must therefore go through this connection name to see the same tables.
            db.setDatabaseName(QStringLiteral(":memory:"));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        // The column order is relied on elsewhere: the test of the field types compares the fields
        // with its own list by position.
        Exec("CREATE TABLE t (i INTEGER, r REAL, n NUMERIC(10,2), v VARCHAR(20), c CHAR(5), "
             "d DATE, tm TIME, dt DATETIME, cur CURRENCY, m MEMO, tx TEXT, b BLOB, bo BOOLEAN)");
        Exec("INSERT INTO t VALUES (1, 1.5, 12.25, 'one', 'abc', '2024-03-05', '10:20:30', "
             "'2024-03-05 10:20:30', 1234.5, 'memo 1', 'text 1', x'00ff', 1)");
        Exec("INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
             "NULL, NULL, NULL)");
        // The date is a word, the time has no seconds, and the timestamp uses a T and a fraction
        // of one digit. The memo holds only digits, which SQLite may store as a number.
        Exec("INSERT INTO t VALUES (3, -2, 0, 'three', 'x', 'soon', '07:08', "
             "'2024-12-31T23:59:58.5', -7, '123', 'text 3', NULL, 0)");
    }
    // Datasets and queries are local to the test bodies, so they are already destroyed when the
    // connection is removed here.
    void TearDown() override { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase Db() { return QSqlDatabase::database(name); }
    // Returns nothing because ASSERT_TRUE can be used only in functions returning void. On failure
    // it leaves this function, not the calling test.
    void Exec(const char* sql) {
        QSqlQuery q(Db());
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << q.lastError().text().toStdString();
    }
    // Asks the database directly, past the dataset, so a test can see what was really stored. A
    // failing statement or an empty result gives an invalid QVariant.
    QVariant Scalar(const QString& sql) {
        QSqlQuery q(Db());
        if (!q.exec(sql) || !q.next()) return {};
        return q.value(0);
    }
    // The connection name, from which Db makes a new handle whenever one is needed.
    QString name;
};

TEST_F(SqlFixture, FieldTypesFromDeclaredColumnTypes) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    struct Expect {
        const char* name;
        TFieldType type;
        int size;
        int precision;
    } expect[] = {
        {"i", ftInteger, 0, 15},  {"r", ftFloat, 0, 15},     {"n", ftBCD, 2, 10},
        {"v", ftString, 20, 15},  {"c", ftFixedChar, 5, 15}, {"d", ftDate, 0, 15},
        {"tm", ftTime, 0, 15},    {"dt", ftDateTime, 0, 15}, {"cur", ftCurrency, 0, 15},
        {"m", ftMemo, 0, 15},     {"tx", ftString, 0, 15},   {"b", ftBlob, 0, 15},
        {"bo", ftBoolean, 0, 15},
    };
    // Stops the test if the counts differ, since the loop below uses the field index for the
    // expected rows too.
    ASSERT_EQ(ds.FieldCount(), int(std::size(expect))); // the rowid stays hidden
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField* f = ds.Fields(i);
        EXPECT_EQ(f->FieldName(), QString::fromLatin1(expect[i].name));
        EXPECT_EQ(f->DataType(), expect[i].type) << expect[i].name;
        EXPECT_EQ(f->Size(), expect[i].size) << expect[i].name;
        EXPECT_EQ(f->Precision(), expect[i].precision) << expect[i].name;
        EXPECT_EQ(f->FieldNo(), i + 1);
    }
}

TEST_F(SqlFixture, ValuesAreParsedByFieldType) {
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT * FROM t ORDER BY i"));
    ds.Open();
    // Reads from whatever record is current at the time of the call, so the same lambda serves all
    // rows as the dataset moves on.
    auto v = [&](const char* f) { return ds.FieldByName(QString::fromLatin1(f))->Value(); };
    EXPECT_EQ(v("i"), QVariant(1));
    EXPECT_EQ(v("r"), QVariant(1.5));
    EXPECT_EQ(v("n"), QVariant(12.25));
    EXPECT_EQ(v("v"), QVariant(QStringLiteral("one")));
    EXPECT_EQ(v("d"), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(v("tm"), QVariant(QTime(10, 20, 30)));
    EXPECT_EQ(v("dt"), QVariant(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))));
    EXPECT_EQ(v("cur"), QVariant(1234.5));
    EXPECT_EQ(v("m"), QVariant(QStringLiteral("memo 1")));
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(v("b"), QVariant(QByteArray("\x00\xff", 2)));
    EXPECT_EQ(v("bo"), QVariant(true));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("cur"))->DisplayText(), QStringLiteral("$1,234.50"));
    TField* d = ds.FieldByName(QStringLiteral("d"));
    d->SetDisplayFormat(QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(d->DisplayText(), QStringLiteral("05.03.2024"));

    ds.Next(); // every column Null except i
    // Starts at 1 because column 0, i, holds 2 in this row.
    for (int i = 1; i < ds.FieldCount(); ++i) {
        EXPECT_TRUE(ds.Fields(i)->IsNull()) << i;
        EXPECT_TRUE(VarIsNull(ds.Fields(i)->Value())) << i;
        EXPECT_EQ(ds.Fields(i)->DisplayText(), QString()) << i;
    }

    ds.Next();
    EXPECT_EQ(v("d"), QVariant(QStringLiteral("soon"))); // kept as text
    // The field still has its date format from the first row. A value that stayed a text is shown
    // as it is instead of being formatted.
    EXPECT_EQ(d->DisplayText(), QStringLiteral("soon"));
    EXPECT_EQ(v("tm"), QVariant(QTime(7, 8)));
    EXPECT_EQ(v("dt"), QVariant(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58, 500))));
    EXPECT_EQ(v("r"), QVariant(-2.0));
    EXPECT_EQ(v("m"), QVariant(QStringLiteral("123"))); // MEMO has numeric affinity in SQLite
    EXPECT_EQ(v("bo"), QVariant(false));
}

TEST_F(SqlFixture, NavigationRecordCountAndEof) {
    TSQLDataSet ds(name);
    // The trailing semicolon and blanks must not get in the way of opening or counting the query.
    ds.SetSQL(QStringLiteral("SELECT i FROM t ORDER BY i;  "));
    EXPECT_FALSE(ds.Active());
    // A dataset that is not open counts 0 records instead of throwing.
    EXPECT_EQ(ds.RecordCount(), 0);
    ds.Open();
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(ds.RecordCount(), 3);
    QList<int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        seen << ds.Fields(0)->AsInteger();
        EXPECT_EQ(ds.RecNo(), seen.size());
    }
    EXPECT_EQ(seen, QList<int>({1, 2, 3}));
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 3); // the last record stays current
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    ds.First(); // runs the query again
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 1);
    // The count is cached for the open dataset and counted again after Open.
    Exec("INSERT INTO t (i) VALUES (4)");
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Close();
    EXPECT_FALSE(ds.Active());
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 4);
}

// Values are taken from the query when first asked for: they still belong to
// their record after the query moved on, and texts handed out stay intact.
TEST_F(SqlFixture, ValuesReadLateStayWithTheirRecord) {
    // Reads some columns at once, some only after moving on and some not at all, to check that
    // late reads never show data of another record.
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT i, v, d FROM t ORDER BY i"));
    ds.Open();
    TField* v = ds.FieldByName(QStringLiteral("v"));
    const QString first = v->AsString();
    QVariant holder;
    // Copied into a QVariant of its own before the dataset moves, so the comparison further down
    // checks that the text from the first record was not overwritten.
    const QVariant firstRef = v->ValueRef(holder);
    ds.Next();
    ds.Next();
    EXPECT_EQ(v->AsString(), QStringLiteral("three"));
    EXPECT_EQ(first, QStringLiteral("one"));
    EXPECT_EQ(firstRef, QVariant(QStringLiteral("one")));
    ds.Next(); // past the last record, whose columns were not all read
    EXPECT_TRUE(ds.Eof());
    // Only v was read while record 3 was being visited. Its i and d are first asked for here,
    // after the step past the end.
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("d"))->Value(), QVariant(QStringLiteral("soon")));
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("d"))->Value(), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(v->AsString(), QStringLiteral("one"));
    // Another query while columns of this one were not read yet.
    ds.SetSQL(QStringLiteral("SELECT v FROM t WHERE i = 3"));
    ds.Open();
    EXPECT_EQ(ds.Fields(0)->AsString(), QStringLiteral("three"));
    ds.Close();
    // The field objects outlive Close and then read as Null.
    EXPECT_TRUE(ds.Fields(0)->IsNull());
}

TEST_F(SqlFixture, RecordCountOfStatementsThatCannotBeSubqueries) {
    TSQLDataSet ds(name);
    // This statement returns one row for each column of t, hence 13 records. The count has to work
    // for it although it is not a SELECT.
    ds.SetSQL(QStringLiteral("PRAGMA table_info(t)"));
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 13);
}

TEST_F(SqlFixture, EmptyResultIsAtEofAtOnce) {
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT * FROM t WHERE i > 100"));
    ds.Open();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_TRUE(ds.IsEmpty());
    // The fields come from the columns of the query, so they exist even if it returns no row.
    EXPECT_EQ(ds.FieldCount(), 13);
    EXPECT_TRUE(ds.Fields(0)->IsNull());
    EXPECT_TRUE(ds.GetBookmark().isEmpty());
    ds.Next();
    EXPECT_TRUE(ds.Eof());
}

TEST_F(SqlFixture, BookmarksForwardBackwardStaleAndForeign) {
    // Adds 4 to 9, giving nine rows in which i equals the record number. The expected values below
    // rest on that.
    for (int i = 4; i <= 9; ++i)
        Exec(QStringLiteral("INSERT INTO t (i) VALUES (%1)").arg(i).toUtf8().constData());
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT i FROM t ORDER BY i"));
    ds.Open();
    // Four steps from the first record reach record 5.
    for (int k = 0; k < 4; ++k) ds.Next();
    const TBookmark five = ds.GetBookmark();
    ds.Next();
    ds.Next();
    const TBookmark seven = ds.GetBookmark();
    ds.GotoBookmark(five); // backwards: runs the query again
    EXPECT_EQ(ds.RecNo(), 5);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 5);
    ds.GotoBookmark(seven); // forwards from the current record
    EXPECT_EQ(ds.RecNo(), 7);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 7);
    while (!ds.Eof()) ds.Next();
    ds.GotoBookmark(five); // from Eof
    // Going to a bookmark clears Eof, so reading can go on from there.
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 5);

    // Connection and query text are the same, yet the bookmark is refused: it belongs to the
    // dataset object that issued it, not to the query.
    TSQLDataSet same(name);
    same.SetSQL(ds.SQLText());
    same.Open();
    EXPECT_FALSE(same.BookmarkValid(five));
    EXPECT_THROW(same.GotoBookmark(five), EDatabaseError);
    TMemDataSet mem;
    mem.AddFieldDef(QStringLiteral("i"), ftInteger);
    mem.Open();
    mem.AppendRecord({1});
    // The two kinds of dataset refuse each other's bookmarks, in both directions.
    EXPECT_THROW(ds.GotoBookmark(mem.GetBookmark()), EDatabaseError);
    EXPECT_THROW(mem.GotoBookmark(five), EDatabaseError);

    // Another query makes the bookmarks of the old one foreign.
    ds.SetSQL(QStringLiteral("SELECT i FROM t ORDER BY i DESC"));
    ds.Open();
    EXPECT_FALSE(ds.BookmarkValid(five));
    EXPECT_THROW(ds.GotoBookmark(five), EDatabaseError);

    // A record number beyond the records is stale.
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    while (!ds.Eof()) ds.Next();
    // The last record stays current at Eof, so this bookmark is not empty. It stands for record 9.
    const TBookmark last = ds.GetBookmark();
    EXPECT_TRUE(ds.BookmarkValid(last));
    // Removes record 9. Only eight are left, and the bookmark points past the end.
    ds.Delete();
    EXPECT_FALSE(ds.BookmarkValid(last));
    try {
        ds.GotoBookmark(last);
        FAIL() << "stale bookmark accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Record not found"));
    }
}

TEST_F(SqlFixture, AppendPostInsertsIntoTheTable) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    EXPECT_EQ(ds.TableName(), QStringLiteral("t"));
    // The table name is put in quotes, which lets names with blanks or special characters work as
    // well.
    EXPECT_EQ(ds.SQLText(), QStringLiteral("SELECT * FROM \"t\""));
    ds.Open();
    // Counting before the insert fills the cached count. The check after Post then shows that the
    // dataset keeps it up to date for its own changes.
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Append();
    ds.FieldByName(QStringLiteral("i"))->SetValue(10);
    ds.FieldByName(QStringLiteral("d"))->SetValue(QDate(2023, 1, 2));
    ds.FieldByName(QStringLiteral("tm"))->SetValue(QStringLiteral("08:09:10"));
    // Given as date and time values, but stored as ISO texts with a blank between date and time.
    // The query below reads them back from the table.
    ds.FieldByName(QStringLiteral("dt"))->SetValue(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5)));
    ds.FieldByName(QStringLiteral("v"))->SetValue(QStringLiteral("ten"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 4);
    // The posted record becomes the current one and comes last, so the next step reaches Eof.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("ten"));
    ds.Next();
    EXPECT_TRUE(ds.Eof());

    EXPECT_EQ(Scalar(QStringLiteral("SELECT d || '|' || tm || '|' || dt FROM t WHERE i = 10")),
              QVariant(QStringLiteral("2023-01-02|08:09:10|2023-01-02 03:04:05")));
    // Columns that were not set are stored as Null.
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT r IS NULL FROM t WHERE i = 10")).toBool());

    QList<int> seen;
    for (ds.First(); !ds.Eof(); ds.Next()) seen << ds.Fields(0)->AsInteger();
    EXPECT_EQ(seen, QList<int>({1, 2, 3, 10}));
    // The loop has left the dataset at Eof on the last record. Its own bookmark must lead back to
    // the same record.
    ds.GotoBookmark(ds.GetBookmark());
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 10);
}

TEST_F(SqlFixture, PostShowsTheStoredRowAndFailuresKeepTheRecord) {
    // Each column has a purpose: id is numbered by SQLite itself, name makes an empty record fail,
    // and n has a default. The dataset can know id and n only by reading the stored row.
    Exec("CREATE TABLE k (id INTEGER PRIMARY KEY, name TEXT NOT NULL, n INTEGER DEFAULT 5)");
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("k"));
    ds.Open();
    EXPECT_TRUE(ds.Eof());
    ds.Append();
    try {
        ds.Post();
        FAIL() << "NOT NULL violation posted";
    } catch (const EDatabaseError& e) {
        // The text of the driver is passed on in the exception, so the caller learns which rule
        // was broken.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("NOT NULL"))) << e.what();
    }
    // Still appending: the record can be completed and posted.
    ds.FieldByName(QStringLiteral("name"))->SetValue(QStringLiteral("a"));
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 1);
    // Never set by the test: SQLite gave the first row the number 1, and the record shows it after
    // Post.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id"))->Value(), QVariant(1));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("n"))->Value(), QVariant(5)); // the default
    ds.Append();
    ds.FieldByName(QStringLiteral("name"))->SetValue(QStringLiteral("b"));
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM k")).toInt(), 1);
}

TEST_F(SqlFixture, DeleteByRowId) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    ds.Next(); // i = 2
    ds.Delete();
    // The number stays 2, but the record is now the one with i = 3, which moved up.
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT group_concat(i) FROM t")),
              QVariant(QStringLiteral("1,3")));
    // Each Delete makes the next record current, so the loop ends without Next when no record is
    // left.
    ds.First();
    while (!ds.IsEmpty()) ds.Delete();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}

TEST_F(SqlFixture, EditPostUpdatesTheCurrentRow) {
    TSQLDataSet ds(name);
    ds.SetTableName(QStringLiteral("t"));
    ds.Open();
    ds.Next();
    // The current row is i = 2, where v is Null, so the text found afterwards can only come from
    // this edit.
    ds.Edit();
    ds.FieldByName(QStringLiteral("v"))->SetValue(QStringLiteral("two"));
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("two"));
    // Posting an edit keeps the place in the result: the next step leads to the third row as if
    // nothing had been changed.
    ds.Next();
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT v FROM t WHERE i = 2")),
              QVariant(QStringLiteral("two")));
}

TEST_F(SqlFixture, QueriesWithoutTableCannotBeChanged) {
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT * FROM t"));
    ds.Open();
    // A dataset opened with a query text has no table name, even if the query reads a single whole
    // table. Changes need the name and are refused without it.
    EXPECT_TRUE(ds.TableName().isEmpty());
    EXPECT_THROW(ds.Append(), EDatabaseError);
    try {
        ds.Delete();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("not supported")));
    }
    // The refused changes have left the records as they were.
    EXPECT_EQ(ds.RecordCount(), 3);
    // A view has no rowid: read, but not deleted from.
    Exec("CREATE VIEW vw AS SELECT i, v FROM t");
    TSQLDataSet view(name);
    view.SetTableName(QStringLiteral("vw"));
    view.Open();
    EXPECT_EQ(view.FieldCount(), 2);
    EXPECT_EQ(view.RecordCount(), 3);
    EXPECT_THROW(view.Delete(), EDatabaseError);
}

TEST_F(SqlFixture, DriverErrorsAndQuotedTableNames) {
    TSQLDataSet ds(name);
    ds.SetSQL(QStringLiteral("SELECT * FROM missing"));
    try {
        ds.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no such table"))) << e.what();
    }
    // A failed Open leaves the dataset closed, and it can be used again with another table, as the
    // next steps do.
    EXPECT_FALSE(ds.Active());

    Exec("CREATE TABLE \"odd \"\"name\" (a INTEGER)");
    Exec("INSERT INTO \"odd \"\"name\" VALUES (7)");
    // The plain name is passed, with its single quote character. Doubling that character for SQL,
    // as in the statements above, is left to the dataset.
    ds.SetTableName(QStringLiteral("odd \"name"));
    ds.Open();
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 7);

    // The whole text is taken as one quoted table name. No such table exists, so Open throws, and
    // the count below shows that t still has its three rows.
    ds.SetTableName(QStringLiteral("t; DROP TABLE t; --"));
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 3);
}

TEST_F(SqlFixture, ExpressionColumnsAndKeptFieldSettings) {
    // The dataset can also be built from a connection handle instead of a connection name.
    TSQLDataSet ds(Db());
    ds.SetSQL(QStringLiteral("SELECT COUNT(*) AS cnt, 1.5 AS half, 'x' AS s FROM t"));
    ds.Open();
    // Computed columns have no declared type in SQLite, so the field type has to follow the value:
    // the count gives a large integer, 1.5 a float and 'x' a string.
    EXPECT_EQ(ds.Fields(0)->DataType(), ftLargeint);
    EXPECT_EQ(ds.Fields(0)->Value(), QVariant(qint64(3)));
    EXPECT_EQ(ds.Fields(1)->DataType(), ftFloat);
    EXPECT_EQ(ds.Fields(2)->DataType(), ftString);
    TField* half = ds.Fields(1);
    half->SetDisplayFormat(QStringLiteral("0.00"));
    ds.Close();
    ds.Open();
    // Opening the same query again keeps the field objects. Pointers to them stay usable, and the
    // display format set before Close still applies.
    EXPECT_EQ(ds.Fields(1), half);
    EXPECT_EQ(half->DisplayText(), QStringLiteral("1.50"));
}

} // namespace
