// Format settings, date/time and number format strings, variant helpers.
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

using namespace QVX;

namespace {

// Tuesday, 5 March 2024, 14:07:09.045
const QDateTime Sample(QDate(2024, 3, 5), QTime(14, 7, 9, 45));

// Only the four separators differ from the defaults. Date and time patterns and the month and day
// names stay English, so a test that wants a German date order has to set ShortDateFormat itself.
TFormatSettings German() {
    TFormatSettings FS;
    FS.DecimalSeparator = u',';
    FS.ThousandSeparator = u'.';
    FS.DateSeparator = u'.';
    FS.TimeSeparator = u':';
    return FS;
}

// Keeps the process-wide settings at the US defaults during a test.
class SysUtilsGlobal : public ::testing::Test {
protected:
    // FormatSettings() gives write access to the shared object, so the copy has to be taken before
    // the reset. In the other order Saved would hold the defaults and TearDown could not bring
    // back what was there.
    void SetUp() override {
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings();
    }
    // Runs after a failed assertion too, so a test that switches the decimal separator or loads
    // the regional settings cannot change the results of later tests.
    void TearDown() override { FormatSettings() = Saved; }
    TFormatSettings Saved;
};

} // namespace

TEST(SysUtils, DefaultSettingsAreUsEnglish) {
    TFormatSettings FS;
    EXPECT_EQ(FS.DecimalSeparator, u'.');
    EXPECT_EQ(FS.ThousandSeparator, u',');
    // The size checks are ASSERTs because the fixed indexes below, up to 11 for months and 6 for
    // days, would run past the end of a shorter list.
    ASSERT_EQ(FS.ShortMonthNames.size(), 12);
    ASSERT_EQ(FS.LongMonthNames.size(), 12);
    ASSERT_EQ(FS.ShortDayNames.size(), 7);
    ASSERT_EQ(FS.LongDayNames.size(), 7);
    EXPECT_EQ(FS.ShortMonthNames[0], u"Jan");
    EXPECT_EQ(FS.LongMonthNames[11], u"December");
    // Day lists start at Sunday, whereas QDate::dayOfWeek() runs from Monday as 1 to Sunday as 7.
    // Tuesday is therefore index 2, and Sunday's 7 has to map to index 0.
    EXPECT_EQ(FS.ShortDayNames[0], u"Sun");
    EXPECT_EQ(FS.LongDayNames[6], u"Saturday");
}

// Format and Expected are zero-terminated UTF-16 literals that fromUtf16 reads up to the
// terminator, so a row cannot hold an embedded null character.
struct DTCase {
    const char16_t* Format;
    QDateTime DT;
    const char16_t* Expected;
};

TEST(SysUtils, FormatDateTimeTable) {
    // Passed explicitly to each call, so the table does not depend on the process-wide settings
    // and needs no fixture.
    const TFormatSettings FS;
    // A time of exactly 00:00 makes "c" leave out the blank and the time, giving 3/5/2024 alone.
    // On the 12-hour clock the same hour prints as 12, not 0.
    const QDateTime Midnight(QDate(2024, 3, 5), QTime(0, 0));
    const QDateTime Noon(QDate(2024, 3, 5), QTime(12, 0));
    // One-digit hour, minute and second and zero milliseconds show the padding: "h:n:s.z" gives
    // 9:5:3.0, while two or more letters give 09:05:03. The year shows that "yy" keeps its leading
    // zero, 05.
    const QDateTime Y2005(QDate(2005, 11, 20), QTime(9, 5, 3));
    // The length of a letter run picks the form and its case does not matter: "yyy" already gives
    // four digits, "ddddd" the short date and "dddddd" the long one. An unquoted am/pm mark turns
    // every h into 12-hour form, even an h before it ("ampm h" gives PM 2), and prints in the case
    // it was written in. A mark or n between h and m makes m a month again: "h ampm mm" gives 2 PM
    // 03. An unclosed quote runs to the end of the format.
    const DTCase Cases[] = {
        {u"yyyy-mm-dd", Sample, u"2024-03-05"},
        {u"YYYY-MM-DD", Sample, u"2024-03-05"},
        {u"d/m/yy", Sample, u"5/3/24"},
        {u"yy", Y2005, u"05"},
        {u"y", Y2005, u"05"},
        {u"yyy", Y2005, u"2005"},
        {u"mmm mmmm", Sample, u"Mar March"},
        {u"ddd dddd", Sample, u"Tue Tuesday"},
        {u"ddddd", Sample, u"3/5/2024"},
        {u"dddddd", Sample, u"Tuesday, March 5, 2024"},
        {u"c", Sample, u"3/5/2024 2:07:09 PM"},
        {u"", Sample, u"3/5/2024 2:07:09 PM"},
        {u"c", Midnight, u"3/5/2024"},
        {u"t", Sample, u"2:07 PM"},
        {u"tt", Sample, u"2:07:09 PM"},
        {u"hh:nn:ss.zzz", Sample, u"14:07:09.045"},
        {u"h:n:s.z", Y2005, u"9:5:3.0"},
        {u"hhh:nnn:sss", Y2005, u"09:05:03"},
        {u"s.z", Sample, u"9.45"},
        // m after h (literals between do not count) is minutes
        {u"hh:mm", Sample, u"14:07"},
        {u"h:m", Sample, u"14:7"},
        {u"hh 'x' mm", Sample, u"14 x 07"},
        {u"HH:MM", Sample, u"14:07"},
        {u"mm hh", Sample, u"03 14"},
        {u"hh:nn mm", Sample, u"14:07 03"},
        {u"h ampm mm", Sample, u"2 PM 03"},
        // am/pm
        {u"h:nn am/pm", Sample, u"2:07 pm"},
        {u"h:nn AM/PM", Sample, u"2:07 PM"},
        {u"h:nn Am/pM", Sample, u"2:07 pM"},
        {u"h:nn a/p", Sample, u"2:07 p"},
        {u"h:nn A/P", Y2005, u"9:05 A"},
        {u"h:nn ampm", Sample, u"2:07 PM"},
        {u"hh ampm", Midnight, u"12 AM"},
        {u"h ampm", Noon, u"12 PM"},
        {u"ampm h", Sample, u"PM 2"},
        {u"h 'am/pm' hh", Sample, u"14 am/pm 14"},
        {u"h a", Sample, u"14 a"},
        // literals
        {u"\"yyyy\" yyyy", Sample, u"yyyy 2024"},
        {u"'hh' hh", Sample, u"hh 14"},
        {u"\"open", Sample, u"open"},
        {u"x-q#", Sample, u"x-q#"},
        {u"yyyyee", Sample, u"2024"},
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed format names the row
    // that failed.
    for (const auto& C : Cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(C.Format), C.DT, FS),
                  QString::fromUtf16(C.Expected))
            << QString::fromUtf16(C.Format).toStdString();
}

