/*
 * Writes rows as an SQL script: an optional CREATE TABLE, then INSERT statements grouped into
 * batches that each end with a commit text. The options hold the terms, quote character, dialect
 * and the type text per field type, and can be saved to and loaded from Name=Value lines.
 * WriteFileBegin settles names, column types and the fixed pieces of the statements once, and the
 * row and cell methods then only put these pieces around the values. Two flags and a record count
 * carry the state between rows: whether a statement is open, whether a batch is open, and how many
 * records the batch has. A cell first tries a fast path for raw values and otherwise goes through
 * text, where it becomes NULL, a binary literal, a bare literal or a quoted text.
 */
#include <QVExport/writers/QVX2SQL.h>

#include <QVExport/writers/QVX2JSON.h>
#include <QVExport/writers/QVX2TXT.h>

#include <QMetaEnum>
#include <QSet>

#include <charconv>
#include <cmath>

namespace QVX {

// ---- type texts -------------------------------------------------------------

const TFieldType TQVXSQLTypes::Kinds[Count] = {
    ftString, ftSmallint, ftInteger,  ftWord,    ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate,   ftTime,     ftDateTime, ftAutoInc, ftBlob,    ftMemo,  ftGraphic,  ftLargeint};

// Parallel to Kinds: entry i names the type at Kinds[i]. An insertion in one table needs the same
// insertion here and in the defaults of the constructor, or types and texts shift against each
// other.
const char* const TQVXSQLTypes::Names[Count] = {
    "ftString",   "ftSmallint", "ftInteger", "ftWord",    "ftBoolean",  "ftFloat",
    "ftCurrency", "ftBCD",      "ftDate",    "ftTime",    "ftDateTime", "ftAutoInc",
    "ftBlob",     "ftMemo",     "ftGraphic", "ftLargeint"};

TQVXSQLTypes::TQVXSQLTypes() {
    // Same order as Kinds. A "%d" in a text is filled in per column by FormatTypeText, so CHAR(%d)
    // becomes CHAR(30) for a size of 30; texts without it are used as they are.
    static const char* const defaults[Count] = {
        "CHAR(%d)", "INTEGER",  "INTEGER",  "INTEGER",  "INTEGER", "DECIMAL", "MONEY", "DECIMAL",
        "DATETIME", "DATETIME", "DATETIME", "IDENTITY", "BLOB",    "BLOB",    "IMAGE", "INTEGER"};
    for (int i = 0; i < Count; ++i) FTexts[i] = QString::fromLatin1(defaults[i]);
}

// Position of a type in Kinds, or -1 for one that has no text of its own, such as ftWideString.
// SQLTypeKind maps such types to a listed one before the text is asked for.
int TQVXSQLTypes::IndexOf(TFieldType t) {
    for (int i = 0; i < Count; ++i)
        if (Kinds[i] == t) return i;
    return -1;
}

// A type outside Kinds gives a null string rather than a fallback type, so callers have to map the
// type first.
QString TQVXSQLTypes::Text(TFieldType t) const {
    const int i = IndexOf(t);
    return i < 0 ? QString() : FTexts[i];
}

// Setting the text of a type that is not in Kinds has no effect and reports nothing.
void TQVXSQLTypes::SetText(TFieldType t, const QString& v) {
    const int i = IndexOf(t);
    if (i >= 0) FTexts[i] = v;
}

// Copies the type texts alone. The flags CheckRequired and AddPrimaryKey are left to the caller,
// and TQVXSQLOptions::Assign sets them itself.
void TQVXSQLTypes::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXSQLTypes*>(&Source);
    // The loop below dereferences s, so this relies on AssignError not returning.
    if (!s) AssignError(Source);
    for (int i = 0; i < Count; ++i) FTexts[i] = s->FTexts[i];
}

// ---- options ----------------------------------------------------------------

void TQVXSQLOptions::Assign(const TPersistent& Source) {
    // The cast fails for a source of another class, and then AssignError has to leave the method
    // before s is used.
    auto* s = dynamic_cast<const TQVXSQLOptions*>(&Source);
    if (!s) AssignError(Source);
    AddCreateTable = s->AddCreateTable;
    CommitTerm = s->CommitTerm;
    BeginTerm = s->BeginTerm;
    BatchRecCount = s->BatchRecCount;
    FieldNameCharCase = s->FieldNameCharCase;
    MultiRowInsert = s->MultiRowInsert;
    SQLDialect = s->SQLDialect;
    SQLQuote = s->SQLQuote;
    SQLTerm = s->SQLTerm;
    // Assign of the type texts does not carry the two flags, hence the two separate lines after
    // it. A new member of TQVXSQLTypes needs the same care.
    SQLTypes.Assign(s->SQLTypes);
    SQLTypes.CheckRequired = s->SQLTypes.CheckRequired;
    SQLTypes.AddPrimaryKey = s->SQLTypes.AddPrimaryKey;
    SQLNULL = s->SQLNULL;
}

// The names written here are the keys LoadFromStrings looks up, so both methods have to change
// together. The type texts and their flags are not part of the list.
void TQVXSQLOptions::SaveToStrings(QStringList& List) const {
    List << QStringLiteral("[SQL]") << QStringLiteral("SQLTerm=") + SQLTerm
         << QStringLiteral("SQLQuote=") + Translate(QString(SQLQuote), true)
         << QStringLiteral("SQLNULL=") + SQLNULL << QStringLiteral("CommitTerm=") + CommitTerm
         << QStringLiteral("BatchRecCount=") + QString::number(BatchRecCount)
         << QStringLiteral("AddCreateTable=") + (AddCreateTable ? u'1' : u'0')
         << QStringLiteral("MultiRowInsert=") + (MultiRowInsert ? u'1' : u'0')
         << QStringLiteral("FieldNameCharCase=") + QString::number(int(FieldNameCharCase));
    // Written only when set. LoadFromStrings reads a missing line as an empty term, so leaving it
    // out loses nothing.
    if (!BeginTerm.isEmpty()) List << QStringLiteral("BeginTerm=") + BeginTerm;
    // The classic dialect is the value LoadFromStrings assumes when the line is missing, so only
    // the others need a line.
    if (SQLDialect != sdClassic)
        List << QStringLiteral("SQLDialect=") + QString::number(int(SQLDialect));
}

