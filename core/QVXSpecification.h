// Specification files: the text form of a component's settings, its value
// escapes, encodings and key lookup.
#pragma once

#include <QVExport/core/ExportDS.h>

#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace QVX {

// A specification that cannot be read: names the file (when known) and the
// line, counted from 1.
class EQVXSpecificationError : public Exception {
public:
    EQVXSpecificationError(const QString& FileName, int Line, const QString& Reason);
    const QString& FileName() const { return FFileName; }
    int Line() const { return FLine; }
    const QString& Reason() const { return FReason; }

private:
    QString FFileName;
    int FLine;
    QString FReason;
};

// Value escapes.
//
// A file that contains the key ValueEscapes=1 (every file this library
// writes) stores its values escaped; in such a file a backslash followed by
//   \  r  n  ,
// stands for a backslash, CR, LF and (inside font items) a comma, and \uXXXX
// (four hex digits) for the character of that code.
// Any other backslash is an ordinary character, and a backslash is doubled
// only where one of those letters (or a character written as an escape)
// follows it, so paths such as C:\Data\x.txt are written unchanged.
// Files without the key (older files) are read as they stand: their values
// are never unescaped, so C:\temp or \\server\share keep their meaning.
inline constexpr char16_t kSpecEscapesKey[] = u"ValueEscapes";

// Escapes S for a value. seFontItem also escapes commas; seMapName writes a
// blank at either end as \uXXXX (mapping names are trimmed when read);
// seMapField also does so for a blank that would form " = " with what
// follows, so that the field name ends at the first " = ".
enum TSpecEscapeFlag { seFontItem = 1, seMapName = 2, seMapField = 4 };
QString SpecEscape(const QString& S, int Flags = 0);
QString SpecUnescape(const QString& S);
// Splits a font specification at commas that are not escaped (Escaped) or
// at every comma (older files); items are unescaped when Escaped.
QStringList SpecSplitFontItems(const QString& S, bool Escaped);

// Bytes of the lines, each followed by CR LF, in the encoding of the
// character set with its byte-order mark: UTF-16 LE for csUnicode, UTF-8 for
// csUTF8, else Windows-1252 without a mark. 8-bit text that has a character
// outside the code page is written as UTF-8 with its mark instead, so that
// nothing is lost.
QByteArray EncodeSpecificationLines(const QStringList& Lines, TCharacterSet CharacterSet);
// Lines of a specification's bytes: a UTF-8 or UTF-16 (LE/BE) byte-order
// mark selects the encoding; UTF-16 without a mark is recognised by its zero
// bytes; anything else is Windows-1252. Lines end at CR LF, CR or LF.
// Throws EQVXSpecificationError for a truncated UTF-16 text or invalid UTF-8.
QStringList DecodeSpecificationText(const QByteArray& Data, const QString& SourceName = {});

// Names of the settings objects a component publishes through
// PublishedGadget: DataFormats, SendTo, ExportStyle, Statistic, PageSetup
// and those of its format (XMLTags, RTFOptions, ...).
QStringList PublishedGadgetNamesOf(TQVXCustomBaseComponent& C);

// Published properties in a specification. The keys of the fixed layout
// hold the settings of the export base; every other published property that
// is stored and writable has a key of its own: a property of the component
// under its name (qualified by its class, "Class.Name", where the name is a
// key of the fixed layout), one of a settings object as "Object.Property".
// Those of the base classes and their settings objects are written in
// [Settings], those of the format in the section named like TableType
// ([SQL], [XML], ...; [TextFile] for Text, whose name the fixed layout
// takes). Values: Booleans 1/0, numbers in decimal, floats with
// ".", characters as Translate hexadecimal, texts escaped, enumerations by
// value name (sets as names joined by "|"), where a format's layout fixes a
// number (FieldNameCharCase of [SQL]) by number; string lists as "Key.Count"
// and the lines "Key0", "Key1", ... Loading accepts names (without regard to
// case) and numbers; a value that does not convert, and a missing key, keep
// the current value. "Header.Count" and "Footer.Count" in [Settings] keep
// empty header and footer lines; without them the lines end at the first
// empty one. ColumnSource, the binding to the data source, is not stored.
// A file with escapes (this version's) restores FileName as it was; in
// older files the format's extension replaces the loaded one.

// Key lookup over the lines of a specification: keys without regard to case
// or section, the first occurrence counts. Components that add keys of their
// own append them in SaveSpecificationToStringList (the stream and file
// operations call it), escaped with SpecEscape, and read them with this
// reader in LoadSpecificationFromStrings. The constructor checks every line
// and throws EQVXSpecificationError for one that is neither empty, a comment
// (";"), "[section]" nor "key=value".
class TQVXSpecificationReader {
public:
    explicit TQVXSpecificationReader(const QStringList& Lines, const QString& SourceName = {});

    bool Contains(const QString& Key) const;
    // The value, unescaped when the file uses escapes; empty when missing.
    QString Value(const QString& Key) const;
    QString RawValue(const QString& Key) const;
    bool Escaped() const { return FEscaped; }
    const QString& SourceName() const { return FSourceName; }

private:
    QHash<QString, QString> FValues; // key in lower case
    bool FEscaped = false;
    QString FSourceName;
};

// A connection text without its password (an ODBC PWD or Password
// attribute, the password of a URL), as specification files keep it.
QString WithoutSecrets(const QString& Connection);

} // namespace QVX