TEST(SysUtils, FormatDateTimeSeparators) {
    // The / and : in a format are placeholders for DateSeparator and TimeSeparator, which is why
    // the slashes come out as dots here.
    TFormatSettings FS = German();
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn"_qs, Sample, FS), u"05.03.2024 14:07");
    // A null character as separator means that nothing is written in its place, so the digits
    // close up to 20240305 and 140709. The blank between them is ordinary text and stays.
    FS.DateSeparator = QChar(0);
    FS.TimeSeparator = QChar(0);
    EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd hh:nn:ss"_qs, Sample, FS), u"20240305 140709");
    // Quoted separators are literal.
    EXPECT_EQ(FormatDateTime(u"hh\":\"nn"_qs, Sample, FS), u"14:07");
}

TEST(SysUtils, FormatDateTimeNestingStops) {
    TFormatSettings FS;
    // "c" stands for the short date, a blank and the long time. The inner "c" expands no date or
    // time again and leaves only its blank, so the result is two blanks followed by a single
    // 14:07.
    FS.ShortDateFormat = u"c"_qs; // would recurse for ever
    FS.LongTimeFormat = u"hh:nn"_qs;
    EXPECT_EQ(FormatDateTime(u"c"_qs, Sample, FS), u"  14:07");
    // The outer "ddddd" expands to "dd ddddd". The dd gives 05, the blank is copied and the inner
    // "ddddd" gives nothing, hence the trailing blank in the expected text.
    FS.ShortDateFormat = u"dd ddddd"_qs;
    EXPECT_EQ(FormatDateTime(u"ddddd"_qs, Sample, FS), u"05 ");
}

TEST(SysUtils, FormatDateTimeOwnNames) {
    TFormatSettings FS;
    FS.ShortMonthNames = QStringList{u"x"_qs}; // too short: nothing for March
    // Index 2 is Tuesday, the weekday of Sample, because the list begins with Sunday.
    FS.LongDayNames[2] = u"Dienstag"_qs;
    EXPECT_EQ(FormatDateTime(u"[mmm] dddd"_qs, Sample, FS), u"[] Dienstag");
    // An invalid date-time gives empty text instead of zeros or placeholder digits.
    EXPECT_TRUE(FormatDateTime(u"yyyy"_qs, QDateTime(), FS).isEmpty());
}

struct FloatCase {
    const char16_t* Format;
    double Value;
    const char16_t* Expected;
};