// Writes the option lines as UTF-16 in the byte order of the machine, each ended by CR LF and
// without a byte order mark. A null stream is ignored.
void TQVXSQLOptions::SaveToStream(QIODevice* Stream) const {
    if (!Stream) return;
    QStringList l;
    SaveToStrings(l);
    QString text;
    for (const QString& s : l) text += s + QStringLiteral("\r\n");
    // size() counts UTF-16 units of two bytes each, so a text of 10 units makes 20 bytes.
    Stream->write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

namespace {

// Value of Name= in the list; Found tells whether the name occurs.
QString ValueOf(const QStringList& l, const QString& Name, bool* Found = nullptr) {
    // The equals sign belongs to the key, so a search for SQLTerm does not stop at a longer name
    // that merely begins with it.
    const QString key = Name + u'=';
    for (const QString& s : l)
        if (s.startsWith(key, Qt::CaseInsensitive)) {
            // The first matching line wins and later duplicates are ignored. The value is
            // everything after the equals sign, with its blanks kept.
            if (Found) *Found = true;
            return s.mid(key.size());
        }
    // A missing name and a name with nothing after the equals sign both give an empty text; Found
    // tells them apart.
    if (Found) *Found = false;
    return {};
}

} // namespace

// What a missing line does depends on the option: the terms and SQLNULL become empty, the two
// switches become false and the dialect becomes classic, while the quote, the batch size and the
// character case keep their present values.
void TQVXSQLOptions::LoadFromStrings(const QStringList& lstSpec) {
    SQLTerm = ValueOf(lstSpec, QStringLiteral("SQLTerm"));
    SQLNULL = ValueOf(lstSpec, QStringLiteral("SQLNULL"));
    CommitTerm = ValueOf(lstSpec, QStringLiteral("CommitTerm"));
    BeginTerm = ValueOf(lstSpec, QStringLiteral("BeginTerm"));
    // Reverses the Translate call of SaveToStrings. Only the first character counts, and an empty
    // result leaves the present quote in place.
    const QString q = Translate(ValueOf(lstSpec, QStringLiteral("SQLQuote")), false);
    if (!q.isEmpty()) SQLQuote = q[0];
    bool ok = false;
    int n = ValueOf(lstSpec, QStringLiteral("BatchRecCount")).toInt(&ok);
    if (ok) BatchRecCount = n;
    n = ValueOf(lstSpec, QStringLiteral("FieldNameCharCase")).toInt(&ok);
    // The range is checked before the cast, so a number outside the enumeration leaves the present
    // setting alone.
    if (ok && n >= ecNormal && n <= ecProper) FieldNameCharCase = TFieldCharCase(n);
    bool found = false;
    // The dialect may be given as a number or as the name of the enumeration value. The number is
    // tried first, and the name is looked up only when the conversion fails.
    const QString dialect = ValueOf(lstSpec, QStringLiteral("SQLDialect"), &found).trimmed();
    n = dialect.toInt(&ok);
    if (!ok) {
        const QMetaEnum e = QMetaEnum::fromType<TQVXSQLDialect>();
        n = e.keyToValue(dialect.toLatin1().constData(), &ok);
    }
    // An unknown name, a number out of range and a missing line all end up as the classic dialect.
    SQLDialect = ok && n >= sdClassic && n <= sdPostgreSQL ? TQVXSQLDialect(n) : sdClassic;
    AddCreateTable = ValueOf(lstSpec, QStringLiteral("AddCreateTable")) == u"1";
    MultiRowInsert = ValueOf(lstSpec, QStringLiteral("MultiRowInsert")) == u"1";
}

// ---- writer -----------------------------------------------------------------

TQVExportToSQL::TQVExportToSQL(QObject* AOwner) : TQVExportToCellBufferedFile(AOwner) {
    // The script is made of statements and comments, so the blank row after captions and the title
    // are switched off from the start.
    Options &= ~TQVOptions(soBlankRowAfterCaptions);
    AddTitle = false;
    SetTableType(teSQL);
}

namespace {

// ASCII letters and the underscore only. A letter such as ä is refused, which makes
// NameNeedsQuoting ask for quotes around names that contain it.
bool IsIdentStart(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
// Digits are allowed after the first character but not as the first one: A1 passes as a bare name,
// 1A does not.
bool IsIdentChar(QChar c) {
    return IsIdentStart(c) || (c >= u'0' && c <= u'9');
}

// Reserved words of standard SQL, SQLite and PostgreSQL that cannot stand as
// a bare column name.
const QSet<QString>& ReservedWords() {
    // Built once, on the first call, and shared afterwards. The entries are in upper case, so a
    // name has to be converted to upper case before it is looked up.
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char* w : {"ABORT",
                              "ADD",
                              "ALL",
                              "ALTER",
                              "ANALYSE",
                              "ANALYZE",
                              "AND",
                              "ANY",
                              "ARRAY",
                              "AS",
                              "ASC",
                              "ASYMMETRIC",
                              "AUTHORIZATION",
                              "AUTOINCREMENT",
                              "BEFORE",
                              "BEGIN",
                              "BETWEEN",
                              "BINARY",
                              "BOTH",
                              "BY",
                              "CASCADE",
                              "CASE",
                              "CAST",
                              "CHECK",
                              "COLLATE",
                              "COLUMN",
                              "COMMIT",
                              "CONCURRENTLY",
                              "CONSTRAINT",
                              "CREATE",
                              "CROSS",
                              "CURRENT",
                              "CURRENT_CATALOG",
                              "CURRENT_DATE",
                              "CURRENT_ROLE",
                              "CURRENT_SCHEMA",
                              "CURRENT_TIME",
                              "CURRENT_TIMESTAMP",
                              "CURRENT_USER",
                              "DEFAULT",
                              "DEFERRABLE",
                              "DELETE",
                              "DESC",
                              "DISTINCT",
                              "DO",
                              "DROP",
                              "ELSE",
                              "END",
                              "ESCAPE",
                              "EXCEPT",
                              "EXISTS",
                              "FALSE",
                              "FETCH",
                              "FOR",
                              "FOREIGN",
                              "FREEZE",
                              "FROM",
                              "FULL",
                              "GLOB",
                              "GRANT",
                              "GROUP",
                              "HAVING",
                              "ILIKE",
                              "IN",
                              "INDEX",
                              "INITIALLY",
                              "INNER",
                              "INSERT",
                              "INTERSECT",
                              "INTO",
                              "IS",
                              "ISNULL",
                              "JOIN",
                              "KEY",
                              "LATERAL",
                              "LEADING",
                              "LEFT",
                              "LIKE",
                              "LIMIT",
                              "LOCALTIME",
                              "LOCALTIMESTAMP",
                              "MATCH",
                              "NATURAL",
                              "NOT",
                              "NOTNULL",
                              "NULL",
                              "OFFSET",
                              "ON",
                              "ONLY",
                              "OR",
                              "ORDER",
                              "OUTER",
                              "OVERLAPS",
                              "PLACING",
                              "PRIMARY",
                              "REFERENCES",
                              "REGEXP",
                              "RETURNING",
                              "RIGHT",
                              "ROLLBACK",
                              "ROW",
                              "SELECT",
                              "SESSION_USER",
                              "SET",
                              "SIMILAR",
                              "SOME",
                              "SYMMETRIC",
                              "TABLE",
                              "TABLESAMPLE",
                              "THEN",
                              "TO",
                              "TRAILING",
                              "TRANSACTION",
                              "TRIGGER",
                              "TRUE",
                              "UNION",
                              "UNIQUE",
                              "UPDATE",
                              "USER",
                              "USING",
                              "VALUES",
                              "VARIADIC",
                              "VERBOSE",
                              "VIEW",
                              "WHEN",
                              "WHERE",
                              "WINDOW",
                              "WITH"})
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

// Storage size of a field type, the size of a field whose Size is 0.
int DataSizeOf(TFieldType t) {
    // A result of 0 means that the type has no fixed size, as with strings and memos.
    // GetColumnType then falls back to the column width for character columns.
    switch (t) {
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
        return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftTimeStamp:
        return 8;
    case ftBCD:
    case ftFMTBcd:
        return 34;
    case ftGuid:
        return 38;
    default:
        return 0;
    }
}

// The field type whose type text a field type takes.
TFieldType SQLTypeKind(TFieldType t, bool* Known) {
    *Known = true;
    // Each type returned with Known set is an entry of TQVXSQLTypes::Kinds, so Text finds a text
    // for it. Keep this true when adding a case, or the column gets an empty type.
    switch (t) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftGraphic:
    case ftLargeint:
        return t;
    // Wide, fixed and GUID strings are character data as well.
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        return ftString;
    case ftTimeStamp:
        return ftDateTime;
    case ftFMTBcd:
        return ftBCD;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob:
        return ftMemo;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftBytes:
    case ftVarBytes:
        return ftBlob;
    default:
        *Known = false;
        return t;
    }
}

// "%d" replaced by the size, a second "%d" by the precision.
QString FormatTypeText(const QString& Text, int Size, int Precision) {
    // With size 12 and precision 4, "DECIMAL(%d,%d)" becomes "DECIMAL(12,4)". The text comes from
    // the options, so it is scanned by hand instead of being used as a printf format: other
    // percent signs are copied unchanged.
    QString r;
    int n = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'%' && i + 1 < Text.size() && Text[i + 1] == u'd') {
            // The counter moves on with every "%d" found, so the first takes the size and all
            // later ones the precision.
            r += QString::number(n++ == 0 ? Size : Precision);
            ++i;
        } else {
            r += Text[i];
        }
    }
    return r;
}

} // namespace

