// XLS and Excel XML take dates, times and date-times from the cell's value
// where the run's formats let them see what the text would show; the file
// must be the one the text gives. The cell level compares the value's answer
// with the text's over many formats and values; the file level exports the
// same awkward table typed and forced through texts (a no-op
// OnGetCellParams) and compares the bytes; xlrd reads a BIFF8 file back.
#include "TestUtil.h"
#include <QVExport/platform/MemDataSet.h>
#include <QVExport/writers/QVX2EXML.h>
#include <QVExport/writers/sheet/QVXCellDates.h>
#include <QVExport/writers/sheet/QVXCellText.h>
#include <QVExport/writers/xls/QVX2XLS.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace QVX;
using namespace QVXTest;

namespace {

// Formats of a run: the date and time formats and the characters they use,
// and which cells the value answers for (else the text decides): dates and
// times for BIFF; dates, times after a date and times alone for XML.
struct TFormats {
    // Date and Time become the thread's ShortDateFormat and LongTimeFormat in TUseFormats, so each
    // text in the tests is made with them and parsed under them.
    const char* Date;
    const char* Time;
    // A zero DateSep turns into a null QChar, which stands for having no date separator at all;
    // one row below relies on it.
    char16_t DateSep, TimeSep, Decimal;
    const char* Am = "AM";
    const char* Pm = "PM";
    // A false flag forbids the value to answer; a true one obliges it to, as long as the cell
    // holds its natural kind of value and the text parses. XmlTime is the time part of a
    // date-time, XmlTimeAlone a cell of type ctTime.
    bool BiffDate = true, BiffTime = true, XmlDate = true, XmlTime = true, XmlTimeAlone = true;
};

// RunFormats points at rows 1, 3 and 5 by index, so a new row belongs at the end, or those indexes
// have to move with it.
const TFormats FormatTable[] = {
    {"yyyy-mm-dd", "hh:nn:ss", u'-', u':', u'.'},
    {"M/d/yyyy", "h:mm:ss AMPM", u'/', u':', u'.'},
    {"dd.mm.yy", "hh:nn", u'.', u':', u','},
    // One separator for dates and times: a time alone reads as a date there.
    {"d.M.yyyy", "H.mm.ss", u'.', u'.', u',', "AM", "PM", true, true, true, true, false},
    {"yyyy/mm/dd", "hh:nn:ss.zzz", u'/', u':', u'.'},
    {"dd/mm/yyyy", "hh:nn:ss,zzz", u'/', u':', u','},
    // A leading four-digit year is read as year, month, day.
    {"yyyy/dd/mm", "hh:mm:ss", u'/', u':', u'.'},
    {"m/d/yy", "h:mm am/pm", u'/', u':', u'.'},
    {"d-m-yyyy", "h:nn:ss a/p", u'-', u':', u'.', "AM", "PM", true, true, true, false, false},
    // Milliseconds of one digit read back as tenths.
    {"yy.mm.dd", "hh:nn:ss.z", u'.', u':', u'.', "AM", "PM", true, false, true, false, false},
    // A date separator that is the time separator makes the date a time.
    {"yyyy.mm.dd", "hh:nn", u'/', u'.', u',', "vorm.", "nachm.", true, true, false, true, true},
    {"YYYY-MM-DD", "HH:NN:SS", u'-', u':', u'.'},
    {"yyyymmdd", "hhnnss", u'/', u':', u'.', "AM", "PM", false, false, false, false, false},
    {"dd mmm yyyy", "hh:nn:ss", u'/', u':', u'.', "AM", "PM", false, true, false, true, true},
    {"yyyy/mm/dd", "h:mm:ss AMPM", 0, u':', u'.', "AM", "PM", false, true, false, true, true},
    {"ddd d/m/yyyy", "'at' hh:nn", u'/', u':', u'.', "AM", "PM", false, false, false, false, false},
    {"d/m/yyyy", "hh:nn:ss AMPM", u'/', u':', u'.', "", "PM", true, false, true, false, false},
};

// Sets the thread's formats for a scope.
class TUseFormats {
public:
    // The copy is taken in the initializer list, before the body starts to write through the
    // reference; taken later it would save the new formats instead of the old.
    explicit TUseFormats(const TFormats& F) : FSaved(FormatSettings()) {
        TFormatSettings& fs = FormatSettings();
        fs.ShortDateFormat = QString::fromLatin1(F.Date);
        fs.LongTimeFormat = QString::fromLatin1(F.Time);
        fs.DateSeparator = QChar(F.DateSep);
        fs.TimeSeparator = QChar(F.TimeSep);
        fs.DecimalSeparator = QChar(F.Decimal);
        fs.TimeAMString = QString::fromLatin1(F.Am);
        fs.TimePMString = QString::fromLatin1(F.Pm);
    }
    // Puts back the whole settings object, including members the constructor left alone, so a test
    // cannot pass its formats on to the next one.
    ~TUseFormats() { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

std::vector<QDate> AwkwardDates() {
    // The loop below adds three dates for each listed year: 31 January, the last day of February
    // and 31 December. The February day is 29 minus one when the year does not divide by 4, so
    // 1949 gives 28 and 1976 gives 29.
    std::vector<QDate> d = {
        QDate(1, 1, 1),      QDate(50, 6, 15),   QDate(99, 12, 31),   QDate(100, 1, 1),
        QDate(999, 2, 28),   QDate(1800, 1, 1),  QDate(1899, 12, 29), QDate(1899, 12, 30),
        QDate(1899, 12, 31), QDate(1900, 1, 1),  QDate(1900, 2, 28),  QDate(1900, 3, 1),
        QDate(1904, 2, 29),  QDate(1970, 1, 1),  QDate(2000, 2, 29),  QDate(2024, 2, 29),
        QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-44, 3, 15)};
    // Two-digit years around the windows of both parsers.
    for (int y : {1949, 1950, 1975, 1976, 1977, 2049, 2050, 2075, 2076, 2077, 2096})
        for (int m : {1, 2, 12}) d.push_back(QDate(y, m, m == 2 ? 29 - (y % 4 != 0) : 31));
    // With a two-digit year this date and the next have the same text, for example 29.02.28, so
    // the parser can return only one of the two years. The value's answer has to follow the text
    // even where that changes the century.
    d.push_back(QDate(2028, 2, 29));
    d.push_back(QDate(1928, 2, 29));
    return d;
}

std::vector<QTime> AwkwardTimes() {
    std::vector<QTime> t = {QTime(0, 0),        QTime(0, 0, 0, 1),     QTime(0, 0, 0, 999),
                            QTime(0, 0, 1),     QTime(0, 59, 59, 500), QTime(11, 59, 59, 999),
                            QTime(12, 0),       QTime(12, 0, 0, 5),    QTime(12, 30, 0, 50),
                            QTime(13, 1, 2, 3), QTime(23, 59, 59),     QTime(23, 59, 59, 999),
                            QTime(9, 5, 7, 123)};
    // Adds the hours 0, 5, 10, 15 and 20 with scattered smaller parts: hour 15 gives minute 105 %
    // 60 = 45, second 195 % 60 = 15 and 615 milliseconds.
    for (int h = 0; h < 24; h += 5) t.push_back(QTime(h, (h * 7) % 60, (h * 13) % 60, h * 41));
    return t;
}

// The text a value gets (engine cells: their variant's text).
QString TextOf(const QVariant& v) {
    // A plain date takes its own route through DateToStr; times, date-times and nulls of other
    // types go through VarToStr. The comparison is only meaningful while this matches the text the
    // writers produce.
    if (v.typeId() == QMetaType::QDate) return DateToStr(v.toDate());
    return VarToStr(v);
}

// Stricter than ==: a difference in the last bit fails, and so does 0.0 against -0.0. Serials are
// written as raw doubles in a binary file, where either would change the bytes.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Checks both directions for every format, value and cell type. If the value answers, its result
// must equal what the text parses to; if it declines, there must be a reason, such as a format
// flag, a year out of range or a text that does not parse.
TEST(SheetTypedDates, ValuesReadAsTheirTexts) {
    std::vector<QVariant> values;
    for (const QDate& d : AwkwardDates()) values.push_back(d);
    for (const QTime& t : AwkwardTimes()) values.push_back(t);
    // Crosses 54 dates with 18 times, which makes 972 date-times and most of the test's running
    // time; another date or time multiplies through formats and cell types as well.
    for (const QDate& d : AwkwardDates())
        for (const QTime& t : AwkwardTimes()) values.push_back(QDateTime(d, t));
    // A null date has year 0 and so counts as out of range below. A null time gets the substitute
    // year 2000, so the range does not excuse it from an answer; only its text or the formats can.
    values.push_back(QDate());
    values.push_back(QTime());
    for (const TFormats& f : FormatTable) {
        SCOPED_TRACE(testing::Message() << f.Date << " " << f.Time);
        TUseFormats use(f);
        // Created after the formats are in force and anew for each row, so no instance is used
        // under formats other than those it was made with.
        TQVXCellDates dates;
        for (const QVariant& v : values) {
            // Each value is tried in all three cell types, so mismatches such as a time in a date
            // cell are covered too. Those may be left to the text, but an answer given for them
            // must still agree with it.
            for (TCellType type : {ctDate, ctTime, ctDateTime}) {
                TQVXCell cell;
                cell.Type = type;
                // The cell points into the vector, so values must not grow while this loop runs.
                cell.Value = &v;
                cell.TextSkipped = true;
                const QString text = TextOf(v);
                SCOPED_TRACE(testing::Message()
                             << int(type) << " \"" << text.toStdString() << "\"");
                double expected = 0;
                // A time cell accepts a time alone first and falls back to a full date-time; date
                // and date-time cells go straight to the date-time parser. The order matters
                // because both calls write their result to the same variable.
                const bool parsed = type == ctTime ? TextToSerialTime(text, expected) ||
                                                         TextToSerialDateTime(text, expected)
                                                   : TextToSerialDateTime(text, expected);
                // The combinations whose text is the cell's kind of value.
                const int id = v.typeId();
                const bool natural = (type == ctDate && id == QMetaType::QDate) ||
                                     (type == ctTime && id == QMetaType::QTime) ||
                                     (type == ctDateTime && id == QMetaType::QDateTime);
                // Times have no year, so 2000 stands in to let them pass the range check. The
                // years -44 and 10000 from AwkwardDates fail it, which permits leaving them to the
                // text.
                const int year = id == QMetaType::QDate       ? v.toDate().year()
                                 : id == QMetaType::QDateTime ? v.toDateTime().date().year()
                                                              : 2000;
                const bool inRange = year >= 1 && year <= 9999;
                // What the formats let the value answer for.
                const bool biffMay = type == ctTime ? f.BiffTime : f.BiffDate;
                // biffMay is the loose condition and biffAll the strict one. For a date-time cell
                // under "yy.mm.dd" with "hh:nn:ss.z", BiffDate is true and BiffTime false: the
                // value may answer, since biffMay holds, but need not, since biffAll does not.
                const bool biffAll = type == ctDate   ? f.BiffDate
                                     : type == ctTime ? f.BiffTime
                                                      : f.BiffDate && f.BiffTime;
                const bool xmlMay = type == ctTime ? f.XmlTimeAlone : f.XmlDate;
                // The same split for XML, except that a time cell depends on XmlTimeAlone and the
                // time in a date-time on XmlTime. With "." as the only separator the first is
                // false and the second true, so 1.2.2024 3.04.05 must be answered while 3.04.05
                // alone must not.
                const bool xmlAll = type == ctDate   ? f.XmlDate
                                    : type == ctTime ? f.XmlTimeAlone
                                                     : f.XmlDate && f.XmlTime;
                double serial = 0;
                if (dates.BiffSerial(cell, serial)) {
                    EXPECT_TRUE(biffMay) << "answered for formats it cannot read";
                    EXPECT_TRUE(parsed) << "the text is no date";
                    EXPECT_TRUE(SameBits(serial, expected)) << serial << " text: " << expected;
                } else {
                    // Declining is a failure only when all four conditions hold; without this
                    // check an implementation that never answered would pass.
                    EXPECT_FALSE(natural && parsed && inRange && biffAll) << "left to the text";
                }
                QDate d, ed;
                QTime t, et;
                bool hd = false, ht = false, ehd = false, eht = false;
                // The expected side reads the text into a date, a time and a flag for each, so a
                // date at midnight and a date without a time stay distinct.
                const bool read = TryTextToDateTime(text, ed, et, ehd, eht);
                if (dates.XmlDateTime(cell, d, t, hd, ht)) {
                    EXPECT_TRUE(xmlMay) << "answered for formats it cannot read";
                    EXPECT_TRUE(read) << "the text is no date";
                    EXPECT_EQ(hd, ehd);
                    EXPECT_EQ(ht, eht);
                    // A part the text does not have is not compared; the flags checked above
                    // already settle whether it is present.
                    if (ehd) {
                        EXPECT_EQ(d, ed);
                    }
                    if (eht) {
                        EXPECT_EQ(t, et);
                    }
                } else {
                    EXPECT_FALSE(natural && read && inRange && xmlAll) << "left to the text";
                }
            }
        }
    }
}

// ---- files -----------------------------------------------------------------

struct TWriterCase {
    const char* Name;
    // A factory and not a shared writer, because each export needs a fresh object with no settings
    // or state left from the run before.
    std::function<std::unique_ptr<TQVExportToCellFile>()> Make;
};

// The position counts: the read-back test takes element 4 as BIFF8 and stops if the name there
// differs.
std::vector<TWriterCase> Writers() {
    std::vector<TWriterCase> w;
    const std::pair<const char*, TQVExportXLSVersion> xls[] = {{"XLS BIFF2", exvExcel2},
                                                               {"XLS BIFF3", exvExcel3},
                                                               {"XLS BIFF4", exvExcel4},
                                                               {"XLS BIFF5", exvExcel5},
                                                               {"XLS BIFF8", exvExcel8}};
    // The lambda copies v through an init-capture, as it outlives both the loop variable and the
    // local array. The names are string literals, so keeping their pointers is fine.
    for (const auto& [name, v] : xls)
        w.push_back({name, [v = v] {
                         // Version belongs to the XLS writer and is set before the pointer is
                         // converted to the base type that Make returns.
                         auto x = std::make_unique<TQVExportToXLS>();
                         x->Version = v;
                         return std::unique_ptr<TQVExportToCellFile>(std::move(x));
                     }});
    w.push_back({"Excel XML", [] { return std::make_unique<TQVExportToExcelXML>(); }});
    return w;
}

// Rows of awkward values: D (date), T (time), DT (date-time), and for the
// engine a date-time in a date column, a date in a date-time column.
struct TRow {
    QVariant D, T, DT;
};

std::vector<TRow> AwkwardRows() {
    const QDate days[] = {QDate(1899, 12, 30), QDate(1899, 12, 31), QDate(1900, 2, 28),
                          QDate(1900, 3, 1),   QDate(9999, 12, 31), QDate(1850, 7, 4),
                          QDate(2024, 2, 29),  QDate(2077, 1, 1),   QDate(1960, 2, 29)};
    const QTime times[] = {QTime(0, 0, 0, 1), QTime(12, 34, 56, 789), QTime(23, 59, 59, 999),
                           QTime(0, 0),       QTime(12, 0),           QTime(0, 30, 15, 500)};
    std::vector<TRow> rows;
    // Nine days by six times give 54 rows, and the NULL row inserted at index 3 makes 55. Each row
    // holds the same day and time separately and combined, so the columns can be checked against
    // each other.
    for (const QDate& d : days)
        for (const QTime& t : times) rows.push_back({d, t, QDateTime(d, t)});
    // NULLs between values (readers drop blank rows at the end).
    rows.insert(rows.begin() + 3, TRow{QVariant(), QVariant(), QVariant()});
    return rows;
}

enum class TSource { DataSet, Engine };

// A run's date formats: by DataFormats (ReplaceDateFormats) or the thread's.
struct TRunFormats {
    const char* Name;
    // Called only while Thread is null. The entries with a Thread leave it empty, and calling an
    // empty std::function throws.
    std::function<void(TQVXDataFormats&)> Set;
    const TFormats* Thread = nullptr;
};

std::vector<TRunFormats> RunFormats() {
    // The first four entries describe their formats through DataFormats, the last three borrow
    // rows of FormatTable. That table is static, so the pointers stay valid after this function
    // returns.
    return {
        {"ISO",
         [](TQVXDataFormats& f) {
             f.DateOrder = doYMD, f.DateSeparator = u'-', f.TimeSeparator = u':';
             f.FourDigitYear = f.LeadingZerosInDate = true;
         }},
        {"d.m.yy",
         [](TQVXDataFormats& f) {
             f.DateOrder = doDMY, f.DateSeparator = u'.', f.TimeSeparator = u':';
             f.FourDigitYear = f.LeadingZerosInDate = false;
         }},
        {"y/d/m",
         [](TQVXDataFormats& f) {
             f.DateOrder = doYDM, f.DateSeparator = u'/', f.TimeSeparator = u'.';
             f.FourDigitYear = true;
         }},
        {"no separator",
         [](TQVXDataFormats& f) {
             f.DateOrder = doDMY, f.DateSeparator = QChar(), f.TimeSeparator = QChar();
             f.FourDigitYear = true;
         }},
        {"AM/PM", {}, &FormatTable[1]},
        {"milliseconds", {}, &FormatTable[5]},
        {"one separator", {}, &FormatTable[3]},
    };
}

QByteArray ReadFile(const QString& f) {
    QFile file(f);
    // A file that cannot be opened gives an empty array, the same as an empty file; callers
    // therefore check for emptiness before they trust a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Exports the awkward rows typed or with texts for every cell.
QByteArray Export(const TWriterCase& c, const TRunFormats& rf, TSource Source, bool Typed,
                  const QString& File) {
    // Declared first so that it is destroyed last: the thread's formats stay in force until the
    // writer, the sources and the final read are done. It stays empty when the run uses
    // DataFormats.
    std::optional<TUseFormats> use;
    if (rf.Thread) use.emplace(*rf.Thread);
    auto w = c.Make();
    Quiet(*w);
    w->Options |= soExportBlankValues;
    w->AddTitle = true;
    w->DataFormats.UseRegionalSettings = false;
    if (rf.Thread) {
        w->DataFormats.ReplaceDateFormats = false;
        // The separators are repeated here so that DataFormats and the thread's settings agree
        // during the run.
        w->DataFormats.DateSeparator = QChar(rf.Thread->DateSep);
        w->DataFormats.TimeSeparator = QChar(rf.Thread->TimeSep);
        w->DataFormats.DecimalSeparator = QChar(rf.Thread->Decimal);
    } else {
        w->DataFormats.ReplaceDateFormats = true;
        w->DataFormats.DecimalSeparator = u'.';
        rf.Set(w->DataFormats);
    }
    // The extension comes from the writer, so callers pass a base name; the read-back test relies
    // on the lower case when it appends ".xls" itself.
    const QString file = File + w->Extension().toLower();
    w->SetFileName(file);
    // The handler leaves its reference parameters untouched, so any difference between the two
    // files comes from the path taken and not from changed cell contents.
    if (!Typed)
        w->OnGetCellParams = [](QObject*, TField*, QString&, TFont&, TAlignment&, TColor&,
                                TCellType&) {};
    const std::vector<TRow> rows = AwkwardRows();
    // Both sources and the engine are declared outside the branches because the writer is given
    // pointers to them and uses them later, in Execute.
    TMemDataSet ds;
    TSampleTable t;
    std::unique_ptr<TQVXVirtualDataEngine> engine;
    if (Source == TSource::DataSet) {
        ds.AddFieldDef(QStringLiteral("D"), ftDate);
        ds.AddFieldDef(QStringLiteral("T"), ftTime);
        ds.AddFieldDef(QStringLiteral("DT"), ftDateTime);
        ds.Open();
        for (const TRow& r : rows) ds.AppendRecord({r.D, r.T, r.DT});
        w->ColumnSource = csDataSet;
        w->SetDataSet(&ds);
    } else {
        t.Names = {QStringLiteral("D"),     QStringLiteral("T"),     QStringLiteral("DT"),
                   QStringLiteral("DTinD"), QStringLiteral("DinDT"), QStringLiteral("TinDT")};
        // The last three columns cross type and value: a date-time in a date column, a date and a
        // time in date-time columns. Names, types and the values pushed for each row must keep the
        // same order.
        t.Types = {ctDate, ctTime, ctDateTime, ctDate, ctDateTime, ctDateTime};
        for (const TRow& r : rows) t.Rows.push_back({r.D, r.T, r.DT, r.DT, r.D, r.T});
        engine = t.Engine();
        w->ColumnSource = csDataEngine;
        w->SetDataEngine(engine.get());
        t.FillColumns(w->Columns);
    }
    w->Execute();
    // EXPECT and not ASSERT, since the fatal form needs a function returning void; a failed run
    // still goes on to return whatever the file holds.
    EXPECT_EQ(w->ExportResult(), erCompleted) << c.Name;
    return ReadFile(file);
}

// Six writers, seven format sets and two sources make 84 comparisons, each of at least two
// exports. The trace names the combination, as the byte comparison itself says nothing about where
// the files differ.
TEST(SheetTypedDates, ValuesWriteTheBytesTheirTextsWrite) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TWriterCase& c : Writers()) {
        for (const TRunFormats& rf : RunFormats()) {
            for (TSource source : {TSource::DataSet, TSource::Engine}) {
                SCOPED_TRACE(testing::Message()
                             << c.Name << " " << rf.Name
                             << (source == TSource::DataSet ? " dataset" : " engine"));
                // Typed and text output get different names, so neither run can read back the
                // other's file; later combinations overwrite them.
                const QString a = dir.filePath(QStringLiteral("typed"));
                const QString b = dir.filePath(QStringLiteral("text"));
                QByteArray typed, text;
                // The files hold the time of the run: both runs within one second.
                for (int attempt = 0; attempt < 5; ++attempt) {
                    const qint64 start = QDateTime::currentSecsSinceEpoch();
                    typed = Export(c, rf, source, true, a);
                    text = Export(c, rf, source, false, b);
                    // The clock is read before the first export and after the second, so equal
                    // seconds prove that both ran within one. After five attempts the last pair is
                    // compared anyway.
                    if (QDateTime::currentSecsSinceEpoch() == start) break;
                }
                // Two failed reads would both be empty and compare equal, so this has to come
                // before the comparison.
                ASSERT_FALSE(typed.isEmpty());
                EXPECT_TRUE(typed == text) << "files differ";
            }
        }
    }
}

// xlrd sees the typed cells of a BIFF8 file as dates of their values.
TEST(SheetTypedDates, Biff8DatesReadBackAsDates) {
    ASSERT_EQ(Python(QStringLiteral("import xlrd")).ExitCode, 0)
        << "xlrd is missing: install the packages of scripts/packages/xls.txt";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TWriterCase biff8 = Writers()[4];
    ASSERT_STREQ(biff8.Name, "XLS BIFF8");
    const QString base = dir.filePath(QStringLiteral("dates"));
    ASSERT_FALSE(Export(biff8, RunFormats()[0], TSource::Engine, true, base).isEmpty());
    // Reading starts at row 1 to skip the title row. Each cell becomes one tab-separated field: a
    // date in ISO form, "-" for blank, otherwise xlrd's type number and the value's repr, so a
    // text starts with 1:' and a misread type shows up in the failure.
    const char* script = R"PY(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1]); s = b.sheet_by_index(0)
for r in range(1, s.nrows):
    out = []
    for c in range(s.ncols):
        t = s.cell_type(r, c)
        if t == xlrd.XL_CELL_DATE:
            try:
                out.append('%04d-%02d-%02dT%02d:%02d:%02d' % xlrd.xldate_as_tuple(s.cell_value(r, c), b.datemode))
            except xlrd.xldate.XLDateError:  # days before 1900-03-01
                out.append('before:%r' % s.cell_value(r, c))
        elif t == xlrd.XL_CELL_EMPTY or t == xlrd.XL_CELL_BLANK:
            out.append('-')
        else:
            out.append('%s:%r' % (t, s.cell_value(r, c)))
    print('\t'.join(out))
)PY";
    const TRunResult r = Python(QString::fromLatin1(script), {base + QStringLiteral(".xls")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // Dropping empty parts removes only the piece after the last line feed; the NULL row prints as
    // dashes and tabs and so still counts as a line.
    const QStringList lines = QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
    const std::vector<TRow> rows = AwkwardRows();
    ASSERT_EQ(lines.size(), qsizetype(rows.size()));
    // The serial's text: dates from 1900-03-01 on as themselves; times alone
    // on day 0; the seconds shown by the format.
    auto dateText = [](const QDate& d, const QTime& t) {
        return d.toString(u"yyyy-MM-dd") + u'T' + t.toString(u"HH:mm:ss");
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        // The fields follow the engine's columns: 0 D, 1 T, 2 DT, 3 DTinD, 4 DinDT, 5 TinDT.
        const QStringList cells = lines[qsizetype(i)].split(u'\t');
        ASSERT_EQ(cells.size(), 6) << lines[qsizetype(i)].toStdString();
        const TRow& row = rows[i];
        if (row.D.isNull()) {
            for (const QString& k : cells) EXPECT_EQ(k, u"-");
            continue;
        }
        const QDate d = row.D.toDate();
        QTime t = row.T.toTime();
        // Milliseconds are cut, not rounded: 12:34:56.789 is expected as 12:34:56. xlrd rounds to
        // the nearest second, so a serial that kept the fraction would read as 12:34:57 and fail.
        t = QTime(t.hour(), t.minute(), t.second());
        SCOPED_TRACE(dateText(d, t).toStdString());
        // Time cells: fractions of day 0.
        EXPECT_EQ(cells[1], QStringLiteral("0000-00-00T") + t.toString(u"HH:mm:ss"));
        // The time cell is checked before this branch, because a time alone is a date cell for
        // xlrd whatever the row's day is.
        if (d < QDate(1900, 3, 1)) {
            // Their texts: serials below 61 read a day off.
            for (int k : {0, 2, 3, 4}) EXPECT_TRUE(cells[k].startsWith(u"1:'")) << k;
            continue;
        }
        // Column 3 receives a date-time but is a date column, so midnight is expected there;
        // column 4 is a plain date in a date-time column and has no time to show.
        for (int k : {0, 3, 4}) EXPECT_EQ(cells[k], dateText(d, QTime(0, 0))) << k;
        EXPECT_EQ(cells[2], dateText(d, t));
    }
}

} // namespace