// A 0 always prints a digit and a # only a significant one, so "#" turns zero into empty text.
// Surplus integer digits are never cut: "00" with 123 gives 123. Literals between placeholders are
// placed counting from the right, so "000-00" splits 12345 into 123-45.
TEST(SysUtils, FormatFloatTable) {
    const TFormatSettings FS;
    // 1.005 is stored slightly below that value, so rounding the binary number would give 1.00;
    // going through 15 decimal digits first gives 1.01. The section is chosen after rounding:
    // -0.001 becomes zero at two decimals and takes the third section, and -0.04 under "0.0" loses
    // its sign. An empty second or third section falls back to the first, with a minus for
    // negative values. In scientific formats the integer placeholders set the mantissa's width,
    // "00.0E+0" giving 12.3E+3, and a carry moves the exponent: 99999 becomes 1.0E+5.
    const FloatCase Cases[] = {
        {u"0", 0, u"0"},
        {u"#", 0, u""},
        {u"#.##", 0.5, u".5"},
        {u"0.00", 1.5, u"1.50"},
        {u"0.##", 1, u"1"},
        {u"0.##", 1.05, u"1.05"},
        {u"0.0#", 1, u"1.0"},
        {u"00000", 42, u"00042"},
        {u"00", 123, u"123"},
        {u"000-00", 12345, u"123-45"},
        {u".00", 12.3, u"12.30"},
        {u"#,##0.00", 1234567.891, u"1,234,567.89"},
        {u"#,##0", -1234, u"-1,234"},
        {u"0,000", 5, u"0,005"},
        {u"#,##0", 999, u"999"},
        {u"#,##0", 1e20, u"100,000,000,000,000,000,000"},
        {u"0", 12345678901234567890.0, u"12345678901234600000"},
        {u"0.00", 1e-10, u"0.00"},
        {u"#.###", 0.0004, u""},
        // rounding: half away from zero on the 15-digit decimal value
        {u"0", 0.5, u"1"},
        {u"0", 1.5, u"2"},
        {u"0", 2.5, u"3"},
        {u"0", -0.5, u"-1"},
        {u"0", 0.4999, u"0"},
        {u"0.00", 1.005, u"1.01"},
        {u"0.00", -1.005, u"-1.01"},
        {u"0.00", 2.675, u"2.68"},
        {u"0.000", 0.0005, u"0.001"},
        {u"0.00", 999.999, u"1000.00"},
        {u"#,##0.00", 999999.995, u"1,000,000.00"},
        {u"0.0", -0.04, u"0.0"},
        {u"0", -0.0, u"0"},
        // sections
        {u"0.00;(0.00)", -1.5, u"(1.50)"},
        {u"0.00;(0.00)", 1.5, u"1.50"},
        {u"0.00;(0.00);\"zero\"", 0, u"zero"},
        {u"0.00;(0.00);\"zero\"", 0.001, u"zero"},
        {u"0.00;(0.00);\"zero\"", -0.001, u"zero"},
        {u"0.00;(0.00)", 0, u"0.00"},
        {u"0.00;;zero", -2, u"-2.00"},
        {u"0.00;;zero", 0, u"zero"},
        {u"0;-0;", 0, u"0"},
        {u"\"a;b\"0;x0", 3, u"a;b3"},
        {u"0;x0;z;ignored", -3, u"x3"},
        // scientific
        {u"0.00E+00", 12345, u"1.23E+04"},
        {u"0.00E+00", 0.00012345, u"1.23E-04"},
        {u"0.00E+00", -12345, u"-1.23E+04"},
        {u"0.00E+00", 0, u"0.00E+00"},
        {u"0.0E-0", 12345, u"1.2E4"},
        {u"0.0e+000", 1.5, u"1.5e+000"},
        {u"00.0E+0", 12345, u"12.3E+3"},
        {u"0.0E+0", 99999, u"1.0E+5"},
        {u"##0.0E+0", 12345, u"123.5E+2"},
        {u"0.00E+00", 1e300, u"1.00E+300"},
        // literals
        {u"\"$\"#,##0.00", 1234.5, u"$1,234.50"},
        {u"0.00 'kg'", 2, u"2.00 kg"},
        {u"0 \"#0.,\"", 7, u"7 #0.,"},
        {u"[0]", 7, u"[7]"},
        {u"0E", 7, u"7E"},
        {u"0x", -7, u"-7x"},
        {u"", 1.5, u"1.5"},
        {u"0.00", std::numeric_limits<double>::infinity(), u"INF"},
    };
    // Many rows share a format, so the value is printed as well to tell them apart.
    for (const auto& C : Cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf16(C.Format), C.Value, FS),
                  QString::fromUtf16(C.Expected))
            << QString::fromUtf16(C.Format).toStdString() << " " << C.Value;
}