// A name can stay bare when it begins with an ASCII letter or underscore, goes on with letters,
// digits or underscores, and is not a reserved word. An empty name counts as one that needs
// quotes.
bool TQVExportToSQL::NameNeedsQuoting(const QString& Name) {
    if (Name.isEmpty() || !IsIdentStart(Name[0])) return true;
    for (QChar c : Name)
        if (!IsIdentChar(c)) return true;
    // The set holds upper case words, so "order" and "Order" are both found as ORDER.
    return ReservedWords().contains(Name.toUpper());
}

// Decides whether a text can stand in the script without quotes. It accepts -12.50, .5, 5. and
// 1e-3, and refuses an empty text, a lone sign or point, 1e, 1,5 and anything with blanks.
// WriteData relies on this so that a stray text is not read as a column name or an expression.
bool TQVExportToSQL::IsNumericLiteral(QStringView s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'-' || s[i] == u'+')) ++i;
    qsizetype digits = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) ++i, ++digits;
    if (i < n && s[i] == u'.') {
        ++i;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i, ++digits;
    }
    // Digits before and after the point are counted together, so either side may be empty but not
    // both.
    if (digits == 0) return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) ++i;
        qsizetype e = 0;
        while (i < n && s[i] >= u'0' && s[i] <= u'9') ++i, ++e;
        // An exponent sign without digits, as in 1e or 1e+, is no number.
        if (e == 0) return false;
    }
    // The whole text has to be used up, so 12abc fails although it starts with a number.
    return i == n;
}

// Quote for table and column names; a null result means that names are written bare.
QChar TQVExportToSQL::IdentQuote() const {
    // An apostrophe quotes text values; identifiers then take the standard
    // double quote.
    const QChar q = SQLOptions.SQLQuote;
    // Tested first, so a null SQLQuote switches the quoting off in the portable dialects too.
    if (q.isNull()) return q;
    // With a backtick in SQLQuote the classic dialect quotes names in backticks, and a portable
    // one in double quotes.
    return q == u'\'' || Portable() ? QChar(u'"') : q;
}

// Quote for values; a null result makes WriteData write the texts raw, without quotes or escapes.
QChar TQVExportToSQL::ValueQuote() const {
    // The portable dialects write standard literals: texts in apostrophes.
    const QChar q = SQLOptions.SQLQuote;
    return q.isNull() || !Portable() ? q : QChar(u'\'');
}

