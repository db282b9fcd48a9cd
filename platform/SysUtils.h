// Regional and process-wide format settings, the date/time and number
// format strings, and variant helpers.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

QT_FORWARD_DECLARE_CLASS(QLocale)

namespace QVX {

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QString CurrencyString = QStringLiteral("$");
    int CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int NegCurrFormat = 1;  // 1 "-$1"
    int CurrencyDecimals = 2;
    QString ShortDateFormat = QStringLiteral("M/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm AMPM");
    QString LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames, LongMonthNames, ShortDayNames, LongDayNames;

    TFormatSettings();
};

// The settings every formatting routine uses unless given others, one set
// per thread (each starts from RegionalSettings()). An export run replaces
// separators here for its duration and restores them.
TFormatSettings& FormatSettings();
// The user's regional settings, read from the system locale.
TFormatSettings RegionalSettings();
// The settings of the given locale, as RegionalSettings() reads them; the C
// locale gives the defaults of TFormatSettings.
TFormatSettings LocaleFormatSettings(const QLocale& Locale);
// Makes FormatSettings() of the calling thread equal to RegionalSettings().
void LoadRegionalFormatSettings();

// Date/time as days since 1899-12-30 (fraction = time of day).
double DateTimeToDouble(const QDateTime& dt);
QDateTime DoubleToDateTime(double d);
double DateToDouble(const QDate& d);
double TimeToDouble(const QTime& t);

// Format strings of the framework: d dd ddd dddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz am/pm a/p ampm c ddddd dddddd t tt / : and quoted
// literals. "m" after h or hh means minutes.
QString FormatDateTime(const QString& Format, const QDateTime& DT,
                       const TFormatSettings& FS = FormatSettings());
// Number format strings: 0 # . , E+ E- quoted literals and ; sections.
QString FormatFloat(const QString& Format, double Value,
                    const TFormatSettings& FS = FormatSettings());
// Shortest text with up to 15 significant digits, general format.
QString FloatToStr(double Value, const TFormatSettings& FS = FormatSettings());
QString CurrToStr(double Value, const TFormatSettings& FS = FormatSettings());
QString DateToStr(const QDate& D, const TFormatSettings& FS = FormatSettings());
// DateToStr appended to Out (no allocation when Out has room).
void AppendDateText(QString& Out, const QDate& D, const TFormatSettings& FS = FormatSettings());
QString TimeToStr(const QTime& T, const TFormatSettings& FS = FormatSettings());
// Date and long time; the time is left out when it is midnight.
QString DateTimeToStr(const QDateTime& DT, const TFormatSettings& FS = FormatSettings());
// Allocation-free forms for hot paths: write into Out, reusing its
// capacity when Out is not shared. FormatFloatInto gives the text of
// FloatToStr and returns false where that needs an exponent (the caller then
// uses FloatToStr).
void FormatIntegerInto(qint64 Value, QString& Out);
bool FormatFloatInto(double Value, QChar DecimalSeparator, QString& Out);
// FormatFloatInto's text of Value as ASCII bytes with a point, into Buf (40
// bytes): its length, or 0 where FormatFloatInto answers False.
int FormatFloatChars(double Value, char* Buf);
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& FS = FormatSettings());

// Variants: an invalid QVariant is Empty; Null is a QVariant holding nullptr.
QVariant VarNull();
inline bool VarIsEmpty(const QVariant& v) {
    return !v.isValid();
}
bool VarIsNull(const QVariant& v);
inline bool VarIsEmptyOrNull(const QVariant& v) {
    return VarIsEmpty(v) || VarIsNull(v);
}
// Variant to text as the framework does it (numbers and dates by FormatSettings).
QString VarToStr(const QVariant& v);
// Variant comparison: equal types compare by value; numbers compare as numbers;
// otherwise by their texts.
bool VarEquals(const QVariant& a, const QVariant& b);

// Temporary files and the user name.
QString GetTempDir();
QString GetLoggedUserName();

} // namespace QVX