TEST(SysUtils, FormatFloatSeparators) {
    TFormatSettings FS = German();
    // In the format the comma always means grouping and the dot the decimal point, whatever the
    // settings are. Only the characters written to the result come from FS.
    EXPECT_EQ(FormatFloat(u"#,##0.00"_qs, 1234567.5, FS), u"1.234.567,50");
    EXPECT_EQ(FormatFloat(u"0.00E+00"_qs, 1234, FS), u"1,23E+03");
    // A comma after the decimal point does not group.
    EXPECT_EQ(FormatFloat(u"0.0,0"_qs, 1234.5, FS), u"1234,50");
    // With a null separator the grouping request has no effect on the text.
    FS.ThousandSeparator = QChar(0);
    EXPECT_EQ(FormatFloat(u"#,##0"_qs, 1234567, FS), u"1234567");
    FS.ThousandSeparator = QChar(0x202F);
    EXPECT_EQ(FormatFloat(u"#,##0"_qs, 1234, FS), u"1\u202F234");
    // The decimals are still produced without a decimal separator, so 1.5 under "0.00" reads 150.
    FS.DecimalSeparator = QChar(0);
    EXPECT_EQ(FormatFloat(u"0.00"_qs, 1.5, FS), u"150");
}

struct StrCase {
    double Value;
    const char16_t* Expected;
};