// Appends Text between quotes and doubles each quote inside it, so with an apostrophe the text
// it's becomes 'it''s'. WriteData calls this only for texts that need such a change and writes the
// others directly.
void TQVExportToSQL::AppendQuoted(QString& To, QStringView Text, QChar Quote) const {
    To += Quote;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == Quote) To += Quote;
        // sqlite3 reads scripts line by line and drops a CR in front of a
        // LF, also inside a literal: the portable form ends the literal
        // after the CR and goes on with a concatenated one.
        if (c == u'\r' && Portable() && i + 1 < Text.size() && Text[i + 1] == u'\n') {
            // For a, CR, LF, b the result is 'a CR' || ' LF b': the first literal closes right
            // after the CR and the second one opens before the LF.
            To += c;
            To += Quote;
            To += QLatin1StringView(" || ");
            To += Quote;
            // The CR is already written here. The LF is copied by the next round as an ordinary
            // character.
            continue;
        }
        To += c;
    }
    To += Quote;
}

// Two hexadecimal digits per byte: the bytes 10 and 255 give X'0AFF', or '\x0aff' for PostgreSQL.
void TQVExportToSQL::AppendBinary(QString& To, const QByteArray& Bytes) const {
    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    // PostgreSQL reads X'..' as a bit string; its bytea takes '\x..'.
    const bool bytea = SQLOptions.SQLDialect == sdPostgreSQL;
    const char* hex = bytea ? lower : upper;
    // Room for the digits plus the longer of the two frames, which has three characters in front
    // and one behind.
    To.reserve(To.size() + Bytes.size() * 2 + 4);
    To += bytea ? QLatin1StringView("'\\x") : QLatin1StringView("X'");
    for (char ch : Bytes) {
        // char may be signed, and a byte from 128 up would then give a negative index into the
        // digit table.
        const uchar b = uchar(ch);
        To += QLatin1Char(hex[b >> 4]);
        To += QLatin1Char(hex[b & 15]);
    }
    To += u'\'';
}

// Quotes inside the name are doubled, so with a double quote the name 5" pipe becomes "5"" pipe".
// Names that pass NameNeedsQuoting, and all names when the quote is null, come back unchanged.
QString TQVExportToSQL::QuoteName(const QString& Name) const {
    const QChar q = IdentQuote();
    if (q.isNull() || !NameNeedsQuoting(Name)) return Name;
    QString r = Name;
    r.replace(q, QString(2, q));
    return q + r + q;
}

// The character case is applied before the quotes, so the test for quoting sees the name as it
// will stand in the script. The CREATE TABLE, the INSERT column list and the primary key all take
// their names from here and therefore agree.
QString TQVExportToSQL::GetFieldName(const TQVXColumn* Column) const {
    QString n = NameUsingCaption(Column);
    switch (SQLOptions.FieldNameCharCase) {
    case ecUpperCase:
        n = n.toUpper();
        break;
    case ecLowerCase:
        n = n.toLower();
        break;
    case ecProper:
        // Only the first letter of the whole name becomes a capital: ORDER_ID turns into Order_id.
        n = n.toLower();
        if (!n.isEmpty()) n[0] = n[0].toUpper();
        break;
    case ecNormal:
        break;
    }
    return QuoteName(n);
}

QString TQVExportToSQL::QuotedTableName() const {
    // Names already quoted or qualified by a schema are kept as given.
    const QString& t = TableName;
    const QChar q = IdentQuote();
    if (q.isNull() || t.isEmpty()) return t;
    const QChar c0 = t[0];
    if (c0 == u'"' || c0 == u'`' || c0 == u'[' || c0 == q) return t;
    // Dots and dollar signs count as plain here, so sales.orders is kept and read as schema and
    // table.
    bool plain = IsIdentStart(c0);
    for (QChar c : t)
        if (!IsIdentChar(c) && c != u'.' && c != u'$') plain = false;
    if (plain) return t;
    QString r = t;
    r.replace(q, QString(2, q));
    // A name that is not plain is quoted as a whole. A dot inside it becomes part of one
    // identifier and does not separate a schema.
    return q + r + q;
}

// The field type comes from the best source at hand: the field itself, then the data engine, then
// the cell type of the column. A required column also adds its name to PrimaryKeys, which
// WriteFileBegin uses only when AddPrimaryKey is set.
QString TQVExportToSQL::GetColumnType(TQVXColumn* Column, QStringList& PrimaryKeys) {
    TQVXCustomDataEngine* e = FSourceDataEngine;
    TField* f = Column->Field;
    if (!f && e && Column->ColumnKind == ckField) f = e->FindFieldByColumn(Column);
    TFieldType t;
    int size = 0, precision = Column->Precision;
    bool required = false;
    if (f) {
        t = f->DeclaredType();
        // A declared size wins; otherwise the storage size of the type stands in for it, for
        // example 4 for an integer.
        size = f->Size() > 0 ? f->Size() : DataSizeOf(t);
        precision = f->Precision();
        required = f->Required();
    } else if (Column->ColumnKind == ckField && e) {
        t = e->DataTypeByColumn(Column);
        required = e->RequiredByColumn(Column);
        size = DataSizeOf(t);
    } else {
        t = CellType2FieldType(Column->DataType);
        size = DataSizeOf(t);
    }
    if (Portable()) {
        // Takes the size from the field and not from the size variable, which may hold a storage
        // size. PortableType needs 0 here to recognise a string without a declared width.
        const int declared = f ? f->Size() : 0;
        // FColumnIndex is set by the loop in WriteFileBegin, so this method gives a valid width
        // only when called from there.
        const int longest = ColumnExtent(FColumnIndex).Chars;
        QString text = PortableType(t, declared, precision, longest);
        if (SQLOptions.SQLTypes.CheckRequired)
            text += required ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
        if (required) PrimaryKeys << GetFieldName(Column);
        return text;
    }
    bool known = false;
    const TFieldType kind = SQLTypeKind(t, &known);
    // Character columns without a declared size take the column width.
    if (size <= 0 && kind == ftString) size = Column->Width > 0 ? Column->Width : 255;
    // A type that SQLTypeKind does not know leaves a visible mark in the script instead of a
    // guessed type.
    QString text = known ? SQLOptions.SQLTypes.Text(kind) : QStringLiteral("#UNKNOWN#");
    if (text.contains(QLatin1StringView("%d"))) text = FormatTypeText(text, size, precision);
    if (SQLOptions.SQLTypes.CheckRequired)
        text += required ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL");
    if (required) PrimaryKeys << GetFieldName(Column);
    return text;
}

// The longest text matters only for VARCHAR widths, which appear in the CREATE TABLE of the
// portable dialects. In other cases the measuring can be left out.
bool TQVExportToSQL::MeasuresColumns() const {
    return SQLOptions.AddCreateTable && Portable();
}

bool TQVExportToSQL::MeasuresColumn(TQVXColumn* Column) const {
    // Only declared widths of character fields take the longest text.
    TField* f = Column->Field;
    if (!f && FSourceDataEngine && Column->ColumnKind == ckField)
        f = FSourceDataEngine->FindFieldByColumn(Column);
    if (!f) return true;
    switch (f->DeclaredType()) {
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        // A string field without a declared width becomes TEXT in PortableType and needs no
        // measured length.
        return f->Size() > 0;
    default:
        return false;
    }
}

// Size means different things by type: the declared width of a string, but the scale of a BCD
// number. Longest is used for strings alone.
QString TQVExportToSQL::PortableType(TFieldType Type, int Size, int Precision, int Longest) const {
    switch (Type) {
    case ftSmallint:
        return QStringLiteral("SMALLINT");
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return QStringLiteral("INTEGER");
    case ftLargeint:
        return QStringLiteral("BIGINT");
    case ftFloat:
        return QStringLiteral("DOUBLE PRECISION");
    case ftCurrency:
        return QStringLiteral("NUMERIC(19,4)");
    case ftBCD:
    case ftFMTBcd:
        // Size is the scale of a BCD field.
        if (Precision > 0 && Size >= 0 && Size <= Precision)
            return QStringLiteral("NUMERIC(%1,%2)").arg(Precision).arg(Size);
        // Reached when precision and scale do not fit together. Precision 10 with size 2 gives
        // NUMERIC(10,2), while precision 0 gives the form without limits.
        return QStringLiteral("NUMERIC");
    case ftBoolean:
        return QStringLiteral("BOOLEAN");
    case ftDate:
        return QStringLiteral("DATE");
    case ftTime:
        return QStringLiteral("TIME");
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("TIMESTAMP");
    case ftString:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
    case ftGuid:
        // A declared width that a longer value exceeds would stop the
        // script in PostgreSQL: the column holds the longest text.
        if (Size > 0) return QStringLiteral("VARCHAR(%1)").arg(std::max(Size, Longest));
        return QStringLiteral("TEXT");
    default:
        if (IsBytesType(Type))
            return SQLOptions.SQLDialect == sdPostgreSQL ? QStringLiteral("BYTEA")
                                                         : QStringLiteral("BLOB");
        // Memos and anything else: text of any length.
        return QStringLiteral("TEXT");
    }
}

// The order matters: the column names and types come first, then the table name, then the
// statement pieces built from both, and the CREATE TABLE last. The row methods use these pieces
// without building them again.
void TQVExportToSQL::WriteFileBegin() {
    TQVExportToCellBufferedFile::WriteFileBegin();
    // Clears what an earlier run of the same object may have left, so the first row opens a new
    // statement and batch.
    FCurInBatchRecs = 0;
    FStatementOpen = false;
    FBatchOpen = false;
    // The mark belongs at the very start of an output, so it is left out when the file is merged
    // into another.
    const QByteArrayView bom = ByteOrderMarkBytes();
    if (OutputStream && !IsMergedFile() && !bom.isEmpty())
        Out().Put(bom.data(), size_t(bom.size()));
    QString defs;
    QStringList names, keys;
    FColumnIndex = -1;
    for (const auto& cp : Columns) {
        TQVXColumn* c = cp.get();
        // Counts every column, also those that are not exported, because the index serves
        // ColumnExtent and has to move before the test below skips a column.
        ++FColumnIndex;
        if (!IsExported(c)) continue;
        const QString name = GetFieldName(c);
        names << name;
        if (SQLOptions.AddCreateTable)
            defs += QStringLiteral("\r\n   ") + name + u' ' + GetColumnType(c, keys) +
                    QStringLiteral(", ");
    }
    FColumnIndex = -1;
    FNames = names.join(QStringLiteral(", "));
    if (SQLOptions.AddCreateTable && SQLOptions.SQLTypes.AddPrimaryKey && !keys.isEmpty())
        defs += QStringLiteral("\r\n   PRIMARY KEY (") + keys.join(QStringLiteral(", ")) +
                QStringLiteral("), ");
    // Each definition, and the primary key clause too, ends with a comma and a blank. Removing the
    // last two characters leaves a valid list whichever came last.
    if (defs.endsWith(QLatin1StringView(", "))) defs.chop(2);
    // The table name is looked for in the options first, then in the data source, then in the name
    // of this object, and at last in the file name.
    if (TableName.isEmpty()) TableName = TblName(GetDS());
    if (TableName.isEmpty()) TableName = Name();
    if (TableName.isEmpty()) {
        // No name anywhere: the base name of the output file.
        QString base = CurrentFileName();
        // Cuts the folder and everything from the first dot on: out/sales.2.sql gives sales.
        base = base.mid(base.lastIndexOf(u'/') + 1);
        const qsizetype dot = base.indexOf(u'.');
        if (dot >= 0) base.truncate(dot);
        TableName = base.isEmpty() ? QStringLiteral("QVExport") : base;
    }
    FTable = QuotedTableName();
    // Kept as a string, empty when there is no quote, so the cell code can write it on both sides
    // without a test.
    FQuote = ValueQuote().isNull() ? QString() : QString(ValueQuote());
    FSep = QStringLiteral(", ");
    // Ends with the opening parenthesis of the value list, so the first cell of the row can follow
    // at once.
    FInsertHead = QStringLiteral("INSERT INTO ") + FTable + QStringLiteral("\r\n  (") + FNames +
                  QStringLiteral(")\r\nVALUES\r\n  (");
    FRowEnd = u')' + SQLOptions.SQLTerm + QStringLiteral("\r\n");
    // Ends the last record of a full batch: it closes the value list and the statement, then adds
    // the commit text. FRowEnd is the same without the commit.
    FBatchEnd = u')' + SQLOptions.SQLTerm + QStringLiteral("\r\n") + SQLOptions.CommitTerm +
                QStringLiteral("\r\n\r\n");
    if (SQLOptions.AddCreateTable) {
        QString prefix, suffix;
        // Called before the statement is put together, so the handler can still affect the
        // definitions. Prefix and suffix stay empty when there is no handler.
        if (OnGetCreateTable) OnGetCreateTable(this, defs, prefix, suffix);
        WriteString(prefix + QStringLiteral("CREATE TABLE %1 (%2)").arg(FTable, defs) +
                    SQLOptions.SQLTerm + suffix + QStringLiteral("\r\n\r\n"));
    }
}