// Values are cut to 15 significant digits and trailing zeros are dropped, which hides binary
// noise: 0.1 + 0.2 prints as 0.3. Plain notation ends at 15 integer digits, so 999999999999999 is
// written out and 1e15 becomes 1E15. On the small side 0.00001 is still plain and 0.000001 becomes
// 1E-6.
TEST(SysUtils, FloatToStrTable) {
    const TFormatSettings FS;
    const StrCase Cases[] = {
        {0, u"0"},
        {-0.0, u"0"},
        {1.5, u"1.5"},
        {-1.5, u"-1.5"},
        {0.1, u"0.1"},
        {0.1 + 0.2, u"0.3"},
        {1.0 / 3, u"0.333333333333333"},
        {2.0 / 3, u"0.666666666666667"},
        {100, u"100"},
        {123456.789, u"123456.789"},
        {1e14, u"100000000000000"},
        {999999999999999, u"999999999999999"},
        {1e15, u"1E15"},
        {123456789012345678.0, u"1.23456789012346E17"},
        {1e20, u"1E20"},
        {1.5e20, u"1.5E20"},
        {-1.5e20, u"-1.5E20"},
        {0.0001, u"0.0001"},
        {0.00001, u"0.00001"},
        {0.0000123, u"0.0000123"},
        {0.000001, u"1E-6"},
        {1e-7, u"1E-7"},
        {1.25e-7, u"1.25E-7"},
        {1e308, u"1E308"},
        {std::numeric_limits<double>::min(), u"2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), u"4.94065645841247E-324"},
        {std::numeric_limits<double>::max(), u"1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), u"INF"},
        {-std::numeric_limits<double>::infinity(), u"-INF"},
        {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
    };
    // The comparison is between texts, so the NaN row can match although NaN never equals itself.
    for (const auto& C : Cases)
        EXPECT_EQ(FloatToStr(C.Value, FS), QString::fromUtf16(C.Expected)) << C.Value;
    EXPECT_EQ(FloatToStr(1.5, German()), u"1,5");
    EXPECT_EQ(FloatToStr(1.5e20, German()), u"1,5E20");
}

// Four decimals are the maximum, not a fixed width: -2.00004 rounds to -2.0000 and prints as -2. A
// negative amount that rounds to zero loses its sign.
TEST(SysUtils, CurrToStrRoundsToFourDecimals) {
    const TFormatSettings FS;
    EXPECT_EQ(CurrToStr(1.23456, FS), u"1.2346");
    EXPECT_EQ(CurrToStr(1.00005, FS), u"1.0001");
    EXPECT_EQ(CurrToStr(-2.00004, FS), u"-2");
    EXPECT_EQ(CurrToStr(-0.00004, FS), u"0");
    EXPECT_EQ(CurrToStr(1234.5, German()), u"1234,5");
}

TEST(SysUtils, DateDoubles) {
    // Day zero is 1899-12-30 and each whole day counts one, so 1900-01-01 is 2. An invalid date
    // also gives 0.0, which the caller cannot tell apart from day zero.
    EXPECT_EQ(DateToDouble(QDate(1899, 12, 30)), 0.0);
    EXPECT_EQ(DateToDouble(QDate(1900, 1, 1)), 2.0);
    EXPECT_EQ(DateToDouble(QDate(2024, 3, 5)), 45356.0);
    EXPECT_EQ(DateToDouble(QDate(1899, 12, 29)), -1.0);
    EXPECT_EQ(DateToDouble(QDate()), 0.0);
    // Times are fractions of a day: 18 / 24 = 0.75.
    EXPECT_EQ(TimeToDouble(QTime(18, 0)), 0.75);
    EXPECT_EQ(DateTimeToDouble(QDateTime(QDate(1900, 1, 1), QTime(6, 0))), 2.25);
    // Negative values: the day is the integer part, the time the fraction's magnitude.
    EXPECT_EQ(DateTimeToDouble(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    // The value has to be split by truncation: -1.25 is day -1 plus 0.25 of a day, 6:00 on
    // 1899-12-29. Rounding down would give day -2 and 18:00.
    const QDateTime Neg = DoubleToDateTime(-1.25);
    EXPECT_EQ(Neg.date(), QDate(1899, 12, 29));
    EXPECT_EQ(Neg.time(), QTime(6, 0));
    // Day -2 is 1899-12-28, and the fraction 0.5 counts forward from its midnight to 12:00.
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn"_qs, DoubleToDateTime(-2.5), TFormatSettings()),
              u"1899-12-28 12:00");
    const QDateTime Half = DoubleToDateTime(0.5);
    EXPECT_EQ(Half.date(), QDate(1899, 12, 30));
    EXPECT_EQ(Half.time(), QTime(12, 0));
}

TEST(SysUtils, DateDoubleRoundTripToMilliseconds) {
    // The rows cover both ends of the year range, the last millisecond of day zero and dates with
    // negative day numbers. Near the year 9999 the day number is about 2.96 million, where
    // neighbouring doubles lie about 0.04 ms apart, so whole milliseconds can still be recovered.
    const QDateTime Cases[] = {
        Sample,
        QDateTime(QDate(1, 1, 1), QTime(0, 0, 0, 1)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1850, 6, 15), QTime(8, 30, 15, 500)),
    };
    for (const auto& DT : Cases) {
        // Most millisecond counts are not exact binary fractions of a day, so the way back has to
        // round to the nearest millisecond; truncating could come out one too low.
        const QDateTime Back = DoubleToDateTime(DateTimeToDouble(DT));
        EXPECT_EQ(Back.date(), DT.date()) << DT.toString().toStdString();
        EXPECT_EQ(Back.time(), DT.time()) << DT.toString().toStdString();
    }
    // Just before midnight rounds into the next day (also before 1899-12-30).
    QDateTime Up = DoubleToDateTime(1 - 1e-10);
    // 1e-10 of a day is under 0.01 ms, so the time rounds to 24:00 and has to carry into the date.
    EXPECT_EQ(Up.date(), QDate(1899, 12, 31));
    EXPECT_EQ(Up.time(), QTime(0, 0));
    // This is day -1 with a time just short of 24:00, so the carry leads forward to day 0,
    // although the number itself lies next to -2.
    Up = DoubleToDateTime(-1.9999999999);
    EXPECT_EQ(Up.date(), QDate(1899, 12, 30));
    EXPECT_EQ(Up.time(), QTime(0, 0));
    // NaN and infinity give an invalid QDateTime, which FormatDateTime in turn renders as empty
    // text.
    EXPECT_FALSE(DoubleToDateTime(std::nan("")).isValid());
    EXPECT_FALSE(DoubleToDateTime(std::numeric_limits<double>::infinity()).isValid());
}

TEST(SysUtils, DateTimeToStrAndFriends) {
    const TFormatSettings FS;
    EXPECT_EQ(DateToStr(QDate(2024, 3, 5), FS), u"3/5/2024");
    EXPECT_EQ(TimeToStr(QTime(0, 5), FS), u"12:05:00 AM");
    EXPECT_EQ(DateTimeToStr(Sample, FS), u"3/5/2024 2:07:09 PM");
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), FS), u"3/5/2024");
    // A value with no whole days still prints its date, day zero; only a zero time is left out,
    // never the date.
    EXPECT_EQ(DateTimeToStr(DoubleToDateTime(0.25), FS), u"12/30/1899 6:00:00 AM");
    EXPECT_TRUE(DateToStr(QDate(), FS).isEmpty());
    // A default QTime is invalid and differs from QTime(0, 0), which is a real midnight.
    EXPECT_TRUE(TimeToStr(QTime(), FS).isEmpty());
    TFormatSettings G = German();
    // The German separators alone would keep the month-first order, so the pattern is replaced
    // too. It is still written with slashes, which print as dots.
    G.ShortDateFormat = u"dd/mm/yyyy"_qs;
    G.LongTimeFormat = u"hh:nn:ss"_qs;
    EXPECT_EQ(DateTimeToStr(Sample, G), u"05.03.2024 14:07:09");
}

// Value counts only when Ok is true; rejected rows carry a filler 0.
struct ParseCase {
    const char16_t* Text;
    bool Ok;
    double Value;
};