void TQVExportToSQL::WriteRowStart() {
    TQVExportToCellBufferedFile::WriteRowStart();
    // Rows outside the data area are written as comments and must not open a statement or a batch.
    if (!IsDataArea) return;
    // The begin text goes before the first record of a batch. FBatchOpen tells WriteFileEnd later
    // that a commit is still due.
    if (FCurInBatchRecs == 0 && !SQLOptions.BeginTerm.isEmpty() && !FBatchOpen) {
        WriteString(SQLOptions.BeginTerm + QStringLiteral("\r\n"));
        FBatchOpen = true;
    }
    // With multi-row inserts the statement of the previous record is still open, so only a further
    // value list is added. Otherwise the end of each row closes its statement, and every record
    // gets a new INSERT.
    if (SQLOptions.MultiRowInsert && FStatementOpen) {
        WriteString(FNextValues);
        return;
    }
    WriteString(FInsertHead);
    FStatementOpen = true;
}

void TQVExportToSQL::WriteRowEnd() {
    if (IsDataArea)
        WriteCommitTerm();
    else
        WriteString(QStringLiteral("\r\n"));
    TQVExportToCellBufferedFile::WriteRowEnd();
}

// Counts the record and chooses its ending. With BatchRecCount 3 and 7 records, the records 3 and
// 6 end a batch with a commit; the seventh is left to WriteFileEnd. A count of 1 or less commits
// after every record.
void TQVExportToSQL::WriteCommitTerm() {
    ++FCurInBatchRecs;
    if (FCurInBatchRecs >= SQLOptions.BatchRecCount) {
        WriteString(FBatchEnd);
        FCurInBatchRecs = 0;
        FStatementOpen = false;
        FBatchOpen = false;
    } else if (!SQLOptions.MultiRowInsert) {
        WriteString(FRowEnd);
        FStatementOpen = false;
    } else {
        // The statement stays open here, so FStatementOpen is not cleared. The next row continues
        // it, or CloseOpenStatement writes its terminator.
        WriteString(FParen);
    }
}

// Does nothing when no statement is open, so WriteDataEnd and WriteFileEnd can both call it and
// the terminator is written once.
void TQVExportToSQL::CloseOpenStatement() {
    // The last value list of a batch that is not full ends its statement.
    if (!FStatementOpen) return;
    WriteString(SQLOptions.SQLTerm + QStringLiteral("\r\n"));
    FStatementOpen = false;
}

void TQVExportToSQL::WriteDataEnd() {
    // Only the end of the outermost data level closes the statement; it is then complete before
    // anything that follows the data.
    if (Statistic.CurrentDataLevel == 0) CloseOpenStatement();
    TQVExportToCellBufferedFile::WriteDataEnd();
}

void TQVExportToSQL::WriteFileEnd() {
    CloseOpenStatement();
    // With BeginTerm every opened batch is committed once; otherwise the
    // commit statement always ends the file.
    if (SQLOptions.BeginTerm.isEmpty() || FBatchOpen)
        WriteString(QStringLiteral("\r\n") + SQLOptions.CommitTerm + QStringLiteral("\r\n\r\n"));
    FCurInBatchRecs = 0;
    FBatchOpen = false;
    TQVExportToCellBufferedFile::WriteFileEnd();
}

// Text of a field as the script needs it. The steps run from the special to the general: null,
// portable literals, Booleans, dates, and the conversion of the base class for the rest.
QString TQVExportToSQL::GetFieldStr(TField* Field) {
    if (!Field) return {};
    if (Field->IsNull()) return SQLOptions.SQLNULL;
    const TFieldType t = Field->DataType();
    if (Portable()) {
        const QString s = PortableText(Field, nullptr, ctString);
        // The test is for a null and not for an empty text: PortableText returns an empty text for
        // a blanked zero date, and that has to be kept.
        if (!s.isNull()) return s;
    }
    if (t == ftBoolean)
        return Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
    if (t == ftDate || t == ftTime || t == ftDateTime) {
        const QDateTime dt = Field->AsDateTime();
        if (BlankIfZero && DateTimeToDouble(dt) == 0) return {};
        const QString fmt = t == ftDate   ? DataFormats.GetDateFormat()
                            : t == ftTime ? DataFormats.GetTimeFormat()
                                          : DataFormats.GetDateTimeFormat();
        return TQVExportToText::FormatWithDataFormat(fmt, dt, DataFormats.DateSeparator,
                                                     DataFormats.TimeSeparator);
    }
    QString s = TQVExportToCellBufferedFile::GetFieldStr(Field);
    // BlankIfZero would leave a zero number empty, and WriteData writes an empty unquoted value as
    // NULL. Putting the 0 back keeps zero and null apart.
    if (s.isEmpty() && BlankIfZero && IsNumericField(Field)) s = QStringLiteral("0");
    return s;
}

// Looks at the field when there is one and at Value otherwise. It does not test the field for
// null; GetFieldStr does that before the call.
QString TQVExportToSQL::PortableText(TField* fld, const QVariant* Value, TCellType CellType) const {
    // Literals of typed columns: TRUE and FALSE, ISO dates, numbers that
    // read back to the same double. A null text: the usual conversion.
    auto real = [](double v) { return ShortestDoubleText(v); };
    if (fld) {
        switch (fld->DataType()) {
        case ftBoolean:
            return fld->AsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: {
            if (fld->DataType() == ftDate) {
                // A date as the dataset holds it, without a date-time of the
                // local zone.
                QVariant holder;
                const QVariant& v = fld->ValueRef(holder);
                // The date is taken directly when the dataset holds a QDate. Any other holder, and
                // an invalid date, goes on to the date-time conversion below.
                if (v.typeId() == QMetaType::QDate) {
                    const QDate d = *static_cast<const QDate*>(v.constData());
                    // This day is the zero of the date numbers, the same case as the comparison
                    // with 0 further down. The result is empty but not null, so the caller does
                    // not convert the field again.
                    if (BlankIfZero && d == QDate(1899, 12, 30)) return QStringLiteral("");
                    if (d.isValid()) return ISO8601Text(d);
                }
            }
            const QDateTime dt = fld->AsDateTime();
            if (BlankIfZero && DateTimeToDouble(dt) == 0) return QStringLiteral("");
            // ISO8601Text is given ftDateTime for a timestamp, so both types get the same form.
            const TFieldType t = fld->DataType() == ftTimeStamp ? ftDateTime : fld->DataType();
            return ISO8601Text(t, dt, u' ');
        }
        case ftFloat:
        case ftCurrency:
            if (BlankIfZero && fld->AsFloat() == 0) return QStringLiteral("0");
            return real(fld->AsFloat());
        default:
            return {};
        }
    }
    if (!Value) return {};
    switch (Value->typeId()) {
    case QMetaType::Bool:
        return Value->toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Double:
    case QMetaType::Float:
        // A floating-point value in a cell of another type gives a null text and keeps the text it
        // already has.
        return CellType == ctDouble || CellType == ctCurrency ? real(Value->toDouble()) : QString();
    default: {
        const QString iso = ISO8601Text(*Value, u' ');
        if (!iso.isEmpty()) return iso;
        // Other values in a Boolean column, such as the integer 1, are reduced to TRUE or FALSE.
        if (CellType == ctBoolean)
            return Value->toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        return {};
    }
    }
}

// Tells a null from an empty text, which decides between SQLNULL and a quoted empty literal in
// WriteData. The cheap answers come first: the field, a text that is not empty, the value in the
// cell. Only then is the source asked again.
bool TQVExportToSQL::CellIsNull(const TQVXCell& Cell) {
    if (Cell.Field) return Cell.Field->IsNull();
    if (!Cell.Text.isEmpty()) return false;
    // An empty text without a field: the source value, or the source's.
    if (Cell.Value) return VarIsEmptyOrNull(*Cell.Value);
    // k counts the exported columns alone, so the column found is the one whose place among them
    // equals FColNo.
    int k = 0;
    for (const auto& cp : Columns) {
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        if (k++ != FColNo) continue;
        switch (c->ColumnKind) {
        case ckField:
            return FSourceDataEngine && VarIsEmptyOrNull(FSourceDataEngine->GetFieldValue(c));
        case ckSysVar:
            return VarIsEmptyOrNull(GetSysValue(c->FieldName));
        case ckConstant:
            return false;
        }
    }
    return false;
}

// Writes a raw value without making a text of it first. Every return of false comes before the
// first output, so WriteData can still write the whole cell in the usual way.
bool TQVExportToSQL::WriteRawData(TQVXCell& Cell) {
    // Raw cells are never null and their fields are of their declared type:
    // numbers unquoted, texts and dates quoted.
    if (!IsDataArea || !OutputStream) return false;
    const QChar q = ValueQuote();
    // The quote is compared with single bytes below, which works only for an ASCII character.
    if (q.unicode() >= 0x80) return false;
    const char qc = char(q.unicode());
    const QChar dec = FormatSettings().DecimalSeparator;
    char buf[40];
    switch (Cell.Raw.Kind) {
    case TRawFieldValue::rvInteger:
    case TRawFieldValue::rvDouble: {
        if (Portable() && Cell.Field->DeclaredType() == ftFloat) {
            // The shortest text that reads back as the value.
            const double v =
                Cell.Raw.Kind == TRawFieldValue::rvDouble ? Cell.Raw.Double : double(Cell.Raw.Int);
            // Infinity and NaN have no plain numeric literal, so they are left to the text path,
            // which can quote them.
            if (!std::isfinite(v)) return false;
            // Empties the text but keeps the buffer for the following cells.
            FCell.resize(0);
            AppendShortestDouble(FCell, v);
            if (!IsNumericLiteral(FCell)) return false;
            Statistic.CurrentCol = Cell.Col;
            WriteString(FCell);
            break;
        }
        // A comma as decimal separator would have the value quoted.
        if (Cell.Raw.Kind == TRawFieldValue::rvDouble && !q.isNull() && dec == u',') return false;
        const int n = RawNumberChars(Cell, buf);
        char16_t w[40];
        // IsNumericLiteral reads UTF-16, so the ASCII digits are widened for the test. The output
        // below still uses the bytes in buf.
        for (int i = 0; i < n; ++i) w[i] = char16_t(static_cast<unsigned char>(buf[i]));
        if (n == 0 || !IsNumericLiteral(QStringView(w, n))) return false;
        Statistic.CurrentCol = Cell.Col;
        PutAscii(buf, size_t(n));
        break;
    }
    case TRawFieldValue::rvUtf8: {
        const char* p = Cell.Raw.Text;
        const int n = Cell.Raw.Bytes;
        // The bytes go out unchanged, so this has to hold for the output encoding; otherwise the
        // text path converts them.
        if (!TQVXByteWriter::Utf8Writable(p, size_t(n), OutputEncoding())) return false;
        // A quote inside the text, or a CR in a portable dialect, needs the work of AppendQuoted
        // and therefore the text path. Without a quote character nothing is escaped and the scan
        // is not needed.
        if (!q.isNull())
            for (int i = 0; i < n; ++i)
                if (p[i] == qc || (p[i] == '\r' && Portable())) return false;
        Statistic.CurrentCol = Cell.Col;
        WriteString(FQuote);
        PutAscii(p, size_t(n));
        WriteString(FQuote);
        break;
    }
    case TRawFieldValue::rvDate: {
        // The portable dialects write ISO dates.
        if (!Portable() || q.isNull() || (qc >= '0' && qc <= '9') || qc == '-') return false;
        Statistic.CurrentCol = Cell.Col;
        WriteString(FQuote);
        PutAscii(Cell.Raw.Text, size_t(Cell.Raw.Bytes)); // yyyy-mm-dd, digits checked
        WriteString(FQuote);
        break;
    }
    default:
        return false;
    }
    // No separator after the last value: with FLastExportColumnIndex 3, columns 0 and 1 are
    // followed by one and column 2 is not.
    if (Cell.Col < FLastExportColumnIndex - 1) WriteString(FSep);
    return true;
}