TEST(SysUtils, TryStrToFloatTable) {
    const TFormatSettings FS;
    // Blanks and tabs around the number are accepted, but not inside it. Group separators,
    // hexadecimal, inf and nan are refused. Out-of-range exponents are treated differently by
    // direction: 1e-400 is accepted as 0, while 1e400 is an error.
    const ParseCase Cases[] = {
        {u"1.5", true, 1.5},   {u"  -2 ", true, -2}, {u"+3", true, 3},     {u"1e3", true, 1000},
        {u"1E-2", true, 0.01}, {u".5", true, 0.5},   {u"5.", true, 5},     {u"\t7\t", true, 7},
        {u"1e-400", true, 0},  {u"", false, 0},      {u"  ", false, 0},    {u"abc", false, 0},
        {u"1,5", false, 0},    {u"1,000", false, 0}, {u"1e", false, 0},    {u"e5", false, 0},
        {u"--1", false, 0},    {u"1e400", false, 0}, {u"0x10", false, 0},  {u"inf", false, 0},
        {u"nan", false, 0},    {u"1 5", false, 0},   {u"1.5.1", false, 0}, {u".", false, 0},
        {u"-", false, 0},      {u"1e+", false, 0},
    };
    for (const auto& C : Cases) {
        // No row parses to -99, so finding it afterwards proves that a failed call left the output
        // argument untouched.
        double V = -99;
        const QString Text = QString::fromUtf16(C.Text);
        EXPECT_EQ(TryStrToFloat(Text, V, FS), C.Ok) << Text.toStdString();
        if (C.Ok)
            EXPECT_EQ(V, C.Value) << Text.toStdString();
        else
            EXPECT_EQ(V, -99) << Text.toStdString();
    }
    double V = 0;
    EXPECT_TRUE(TryStrToFloat(u"1,5"_qs, V, German()));
    EXPECT_EQ(V, 1.5);
    // The dot is the German group separator and is refused as such; it is not taken as a second
    // decimal point.
    EXPECT_FALSE(TryStrToFloat(u"1.5"_qs, V, German()));
    EXPECT_FALSE(TryStrToFloat(u"1.234,5"_qs, V, German()));
}

TEST_F(SysUtilsGlobal, VarNullAndEmpty) {
    // Null and empty are two separate states, and neither test accepts the other's value. A zero
    // or a null QString inside a QVariant counts as an ordinary value, not as Null.
    EXPECT_TRUE(VarIsNull(VarNull()));
    EXPECT_FALSE(VarIsEmpty(VarNull()));
    EXPECT_TRUE(VarIsEmpty(QVariant()));
    EXPECT_FALSE(VarIsNull(QVariant()));
    EXPECT_FALSE(VarIsNull(QVariant(0)));
    EXPECT_FALSE(VarIsNull(QVariant(QString())));
    EXPECT_TRUE(VarIsEmptyOrNull(VarNull()));
    EXPECT_TRUE(VarIsEmptyOrNull(QVariant()));
}

// VarToStr takes no settings argument and reads the process-wide ones, so the expected texts hold
// only with the fixture's defaults.
TEST_F(SysUtilsGlobal, VarToStrTable) {
    // The largest unsigned 64-bit value would turn negative or lose digits if it passed through a
    // signed integer or a double. The byte 0xE9 has to become the one character U+00E9, so byte
    // arrays are not read as UTF-8. The string list has no text form of its own here and follows
    // QVariant::toString().
    const std::pair<QVariant, QString> Cases[] = {
        {QVariant(), u""_qs},
        {VarNull(), u""_qs},
        {QVariant(true), u"True"_qs},
        {QVariant(false), u"False"_qs},
        {QVariant(42), u"42"_qs},
        {QVariant(qlonglong(-5)), u"-5"_qs},
        {QVariant(std::numeric_limits<qulonglong>::max()), u"18446744073709551615"_qs},
        {QVariant(1.5), u"1.5"_qs},
        {QVariant(0.5f), u"0.5"_qs},
        {QVariant(1e20), u"1E20"_qs},
        {QVariant(QDate(2024, 3, 5)), u"3/5/2024"_qs},
        {QVariant(QTime(14, 7, 9)), u"2:07:09 PM"_qs},
        {QVariant(Sample), u"3/5/2024 2:07:09 PM"_qs},
        {QVariant(QByteArray("caf\xe9")), u"caf\u00e9"_qs},
        {QVariant(u"text"_qs), u"text"_qs},
        {QVariant(QStringList{u"a"_qs}), QVariant(QStringList{u"a"_qs}).toString()},
    };
    for (const auto& [V, Expected] : Cases) EXPECT_EQ(VarToStr(V), Expected) << V.typeName();
    // Numbers follow the process-wide separators.
    FormatSettings().DecimalSeparator = u',';
    // Set on the shared object and undone by TearDown.
    EXPECT_EQ(VarToStr(QVariant(2.25)), u"2,25");
}

TEST_F(SysUtilsGlobal, VarEqualsTable) {
    struct Case {
        QVariant A, B;
        bool Equal;
    };
    // Empty and Null equal only themselves, not 0 or empty text. Integers must not be compared as
    // doubles, since 2^60 and 2^60 + 1 would become the same number, nor by bit pattern, since -1
    // and the unsigned maximum share one. The text "1.0" equals the number 1.0 although that
    // number prints as 1, so comparing texts alone is not enough. The date row matches its text
    // only under the default date format, hence the fixture.
    const Case Cases[] = {
        {QVariant(), QVariant(), true},
        {VarNull(), VarNull(), true},
        {QVariant(), VarNull(), false},
        {VarNull(), QVariant(0), false},
        {QVariant(), QVariant(u""_qs), false},
        {QVariant(1), QVariant(1.0), true},
        {QVariant(1), QVariant(qlonglong(1)), true},
        {QVariant(1), QVariant(2), false},
        {QVariant(-1), QVariant(std::numeric_limits<qulonglong>::max()), false},
        {QVariant(qlonglong(1) << 60), QVariant((qlonglong(1) << 60) + 1), false},
        {QVariant(u"abc"_qs), QVariant(u"abc"_qs), true},
        {QVariant(u"abc"_qs), QVariant(u"ABC"_qs), false},
        {QVariant(0), QVariant(u"0"_qs), true},
        {QVariant(0.0), QVariant(u"0"_qs), true},
        {QVariant(-0.0), QVariant(u"0"_qs), true},
        {QVariant(1.0), QVariant(u"1.0"_qs), true},
        {QVariant(5), QVariant(u"x"_qs), false},
        {QVariant(true), QVariant(true), true},
        {QVariant(true), QVariant(false), false},
        {QVariant(true), QVariant(u"True"_qs), true},
        {QVariant(QDate(2024, 3, 5)), QVariant(QDate(2024, 3, 5)), true},
        {QVariant(QDate(2024, 3, 5)), QVariant(QDate(2024, 3, 6)), false},
        {QVariant(QDate(2024, 3, 5)), QVariant(u"3/5/2024"_qs), true},
        {QVariant(QByteArray("ab")), QVariant(u"ab"_qs), true},
    };
    for (const auto& C : Cases) {
        // Both orders are checked because the operands often differ in type and the result must
        // not depend on which one comes first.
        EXPECT_EQ(VarEquals(C.A, C.B), C.Equal) << C.A.typeName() << " / " << C.B.typeName();
        EXPECT_EQ(VarEquals(C.B, C.A), C.Equal) << C.B.typeName() << " / " << C.A.typeName();
    }
}

TEST(SysUtils, LocaleSettingsOfTheCLocaleAreTheDefaults) {
    // RegionalSettingsAreSane relies on the same rule when the system locale is C.
    const TFormatSettings FS = LocaleFormatSettings(QLocale::c());
    const TFormatSettings Def;
    EXPECT_EQ(FS.DecimalSeparator, Def.DecimalSeparator);
    EXPECT_EQ(FS.ShortDateFormat, Def.ShortDateFormat);
    EXPECT_EQ(FS.LongTimeFormat, Def.LongTimeFormat);
    EXPECT_EQ(FS.CurrencyString, Def.CurrencyString);
    EXPECT_EQ(FS.LongMonthNames, Def.LongMonthNames);
}

TEST(SysUtils, LocaleSettingsOfGermany) {
    const TFormatSettings FS = LocaleFormatSettings(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FS.DecimalSeparator, u',');
    EXPECT_EQ(FS.ThousandSeparator, u'.');
    EXPECT_EQ(FS.DateSeparator, u'.');
    EXPECT_EQ(FS.TimeSeparator, u':');
    EXPECT_EQ(FS.CurrencyString, u"€");
    EXPECT_EQ(FS.CurrencyFormat, 3);
    EXPECT_EQ(FS.NegCurrFormat, 8);
    EXPECT_EQ(FS.CurrencyDecimals, 2);
    // The pattern keeps the neutral slash and the dot is stored in DateSeparator, so changing that
    // one field later changes the printed dates.
    EXPECT_EQ(FS.ShortDateFormat, u"dd/mm/yy");
    EXPECT_EQ(FS.LongTimeFormat, u"hh:nn:ss");
    EXPECT_EQ(FS.LongMonthNames[0], u"Januar");
    // QLocale numbers weekdays from Monday as 1 to Sunday as 7, so the names have to be reordered
    // to put Sunday first.
    EXPECT_EQ(FS.LongDayNames[0], u"Sonntag");
    EXPECT_EQ(FormatDateTime(u"c"_qs, Sample, FS), u"05.03.24 14:07:09");
    EXPECT_EQ(FormatFloat(u"#,##0.00"_qs, 1234.5, FS), u"1.234,50");
}