// Tries the raw path, then settles in turn whether the cell is null, its text, whether it needs
// quotes and whether it is binary. The output at the end tests binary first, then null, then a
// missing quote character, and only then the quoting.
void TQVExportToSQL::WriteData(TQVXCell& Cell) {
    if (Cell.HasRaw() && WriteRawData(Cell)) return;
    // The text has to exist before CellIsNull, which takes a text that is not empty as proof of a
    // value.
    Cell.MakeText();
    const bool isNull = IsDataArea && CellIsNull(Cell);
    PrepareCell(Cell);
    if (!IsDataArea) {
        // Header and footer lines become comments; "*/" in the text would
        // end the comment early and "/*" open a nested one.
        FCell = Cell.Text;
        FCell.replace(QLatin1StringView("*/"), QLatin1StringView("* /"));
        FCell.replace(QLatin1StringView("/*"), QLatin1StringView("/ *"));
        WriteString(QStringLiteral("/* ") + FCell + QStringLiteral(" */"));
        return;
    }
    if (Portable() && !Cell.Field && !isNull && Cell.Value) {
        // Values of sources without fields as typed literals.
        const QString s = PortableText(nullptr, Cell.Value, Cell.Type);
        // Cells with a field are left out above because GetFieldStr already applies PortableText
        // to them.
        if (!s.isNull()) Cell.Text = s;
    }
    const QChar q = ValueQuote();
    const QChar dec = FormatSettings().DecimalSeparator;
    bool quote = false;
    if (!q.isNull()) {
        // A bare 1,5 would be read as two values in the list, so a number with a decimal comma is
        // quoted.
        const bool commaDecimal = dec == u',' && Cell.Text.contains(dec);
        if (!Cell.Field) {
            switch (Cell.Type) {
            case ctString:
            case ctDateTime:
            case ctDate:
            case ctCurrency:
            case ctTime:
            case ctMEMO:
                quote = true;
                break;
            case ctDouble:
                quote = commaDecimal;
                break;
            default:
                break;
            }
            // Graphic and BLOB cells are text as well.
            if (Cell.Type == ctGraphic || Cell.Type == ctBLOB) quote = true;
        } else if (Cell.Type != ctBlank) {
            const bool numeric = IsNumericField(Cell.Field);
            // Boolean fields are not quoted at this point; the output step below looks at their
            // text and decides.
            quote = (!numeric && Cell.Field->DataType() != ftBoolean) || (numeric && commaDecimal);
        }
    }
    // Bytes of BLOB fields (not memos) and of BLOB and graphic cells as a
    // binary literal: inside a text literal they would not survive the
    // script's character set, and a NUL byte ends the script there.
    bool binary = false;
    QByteArray bytes;
    if (!isNull && !q.isNull()) {
        if (Cell.Field) {
            const TFieldType t = Cell.Field->DataType();
            binary = Cell.Field->IsBlob() && t != ftMemo && t != ftFmtMemo && t != ftWideMemo &&
                     t != ftOraClob;
            // An empty value is an empty binary string in the portable forms.
            if (binary && Cell.Text.isEmpty() && !Portable()) binary = false;
        } else {
            binary = (Cell.Type == ctBLOB || Cell.Type == ctGraphic) && !Cell.Text.isEmpty();
        }
        // A text an event put in its place stays a text.
        for (QChar c : Cell.Text)
            if (c.unicode() > 0xFF) binary = false;
        // Without a field value the bytes come from the text, one per character. The loop above
        // has made sure that no character is beyond 0xFF, so toLatin1 loses nothing.
        if (binary) {
            if (Cell.Field && Cell.Value)
                bytes = Cell.Field->AsBytes();
            else
                bytes = Cell.Text.toLatin1();
        }
    }
    if (binary) {
        FCell.resize(0);
        AppendBinary(FCell, bytes);
        WriteString(FCell);
    } else if (isNull) {
        WriteString(SQLOptions.SQLNULL);
    } else if (q.isNull()) {
        WriteString(Cell.Text); // raw values, as the application asked
    } else {
        if (!quote) {
            // An unquoted value must be one literal; anything else is text.
            if (Cell.Text.isEmpty())
                WriteString(SQLOptions.SQLNULL);
            else if (IsNumericLiteral(Cell.Text))
                WriteString(Cell.Text);
            else {
                // TRUE and FALSE stand as they are; other Boolean texts
                // (Yes, No ...) would be read as column names.
                const bool word = (Cell.Type == ctBoolean ||
                                   (Cell.Field && Cell.Field->DataType() == ftBoolean)) &&
                                  (Cell.Text.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
                                   Cell.Text.compare(u"FALSE", Qt::CaseInsensitive) == 0);
                // In a column meant to be bare, 12.5 and TRUE are written as they are, an empty
                // text becomes NULL, and a text such as N/A sets quote and is written by the next
                // block.
                if (word)
                    WriteString(Cell.Text);
                else
                    quote = true;
            }
        }
        // A separate test and not an else branch, because the block above may have just set quote.
        if (quote) {
            // Most texts need no change inside and are written directly between the quotes, which
            // saves a copy into FCell.
            if (Cell.Text.contains(q) || (Portable() && Cell.Text.contains(u'\r'))) {
                FCell.resize(0);
                AppendQuoted(FCell, Cell.Text, q);
                WriteString(FCell);
            } else {
                WriteString(FQuote);
                WriteString(Cell.Text);
                WriteString(FQuote);
            }
        }
    }
    if (Cell.Col < FLastExportColumnIndex - 1) WriteString(FSep);
}

} // namespace QVX