TEST(SysUtils, LocaleFormatsConvertFromQt) {
    struct Case {
        QLocale Locale;
        const char16_t* Format;
        const char16_t* Expected;
    };
    // Qt patterns use other letters than the formats here, such as M for months and m for minutes,
    // so they have to be translated. The rows cover a trailing dot with blanks (Hungarian), a dot
    // between time parts (Finnish), literal characters after the digits (Japanese), a translated
    // day-half mark before the hour (Korean) and quoted words such as "de" whose d must not become
    // a day (Portuguese). The expected texts depend on the locale data built into Qt and may need
    // updating with it.
    const Case Cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), u"c", u"3/5/24 2:07:09 PM"},
        {QLocale(QLocale::Hungarian, QLocale::Hungary), u"ddddd", u"2024. 03. 05."},
        {QLocale(QLocale::Finnish, QLocale::Finland), u"tt", u"14.07.09"},
        {QLocale(QLocale::Japanese, QLocale::Japan), u"tt", u"14時07分09秒"},
        {QLocale(QLocale::Chinese, QLocale::China), u"tt", u"14:07:09"},
        {QLocale(QLocale::Persian, QLocale::Iran), u"tt", u"14:07:09"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea), u"t", u"오후 2:07"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), u"dddddd",
         u"terça-feira, 5 de março de 2024"},
    };
    for (const auto& C : Cases) {
        const TFormatSettings FS = LocaleFormatSettings(C.Locale);
        EXPECT_EQ(FormatDateTime(QString::fromUtf16(C.Format), Sample, FS),
                  QString::fromUtf16(C.Expected))
            << C.Locale.name().toStdString();
    }
    // Group separators that are special blanks stay as they are.
    const TFormatSettings Fr = LocaleFormatSettings(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(Fr.ThousandSeparator, QChar(0x202F));
    EXPECT_EQ(Fr.DateSeparator, u'/');
    // The Arabic short date has right-to-left marks before its separators.
    const TFormatSettings Ar = LocaleFormatSettings(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(Ar.DateSeparator, u'/');
}

TEST_F(SysUtilsGlobal, RegionalSettingsAreSane) {
    // The result depends on the machine running the test, so only properties that should hold in
    // any locale are checked, with exact values just for the C locale.
    const TFormatSettings FS = RegionalSettings();
    EXPECT_FALSE(FS.DecimalSeparator.isNull());
    // If both were the same character, a formatted number could not be read unambiguously.
    EXPECT_NE(FS.DecimalSeparator, FS.ThousandSeparator);
    EXPECT_FALSE(FS.ShortDateFormat.isEmpty());
    EXPECT_FALSE(FS.LongTimeFormat.isEmpty());
    EXPECT_EQ(FS.LongMonthNames.size(), 12);
    EXPECT_EQ(FS.ShortDayNames.size(), 7);
    for (const QString& Name : FS.LongMonthNames) EXPECT_FALSE(Name.isEmpty());
    EXPECT_FALSE(DateTimeToStr(Sample, FS).isEmpty());
    if (QLocale::system().language() == QLocale::C) {
        EXPECT_EQ(FS.ShortDateFormat, TFormatSettings().ShortDateFormat);
        EXPECT_EQ(FS.DecimalSeparator, u'.');
    }
    // Overwrites the process-wide settings, which the fixture puts back afterwards.
    LoadRegionalFormatSettings();
    EXPECT_EQ(FormatSettings().ShortDateFormat, FS.ShortDateFormat);
    EXPECT_EQ(FormatSettings().DecimalSeparator, FS.DecimalSeparator);
}

TEST(SysUtils, TempDirAndUserName) {
    const QString Temp = GetTempDir();
    // The trailing slash lets a caller append a file name directly.
    EXPECT_TRUE(Temp.endsWith(u'/'));
    EXPECT_TRUE(QFileInfo(Temp).isDir());

    // qgetenv returns an empty array both for an unset variable and for an empty one, so the flags
    // below record which it was. The checks that follow are EXPECTs, because an ASSERT would
    // return before the environment is restored.
    const QByteArray User = qgetenv("USER"), LogName = qgetenv("LOGNAME");
    const bool HadUser = qEnvironmentVariableIsSet("USER");
    const bool HadLogName = qEnvironmentVariableIsSet("LOGNAME");
    qputenv("USER", "alice");
    EXPECT_EQ(GetLoggedUserName(), u"alice");
    // USER has to go first, since the lookup would otherwise not need to reach LOGNAME.
    qunsetenv("USER");
    qputenv("LOGNAME", "bob");
    EXPECT_EQ(GetLoggedUserName(), u"bob");
    qunsetenv("LOGNAME");
    // Without either variable: the account of the effective uid.
    const passwd* Pw = getpwuid(geteuid());
    // getpwuid returns null if the uid has no account entry, as can happen in containers; an empty
    // name is expected then.
    EXPECT_EQ(GetLoggedUserName(), Pw ? QString::fromLocal8Bit(Pw->pw_name) : QString());
    // Both variables are unset at this point, so one that did not exist before simply stays unset.
    if (HadUser) qputenv("USER", User);
    if (HadLogName) qputenv("LOGNAME", LogName);
}
