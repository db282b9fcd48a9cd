/*
 * Carries an export run from its settings to its clean-up and holds the settings objects the run
 * reads. Execute drives it: InternalBeforeProcess builds the data engine, overrides the
 * process-wide format settings and fills the columns, Prepare follows, and InternalAfterProcess
 * reports the result and undoes the overrides, also after a failure. The main component and its
 * detail levels get their engines from one helper, which separates engines made for the run from
 * an engine supplied by the application. Statistic.Result, the saved format settings and the
 * progress window are the state that these steps share.
 */
#include <QVExport/core/ExportDS.h>

#include <QVExport/core/QVXLang.h>
#include <QVExport/core/QVXMail.h>
#include <QVExport/core/QVXProperties.h>
#include <QVExport/core/QVXSourceEngines.h>
#include <QVExport/platform/Hooks.h>
#include <QVExport/platform/SysUtils.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QThread>

namespace QVX {

namespace {

// Replaces the first "%s" or "%d" of a language string.
QString FormatLang(QString text, const QString& arg) {
    // "%s" is looked for first, so it is the one replaced even when a "%d" stands before it. A
    // text with neither comes back unchanged and the argument is dropped.
    int i = text.indexOf(QLatin1String("%s"), 0, Qt::CaseInsensitive);
    if (i < 0) i = text.indexOf(QLatin1String("%d"), 0, Qt::CaseInsensitive);
    if (i >= 0) text.replace(i, 2, arg);
    return text;
}

QString AppDir() {
    // applicationDirPath() needs an application object. Without one, the link /proc/self/exe gives
    // the program's path, and the current directory serves where that link can't be read. The
    // slash at the end lets callers append a bare file name.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath() + u'/';
    QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return exe.symLinkTarget().isEmpty() ? QDir::currentPath() + u'/'
                                         : QFileInfo(exe.symLinkTarget()).absolutePath() + u'/';
}

// Extension part of a file name: from the last '.' after the last delimiter.
int ExtensionPos(const QString& name) {
    // Searching backwards and stopping at a delimiter keeps dots in directory names out:
    // "dir.v1/report" gives -1, "dir.v1/report.txt" the position of the last dot.
    for (int i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.') return i;
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    return -1;
}

// The new extension brings its own dot: "out.txt" with ".HTM" becomes "out.HTM", and so does
// "out". An empty extension strips the old one.
QString ChangeFileExt(const QString& name, const QString& ext) {
    const int p = ExtensionPos(name);
    return (p < 0 ? name : name.left(p)) + ext;
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// not be null. Exception stands first so that its own Message() text is used.
QString ExceptionMessage(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const Exception& x) {
        return x.Message();
    } catch (const std::exception& x) {
        return QString::fromLocal8Bit(x.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

struct StyleColors {
    TColor Odd, Even;
};
// Indexed directly by the style value, so the rows must stay in the order of the enum and reach at
// least to esWheat, the last value SetStyle looks up.
const StyleColors kStyleColors[] = {
    {clWindow, clWindow},     {cl3DLight, clWindow},    {0x00FFFBF0, clWindow},
    {0x00CFDFDF, 0x00A0BFBF}, {0x00B8CCD8, 0x00688CA0}, {0x00A8B090, 0x00788058},
    {0x00D8A8B0, 0x00B05058}, {0x00A8D8EB, 0x0048A8C8}, {0x00B8C088, 0x00889048},
    {0x00B8B0D0, 0x007060A0}, {0x00A8C8A0, 0x00689858}, {0x00A0E0E0, 0x0040BCC0},
};

// The engine for a source: one from the factory registered for the kind of
// source, or the application's engine. Owned receives the engine when the
// run made it.
TQVXCustomDataEngine* CreateEngineFor(TColumnSource Source, QObject* Grid, bool IsWW, bool IsTMS,
                                      TDataSet* DataSet, TQVXCustomDataEngine* Engine,
                                      const std::function<QString(int)>& Lang,
                                      std::unique_ptr<TQVXCustomDataEngine>& Owned) {
    // Cleared before anything can throw, so a failed call leaves no engine of an earlier run
    // behind. It also stays empty for csDataEngine, which keeps the application's engine from
    // being deleted with the run.
    Owned.reset();
    switch (Source) {
    case csDBGrid:
    case csDataSet: {
        const bool grid = Source == csDBGrid;
        if (grid ? !Grid : !DataSet)
            throw EQVXInvalidPropertyException(
                FormatLang(Lang(0), grid ? QStringLiteral("DBGrid") : QStringLiteral("Dataset")));
        const TQVXSourceEngineFactory factory = SourceEngineFactory(Source);
        if (factory) Owned = factory(TQVXSourceRequest{Grid, IsWW, IsTMS, DataSet});
        // Reached in two cases: no factory is registered for this kind of source, or the factory
        // returned no engine for the request.
        if (!Owned) throw EConvertError(QStringLiteral("Invalid class typecast"));
        return Owned.get();
    }
    case csDataEngine:
        break;
    }
    if (!Engine)
        throw EQVXInvalidPropertyException(FormatLang(Lang(0), QStringLiteral("DataEngine")));
    return Engine;
}

} // namespace

// ---- settings objects ------------------------------------------------------

void TQVExportStyle::SetStyle(TQVXStyle v) {
    // Setting the current style again changes nothing, so colors adjusted by hand after the first
    // call survive.
    if (v == FStyle) return;
    FStyle = v;
    if (int(v) >= 0 && int(v) <= int(esWheat)) {
        OddColor = kStyleColors[v].Odd;
        EvenColor = kStyleColors[v].Even;
    }
}

void TQVExportStyle::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVExportStyle*>(&Source);
    if (!s) AssignError(Source);
    // The style goes first because SetStyle may load the table's colors; the two lines after it
    // then put the source's own colors on top.
    SetStyle(s->FStyle);
    OddColor = s->OddColor;
    EvenColor = s->EvenColor;
}

// Works out the order of day, month and year from the first letter of each of the three parts.
// "dd/MM/yyyy" with '/' becomes "DD/MM/YYYY", the parts start with D, M and Y, and the key "DMY"
// selects doDMY. A format that can't be split this way, or gives an unknown key, keeps doMDY.
void TQVXDataFormats::LoadDateSettings(const QString& ShortDateFormat, QChar Separator) {
    DateOrder = doMDY;
    const QString f = ShortDateFormat.toUpper();
    if (!f.isEmpty()) {
        const QChar c1 = f[0];
        // A null separator counts as not found, which leaves the default order in place.
        int p1 = Separator.isNull() ? -1 : f.indexOf(Separator);
        if (p1 >= 0 && p1 + 1 < f.size()) {
            const QString rest = f.mid(p1 + 1);
            const QChar c2 = rest[0];
            int p2 = rest.indexOf(Separator);
            if (p2 >= 0 && p2 + 1 < rest.size()) {
                const QChar c3 = rest[p2 + 1];
                const QString key = QString(c1) + c2 + c3;
                if (key == u"DMY")
                    DateOrder = doDMY;
                else if (key == u"DYM")
                    DateOrder = doDYM;
                else if (key == u"MDY")
                    DateOrder = doMDY;
                else if (key == u"MYD")
                    DateOrder = doMYD;
                else if (key == u"YMD")
                    DateOrder = doYMD;
                else if (key == u"YDM")
                    DateOrder = doYDM;
            }
        }
    }
    // Both flags are set for every input, so an empty format turns them off. The day part alone
    // decides on leading zeros: "M/d/yyyy" gives a four-digit year without them.
    FourDigitYear = f.contains(QLatin1String("YYYY"));
    LeadingZerosInDate = f.contains(QLatin1String("DD"));
}

void TQVXDataFormats::LoadRegionalSettings() {
    const TFormatSettings fs = RegionalSettings();
    DateSeparator = fs.DateSeparator;
    TimeSeparator = fs.TimeSeparator;
    LoadDateSettings(fs.ShortDateFormat, fs.DateSeparator);
    DecimalSeparator = fs.DecimalSeparator;
    ThousandSeparator = fs.ThousandSeparator;
    CurrencyString = fs.CurrencyString;
    // A custom format takes precedence in GetDateFormat and GetDateTimeFormat, so leaving it set
    // would hide the values just loaded.
    CustomDateTimeFormat.clear();
}

QString TQVXDataFormats::GetDTSeparator(QChar Value) {
    // A null character must become an empty string, not a string holding a null character; the
    // parts of a date or time then follow each other directly.
    return Value.isNull() ? QString() : QString(Value);
}

QString TQVXDataFormats::GetDateFormat() const {
    if (!CustomDateTimeFormat.isEmpty()) return CustomDateTimeFormat.toUpper();
    // Builds one part from its letter. With leading zeros and a four-digit year, D, M and Y become
    // "DD", "MM" and "YYYY"; with neither they stay single letters. The year flag overrides the
    // doubling.
    auto part = [&](QChar letter) {
        QString p = LeadingZerosInDate ? QString(2, letter) : QString(letter);
        if (letter == u'Y' && FourDigitYear) p = QStringLiteral("YYYY");
        return p;
    };
    // Indexed by DateOrder, so the strings must keep the order of that enum. With doDMY, '.' and
    // both flags set, the result is "DD.MM.YYYY".
    static const char* orders[] = {"MDY", "DMY", "YMD", "YDM", "DYM", "MYD"};
    const char* o = orders[DateOrder];
    const QString sep = GetDTSeparator(DateSeparator);
    return part(QChar(o[0])) + sep + part(QChar(o[1])) + sep + part(QChar(o[2]));
}

QString TQVXDataFormats::GetTimeFormat() const {
    const QString sep = GetDTSeparator(TimeSeparator);
    // Minutes are written NN because MM already means the month in the date part. The custom
    // format has no influence here.
    return QStringLiteral("HH") + sep + QStringLiteral("NN") + sep + QStringLiteral("SS");
}

QString TQVXDataFormats::GetDateTimeFormat() const {
    // A custom format stands for the whole date and time, so no time part is added. Otherwise the
    // two halves are joined by a space, as in "DD.MM.YYYY HH:NN:SS".
    if (!CustomDateTimeFormat.isEmpty()) return CustomDateTimeFormat.toUpper();
    return GetDateFormat() + u' ' + GetTimeFormat();
}

void TQVXDataFormats::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXDataFormats*>(&Source);
    if (!s) AssignError(Source);
    *this = *s;
}

void TQVXSendTo::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXSendTo*>(&Source);
    if (!s) AssignError(Source);
    *this = *s;
}

void TQVXStatistic::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXStatistic*>(&Source);
    if (!s) AssignError(Source);
    // Totals and the result are copied, but not the current row, column, row height or data level,
    // which describe the position within a run.
    TotalCount = s->TotalCount;
    TotalErrors = s->TotalErrors;
    UpdateStep = s->UpdateStep;
    Result = s->Result;
    TruncatedValues = s->TruncatedValues;
    ReplacedValues = s->ReplacedValues;
}

// ---- detail levels ---------------------------------------------------------

TQVXDataLevel::TQVXDataLevel(TCollectionBase* ACollection)
    : TCollectionItem(ACollection), Columns(ACollection ? ACollection->GetOwner() : nullptr),
      Bands(ACollection ? ACollection->GetOwner() : nullptr),
      Groupings(ACollection ? ACollection->GetOwner() : nullptr),
      DetailSources(
          std::make_unique<TQVXDataLevels>(ACollection ? ACollection->GetOwner() : nullptr)) {
    // The number is one more than the collection's count at this moment: a count of 2 gives
    // "Detail3". Without a collection the caption is "Detail1".
    Caption =
        QStringLiteral("Detail") + QString::number(ACollection ? ACollection->Count() + 1 : 1);
}

TQVXDataLevel::~TQVXDataLevel() {
    DestroySourceDataEngine();
}

void TQVXDataLevel::SetDBGrid(QObject* v) {
    if (v) {
        // Recognition works on local copies, so a rejected grid leaves the old grid and both flags
        // as they were. A null grid skips the check and just clears the link.
        bool ww = FIsWW, tms = FIsTMS;
        if (!RecogniseGrid(v, ww, tms)) {
            QString text = DefaultLanguageString(1);
            // A level has no language handler of its own. It asks the component that owns its
            // columns, so a text changed by the application appears here too, and falls back to
            // the default text.
            if (auto* comp = qobject_cast<TQVXCustomBaseComponent*>(Columns.GetOwner()))
                text = comp->GetLanguageString(1);
            throw EQVXNotSupportedClassException(FormatLang(text, v->objectName()));
        }
        FIsWW = ww;
        FIsTMS = tms;
    }
    FDBGrid = v;
}

void TQVXDataLevel::CreateSourceDataEngine(QObject* Owner) {
    // The old engine goes first. If CreateEngineFor then throws, the level has no engine at all
    // rather than one for outdated settings.
    DestroySourceDataEngine();
    auto* comp = qobject_cast<TQVXCustomBaseComponent*>(Owner);
    auto lang = [&](int id) {
        return comp ? comp->GetLanguageString(id) : DefaultLanguageString(id);
    };
    SourceDataEngine = CreateEngineFor(ColumnSource, FDBGrid, FIsWW, FIsTMS, FDataSet, FDataEngine,
                                       lang, OwnedEngine);
    // Engines of detail levels carry 1, whereas the main component gives its own engine 0.
    SourceDataEngine->Level = 1;
    Columns.ClearFields();
}

void TQVXDataLevel::DestroySourceDataEngine() {
    // The plain pointer is cleared before the owner deletes the engine, so it never points to a
    // deleted object. An engine supplied by the application is only let go.
    SourceDataEngine = nullptr;
    OwnedEngine.reset();
}

void TQVXDataLevel::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXDataLevel*>(&Source);
    if (!s) AssignError(Source);
    Caption = s->Caption;
    Columns.Assign(s->Columns);
    Groupings.Assign(s->Groupings);
    Bands.Assign(s->Bands);
    // The grid and its two flags are copied together, bypassing SetDBGrid, because the source has
    // already had the grid recognised. The running engine is not copied; each level creates its
    // own.
    FDBGrid = s->FDBGrid;
    FIsWW = s->FIsWW;
    FIsTMS = s->FIsTMS;
    FDataSet = s->FDataSet;
    FDataEngine = s->FDataEngine;
    ColumnSource = s->ColumnSource;
    ShiftCount = s->ShiftCount;
    Options = s->Options;
    Layout = s->Layout;
    ParentLayout = s->ParentLayout;
    // Copies into the existing collection instead of sharing the pointer, so both levels keep
    // their own nested details.
    DetailSources->Assign(*s->DetailSources);
}

// ---- custom base -----------------------------------------------------------

TQVXCustomBaseComponent::TQVXCustomBaseComponent(QObject* AOwner) : TComponent(AOwner) {
    // No handler can be attached yet during construction, so the default text is taken directly.
    TitleStatus = DefaultLanguageString(8);
    DataFormats.LoadRegionalSettings();
    // LoadRegionalSettings doesn't touch the texts for true and false, so they get their start
    // values here.
    DataFormats.BooleanTrue = QStringLiteral("True");
    DataFormats.BooleanFalse = QStringLiteral("False");
}

TQVXCustomBaseComponent::~TQVXCustomBaseComponent() = default;

QString TQVXCustomBaseComponent::GetLanguageString(int id) {
    QString text = DefaultLanguageString(id);
    // The handler receives the default text and may replace it; if it leaves the text alone, the
    // default is returned.
    if (OnGetLanguageString) OnGetLanguageString(this, id, text);
    return text;
}

// Turns a field into cell text. Blanking comes first, then the field's own display format if
// soFieldMask is set, and last the conversion by data type. A missing field gives an empty string.
QString TQVXCustomBaseComponent::GetFieldStr(TField* Field) {
    if (!Field) return {};
    if (BlankIfZero) {
        const TFieldType t = Field->DataType();
        // With BlankIfZero on, a null field of any type is blank as well. Testing for null first
        // also keeps the zero tests below away from fields without a value.
        if (Field->IsNull()) return {};
        if (IsNumericField(Field) && Field->AsFloat() == 0) return {};
        if ((t == ftDate || t == ftTime || t == ftDateTime) &&
            DateTimeToDouble(Field->AsDateTime()) == 0)
            return {};
    }
    if (Has(soFieldMask)) {
        // Booleans are the exception to the display text: they use the words from DataFormats, and
        // null stays empty.
        if (Field->DataType() == ftBoolean) {
            if (Field->IsNull()) return {};
            return Field->AsBoolean() ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
        }
        return Field->DisplayText();
    }
    switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        // Numbers are formatted into a reused buffer (no allocation per cell).
        QVariant holder;
        const QVariant& v = Field->ValueRef(holder);
        const int id = v.typeId();
        // The stored value can have another type than the field declares. Only int and 64-bit
        // values take the fast path; others are left to the field's own conversion.
        if (id != QMetaType::Int && id != QMetaType::LongLong) return Field->AsString();
        FormatIntegerInto(id == QMetaType::Int ? v.value<int>() : v.value<qlonglong>(),
                          FFieldStrBuf);
        return FFieldStrBuf;
    }
    case ftFloat: {
        QVariant holder;
        const QVariant& v = Field->ValueRef(holder);
        if (v.typeId() != QMetaType::Double) return Field->AsString();
        // Uses the process-wide decimal separator, which during a run is the one
        // InternalBeforeProcess took from DataFormats. When the helper declines a value, the
        // field's own conversion is used.
        if (FormatFloatInto(v.value<double>(), FormatSettings().DecimalSeparator, FFieldStrBuf))
            return FFieldStrBuf;
        return Field->AsString();
    }
    case ftBytes:
    case ftVarBytes:
        return VarToStr(Field->Value());
    case ftWideString:
        return Field->AsWideString();
    default:
        return Field->AsString();
    }
}

TCellType TQVXCustomBaseComponent::GetFieldType(TField* Field, bool ABlankIfZero) {
    if (!Field) return ctString;
    // The value only matters for the zero test.
    if (!ABlankIfZero) {
        // One shared empty value spares reading the field and building a QVariant on each call.
        static const QVariant none;
        return GetValueType(Field->DataType(), none, false);
    }
    QVariant holder;
    return GetValueType(Field->DataType(), Field->ValueRef(holder), true);
}

QVariant TQVXCustomBaseComponent::GetSysValue(const QString& Name) {
    const QString n = Name.toUpper();
    if (n == u"ROWNO") {
        // Takes off the header lines, the caption row and the blank row after it. With two header
        // lines, captions and the blank row, CurrentRow 4 gives 4 - 2 + 1 = 3, then 2, then 1. The
        // blank row counts only together with captions, as in GetTitleRowCount.
        int r = Statistic.CurrentRow - int(Header.size()) + 1;
        if (AddTitle) {
            --r;
            if (Has(soBlankRowAfterCaptions)) --r;
        }
        return r;
    }
    if (n == u"COLNO") return FColNo;
    if (n == u"COUNT") return Statistic.TotalCount;
    if (n == u"ERRCOUNT") return Statistic.TotalErrors;
    if (n == u"GENERATOR") return KeyGenerator;
    // Unknown names yield a null value, not an error. Known names match in any case.
    return VarNull();
}

QString TQVXCustomBaseComponent::AddZeros(const QString& S, int n, bool Left) {
    // Text that is long enough is returned whole, never cut. "7" with n = 3 becomes "007" on the
    // left or "700" on the right.
    if (S.size() >= n) return S;
    const QString z(n - S.size(), u'0');
    return Left ? z + S : S + z;
}

void TQVXCustomBaseComponent::WriteBOMToStream(QIODevice* Stream) {
    const QByteArrayView bom = ByteOrderMarkBytes();
    if (Stream && !bom.isEmpty()) Stream->write(bom.data(), bom.size());
}

// Gives the mark for UTF-8 or little-endian UTF-16, and nothing for other character sets. The
// views point to string literals, so they stay valid after the return.
QByteArrayView TQVXCustomBaseComponent::ByteOrderMarkBytes() const {
    if (!ByteOrderMark) return {};
    if (CharacterSet == csUTF8) return QByteArrayView("\xEF\xBB\xBF", 3);
    if (CharacterSet == csUnicode) return QByteArrayView("\xFF\xFE", 2);
    return {};
}

void TQVXCustomBaseComponent::AssignStyle(int ARow, TColor& Color) const {
    if (ExportStyle.Style() == esNormal) return;
    // Rows 1, 3, 5 get the odd color; 0, 2, 4 and negative rows get the even one. With esNormal
    // the caller's color is left untouched.
    Color = (ARow >= 0 && ARow % 2 == 1) ? ExportStyle.OddColor : ExportStyle.EvenColor;
}

int TQVXCustomBaseComponent::GetTitleRowCount() const {
    // Starts at one more than the header lines, so the result is the 1-based row that follows the
    // title block. Two header lines, captions and a blank row give 2 + 1 + 1 + 1 = 5.
    int n = int(Header.size()) + 1;
    if (AddTitle) {
        ++n;
        if (Has(soBlankRowAfterCaptions)) ++n;
    }
    return n;
}

void TQVXCustomBaseComponent::AboutQVX() {
    ShowMessageBox(QStringLiteral("QVExport: non-visual components that export datasets, grids, "
                                  "lists and event-driven sources to text, document, spreadsheet, "
                                  "table and database formats."),
                   QStringLiteral("About QVExport 5.0 (b17)"), mtInformation, mbOK);
}

TQVXCustomBaseComponent::TGadgetRef TQVXCustomBaseComponent::PublishedGadget(const QString& Name) {
    // The pointers lead into this component and are valid only as long as it lives. Names match
    // exactly, including case, and an unknown one gives an empty reference.
    if (Name == u"DataFormats") return {&DataFormats, &TQVXDataFormats::staticMetaObject};
    if (Name == u"SendTo") return {&SendTo, &TQVXSendTo::staticMetaObject};
    if (Name == u"ExportStyle") return {&ExportStyle, &TQVExportStyle::staticMetaObject};
    if (Name == u"Statistic") return {&Statistic, &TQVXStatistic::staticMetaObject};
    if (Name == u"PageSetup") return {&PageSetup, &TQVXPageSetup::staticMetaObject};
    return {};
}

QStringList TQVXCustomBaseComponent::PublishedGadgetNames() const {
    // This list must stay in step with the names PublishedGadget answers, otherwise a listed name
    // would resolve to nothing.
    return {QStringLiteral("DataFormats"), QStringLiteral("SendTo"), QStringLiteral("ExportStyle"),
            QStringLiteral("Statistic"), QStringLiteral("PageSetup")};
}

void TQVXCustomBaseComponent::Assign(const TQVXCustomBaseComponent& s) {
    Header = s.Header;
    Footer = s.Footer;
    RowsPerFile = s.RowsPerFile;
    SetTableType(s.FTableType);
    AnimatedStatus = s.AnimatedStatus;
    DataFormats.Assign(s.DataFormats);
    KeyGenerator = s.KeyGenerator;
    SelectedRecord = s.SelectedRecord;
    BlankIfZero = s.BlankIfZero;
    Options = s.Options;
    RightToLeft = s.RightToLeft;
    SendTo.Assign(s.SendTo);
    Statistic.Assign(s.Statistic);
    TitleStatus = s.TitleStatus;
    // The handlers are copied too, so both components call the same ones afterwards. The sender
    // argument tells the handler which component is calling.
    OnGetLanguageString = s.OnGetLanguageString;
    OnBeforeRecord = s.OnBeforeRecord;
    OnAfterRecord = s.OnAfterRecord;
    OnBeforeExecute = s.OnBeforeExecute;
    OnAfterExecute = s.OnAfterExecute;
    OnGetFileName = s.OnGetFileName;
    OnProgress = s.OnProgress;
    OnGetRowHeight = s.OnGetRowHeight;
    OnGetCellParams = s.OnGetCellParams;
    AddTitle = s.AddTitle;
    CharacterSet = s.CharacterSet;
    ExportStyle.Assign(s.ExportStyle);
    TableName = s.TableName;
    TextQualifier = s.TextQualifier;
    Separator = s.Separator;
    RecordSeparator = s.RecordSeparator;
    Fixed = s.Fixed;
    AutoFitColumns = s.AutoFitColumns;
    PageSetup.Assign(s.PageSetup);
}

QString TableTypeName(TTableTypeExport t) {
    // valueToKey returns null for a value outside the enum, which becomes an empty string here.
    return QString::fromLatin1(QMetaEnum::fromType<TTableTypeExport>().valueToKey(t));
}

// ---- export base -----------------------------------------------------------

TQVExportBaseComponent::TQVExportBaseComponent(QObject* AOwner)
    : TQVXCustomBaseComponent(AOwner), Columns(this), Bands(this), DetailSources(this),
      Groupings(this) {
    ApplyDefaultFont(DefaultFont, true);
    FFileName = AppDir() + QStringLiteral("QVExport") + Extension();
}

TQVExportBaseComponent::~TQVExportBaseComponent() {
    DestroyProgressDlg();
}

void TQVExportBaseComponent::SetDBGrid(QObject* v) {
    if (v) {
        bool ww = FIsWW, tms = FIsTMS;
        // As in the detail level, the flags change only once the grid is accepted. The message
        // comes from this component's own language lookup.
        if (!RecogniseGrid(v, ww, tms))
            throw EQVXNotSupportedClassException(FormatLang(GetLanguageString(1), v->objectName()));
        FIsWW = ww;
        FIsTMS = tms;
    }
    FDBGrid = v;
}

void TQVExportBaseComponent::SetSpecificationDir(const QString& v) {
    QString s = v.trimmed();
    // Adds the slash only to a name that isn't empty, because a lone "/" would mean the root
    // directory. "specs" becomes "specs/", while "specs\" stays as it is.
    if (!s.isEmpty() && !s.endsWith(u'/') && !s.endsWith(u'\\')) s += u'/';
    FSpecificationDir = s;
}

void TQVExportBaseComponent::SetTableType(TTableTypeExport Value) {
    // Keeps the file name in line with the format: "out.TXT" turns into "out.HTM" when the new
    // type's extension is ".HTM". A type with an empty default extension strips the old one, and
    // teADO leaves the name alone.
    if (!FFileName.isEmpty() && Value != teADO)
        FFileName = ChangeFileExt(FFileName, GetDefExt(Value));
    TQVXCustomBaseComponent::SetTableType(Value);
}

QString TQVExportBaseComponent::GetDefExt(TTableTypeExport Index) {
    // Indexed by the enum value. A new table type needs its entry at the same position, and the
    // list must hold TableTypeCount entries for the range check below to be right.
    static const char* exts[] = {".DB",   ".DBF",  ".TXT",  ".HTM", ".XLS",  ".XLS", ".DOC",
                                 ".SLK",  ".DIF",  ".WK1",  ".WQ1", ".SQL",  ".XML", ".MDB",
                                 "",      ".RTF",  ".SAV",  ".PDF", ".LDIF", "",     ".ODT",
                                 ".XLSX", ".JSON", ".DOCX", ""};
    if (int(Index) < 0 || int(Index) >= TableTypeCount) return {};
    return QString::fromLatin1(exts[Index]);
}

void TQVExportBaseComponent::ApplyDefaultFont(TFont& AFont, bool ReadOwner) {
    if (!ReadOwner) {
        AFont = DefaultFont;
        return;
    }
    // With ReadOwner set, the font comes from the owning widget. An owner that is no widget, or
    // whose font text has no family, leads to Arial 8.
    QObject* owner = Owner();
    if (owner && owner->isWidgetType()) {
        // The widget's font as "family,pointSize,..." (converted by QtGui).
        const QStringList parts = owner->property("font").toString().split(u',');
        if (parts.size() >= 2 && !parts[0].isEmpty()) {
            AFont = TFont();
            AFont.Name = parts[0];
            bool ok = false;
            const double size = parts[1].toDouble(&ok);
            // Rounds to whole points: 9.75 becomes 10. A size that isn't positive, such as the -1
            // Qt reports for fonts set in pixels, leaves TFont's own default.
            if (ok && size > 0) AFont.Size = int(size + 0.5);
            return;
        }
    }
    AFont = TFont();
    AFont.Name = QStringLiteral("Arial");
    AFont.Size = 8;
}

void TQVExportBaseComponent::CreateSourceDataEngine() {
    DestroySourceDataEngine();
    FSourceDataEngine = CreateEngineFor(
        ColumnSource, FDBGrid, FIsWW, FIsTMS, FDataSet, FDataEngine,
        [this](int id) { return GetLanguageString(id); }, FOwnedEngine);
    // The selection setting is handed over for each new engine, since the engine doesn't outlive
    // the run when the component made it.
    FSourceDataEngine->SelectedRecords = SelectedRecord;
    FSourceDataEngine->Level = 0;
    Columns.ClearFields();
}

void TQVExportBaseComponent::DestroySourceDataEngine() {
    FSourceDataEngine = nullptr;
    FOwnedEngine.reset();
}

int TQVExportBaseComponent::ExportedColumnCount(const TQVXColumns& cols) const {
    int n = 0;
    for (const auto& c : cols)
        if (IsExported(c.get())) ++n;
    return n;
}

void TQVExportBaseComponent::InternalBeforeProcess() {
    // Marks the run as under way and clears what an earlier run left, before the application's
    // handler can look at it.
    Statistic.Result = erInProgress;
    Statistic.CurrentRow = 0;
    Statistic.CurrentCol = 0;
    Statistic.CurrentRowHeight = 0;
    Statistic.TruncatedValues = 0;
    Statistic.ReplacedValues = 0;
    FDialogUsed = false;
    // Set this early because InternalAfterProcess reads it even when the preparation stops
    // halfway. It protects the application's own columns from being cleared.
    IsCustomColumns = Columns.Count() > 0;
    // The handler runs before the check and the engine are due, so the settings it changes are
    // still validated and used for this run.
    if (OnBeforeExecute) OnBeforeExecute(this);
    CheckPublishedValues(*this);
    CreateSourceDataEngine();
    // Read once and kept, so the progress range and the final progress report use the same number.
    FRecordCountOfRun = FSourceDataEngine->RecordCount();
    Statistic.CurrentDataLevel = FSourceDataEngine->Level;
    // Has to precede the block below, which copies the separators from DataFormats into the
    // process-wide settings.
    if (DataFormats.UseRegionalSettings) DataFormats.LoadRegionalSettings();

    TFormatSettings& fs = FormatSettings();
    // The values follow the order of the members in FSaved; swapping two would make
    // RestoreSeparators put back the wrong ones. The flag is set before the first overwrite, so
    // even a run broken off right here can be undone.
    FSaved = {fs.DecimalSeparator, fs.DateSeparator,   fs.TimeSeparator,   fs.ThousandSeparator,
              fs.CurrencyString,   fs.ShortDateFormat, fs.ShortTimeFormat, fs.LongTimeFormat};
    FSeparatorsSaved = true;
    fs.DecimalSeparator = DataFormats.DecimalSeparator;
    fs.DateSeparator = DataFormats.DateSeparator;
    fs.TimeSeparator = DataFormats.TimeSeparator;
    fs.ThousandSeparator = DataFormats.ThousandSeparator;
    fs.CurrencyString = DataFormats.CurrencyString;
    // The separators are always replaced, the date and time patterns only on request.
    if (DataFormats.ReplaceDateFormats) {
        fs.ShortDateFormat = DataFormats.GetDateFormat();
        const QString sep = TQVXDataFormats::GetDTSeparator(DataFormats.TimeSeparator);
        fs.ShortTimeFormat = QStringLiteral("hh") + sep + QStringLiteral("nn");
        fs.LongTimeFormat = DataFormats.GetTimeFormat();
    }

    if (Has(soDisableControls)) FSourceDataEngine->DisableControls();
    if (Has(soWaitCursor) && PlatformHooks().SetWaitCursor) PlatformHooks().SetWaitCursor(true);
    // A cancel request from an earlier run would otherwise end this one at once. The flag counts
    // only while there is no progress window.
    boolAborted = false;
    if (AnimatedStatus) {
        // A negative record count becomes 0. The range is then 0 to 0, for which CreateProgressDlg
        // hides the bar.
        const int count = std::max(FRecordCountOfRun, 0);
        FDialogUsed =
            CreateProgressDlg(KeyGenerator, TitleStatus, GetLanguageString(12), 0, count, 0);
    }
    // Asked again because the OnBeforeExecute handler may have added or removed columns. Only an
    // empty list is filled from the engine, and only such a list is cleared after the run.
    IsCustomColumns = Columns.Count() > 0;
    if (!IsCustomColumns) FSourceDataEngine->FillColumns(&Columns, &Bands, RightToLeft);
    Statistic.TotalCount = 0;
    FLastExportColumnIndex = ExportedColumnCount(Columns);
    // "report" gets the default extension of its type, while "report.dat" keeps its own. Clipboard
    // and ADO targets are left out.
    if (AddDefaultExtension && ExtensionPos(FFileName) < 0 && TableType() != teClipboard &&
        TableType() != teADO)
        FFileName += GetDefExt(TableType());
}

void TQVExportBaseComponent::InternalAfterProcess() {
    // Generated columns are removed so that the next run takes them afresh from its source. A null
    // engine means that the preparation failed before the columns could be filled.
    if (!IsCustomColumns && FSourceDataEngine) {
        Columns.Clear();
        Bands.Clear();
    }
    QString message;
    // A failure recorded by Execute must not be overwritten. The cancel state has to be read here,
    // while the window that holds it still exists.
    if (Statistic.Result != erFailed) {
        if (ProgressCanceled()) {
            message = GetLanguageString(16);
            Statistic.Result = erCanceled;
        } else {
            Statistic.Result = erCompleted;
            message = FormatLang(GetLanguageString(2), FFileName);
        }
    }
    const int count = FRecordCountOfRun;
    if (OnProgress) {
        bool abort = false;
        // Reports the end of the run as count of count. The abort answer is not used, as nothing
        // is left to stop.
        OnProgress(this, count, count, abort);
    }
    if (Has(soWaitCursor) && PlatformHooks().SetWaitCursor) PlatformHooks().SetWaitCursor(false);
    if (AnimatedStatus && frmQVXProcess) {
        UpdateProgressDlg(message, count);
        frmQVXProcess->SetAnimationActive(false);
        if (!Has(soAutoCloseStatistic)) {
            frmQVXProcess->SetButtonCaption(DefaultLanguageString(11));
            // The cancel button now serves as the close button, so its flag is reset and the loop
            // waits for the next press.
            frmQVXProcess->SetCancelPressed(false);
            // The window is tested on every pass because handling messages can remove it.
            // ProcessMessages lets the press arrive, and the short sleep keeps the loop from using
            // a full processor core.
            while (frmQVXProcess && !frmQVXProcess->CancelPressed()) {
                ProcessMessages();
                QThread::msleep(5);
            }
        }
        DestroyProgressDlg();
    }
    // The box appears only when no progress window was there to show the result. After a failure
    // the message is empty, because Execute has already dealt with it.
    if (Has(soShowMessage) && !message.isEmpty() && !FDialogUsed)
        ShowMessageBox(message, KeyGenerator, mtInformation, mbOK);
    if (Statistic.Result != erFailed) AfterExport();
    RestoreSeparators();
    // The controls are enabled through the engine, so this must come before the engine is
    // destroyed.
    if (Has(soDisableControls) && FSourceDataEngine) FSourceDataEngine->EnableControls();
    DestroySourceDataEngine();
    // Called last, when the format settings are restored and the engine is gone, so the handler
    // may start another run.
    if (OnAfterExecute) OnAfterExecute(this);
}

void TQVExportBaseComponent::RestoreSeparators() {
    // Makes a repeated call harmless and guards against writing back values that were never saved.
    // Execute relies on this when InternalAfterProcess fails after it has already restored them.
    if (!FSeparatorsSaved) return;
    TFormatSettings& fs = FormatSettings();
    fs.DecimalSeparator = FSaved.Decimal;
    fs.DateSeparator = FSaved.Date;
    fs.TimeSeparator = FSaved.Time;
    fs.ThousandSeparator = FSaved.Thousand;
    fs.CurrencyString = FSaved.Currency;
    fs.ShortDateFormat = FSaved.ShortDate;
    fs.ShortTimeFormat = FSaved.ShortTime;
    fs.LongTimeFormat = FSaved.LongTime;
    FSeparatorsSaved = false;
}

int TQVXCustomBaseComponent::SendMail(const QString& AFileName, const QString& Body) {
    // The namespace is needed because a plain SendMail would find this member function instead of
    // the free one.
    return QVX::SendMail(*this, AFileName, Body);
}

void TQVExportBaseComponent::AfterExport() {
    switch (ActionAfterExport) {
    case aeOpenView:
        if (PlatformHooks().ShellOpen) PlatformHooks().ShellOpen(FFileName);
        break;
    case aeEMail:
        // Every file of a split run goes with the mail.
        QVX::SendMail(*this, RunFileNames(*this), QString());
        break;
    case aeNone:
        break;
    }
}

void TQVExportBaseComponent::Execute() {
    std::exception_ptr failure;
    try {
        InternalBeforeProcess();
        Prepare();
    } catch (...) {
        // Keeps the exception so that the completion step can run before the caller sees it.
        failure = std::current_exception();
        Statistic.Result = erFailed;
        // Closing the window here also keeps InternalAfterProcess from waiting for the user to
        // press its button.
        if (AnimatedStatus) DestroyProgressDlg();
        // The failure becomes a message box only where a user interface
        // shows one; elsewhere the caller gets the exception, always.
        if (Has(soShowMessage) && PlatformHooks().MessageBox) {
            ShowMessageBox(GetLanguageString(3) + QStringLiteral(": ") + ExceptionMessage(failure),
                           KeyGenerator, mtInformation, mbOK);
            // Once the user has seen the message, Execute returns normally, and Statistic.Result =
            // erFailed is what tells the caller about the failure.
            failure = nullptr;
        }
    }
    // The completion step runs in every case; a failure inside it must not
    // leave the process-wide settings of the run behind.
    try {
        InternalAfterProcess();
    } catch (...) {
        RestoreSeparators();
        DestroySourceDataEngine();
        // The first failure is the one the caller should see, so a later one is dropped in its
        // favor. If there was none, or it was already shown, the later one goes to the caller.
        if (!failure) throw;
    }
    if (failure) std::rethrow_exception(failure);
}

// Fills the column list outside a run, with an engine that lives only for this call. Columns left
// in the list count as custom in the next run, which then neither fills nor clears them.
void TQVExportBaseComponent::BuildDefaultColumns() {
    CreateSourceDataEngine();
    try {
        FSourceDataEngine->FillColumns(&Columns, &Bands, RightToLeft);
    } catch (...) {
        DestroySourceDataEngine();
        throw;
    }
    DestroySourceDataEngine();
}

TDataSet* TQVExportBaseComponent::GetDS() {
    // During a run the engine's own dataset takes precedence. Otherwise the answer comes from the
    // configured source, and from the grid for each kind other than csDataSet.
    if (FSourceDataEngine)
        if (TDataSet* ds = FSourceDataEngine->GetDataset()) return ds;
    if (ColumnSource == csDataSet) return FDataSet;
    return FDBGrid ? GridDataSet(FDBGrid) : nullptr;
}

TBookmark TQVExportBaseComponent::GetNextSelected(int Index) {
    TBookmark b;
    // A handler replaces the built-in lookup completely, even if it leaves the bookmark empty.
    if (OnGetNextSelected) {
        OnGetNextSelected(this, Index, b);
        return b;
    }
    // Grids with either flag are not asked for their rows here, so without a handler the bookmark
    // stays empty.
    if (FIsWW || FIsTMS) return b;
    // The framework's grid answers its list of selected rows.
    if (auto* rows = dynamic_cast<IQVXSelectedRows*>(FDBGrid.data()))
        b = rows->SelectedRowBookmark(Index);
    return b;
}

int TQVExportBaseComponent::GetSelectedCount() {
    int n = 0;
    // Follows the same order as GetNextSelected, so that the count and the bookmarks come from one
    // source. An application that sets one of the two handlers should therefore set the other.
    if (OnGetSelectedCount) {
        OnGetSelectedCount(this, n);
        return n;
    }
    if (FIsWW || FIsTMS) return 0;
    if (auto* rows = dynamic_cast<IQVXSelectedRows*>(FDBGrid.data())) n = rows->SelectedRowCount();
    return n;
}

bool TQVExportBaseComponent::IsMemoColumnExist() const {
    for (const auto& c : Columns)
        if (IsExported(c.get()) && c->DataType == ctMEMO) return true;
    return false;
}

void TQVExportBaseComponent::CreateDirIfNotExists(const QString& AFileName) {
    const QString dir = QFileInfo(AFileName).absolutePath();
    // mkpath also creates missing parent directories. A relative file name is resolved against the
    // current directory.
    if (!dir.isEmpty() && !QDir(dir).exists()) QDir().mkpath(dir);
}

// ---- progress window -------------------------------------------------------

bool TQVExportBaseComponent::CreateProgressDlg(const QString& Caption, const QString& Status,
                                               const QString& Btn, int Min, int Max, int Pos) {
    DestroyProgressDlg();
    auto& factory = ProgressFormFactory();
    // False tells InternalBeforeProcess that no window is in use, so the final message may appear
    // in a box instead.
    if (!factory) return false; // no user interface in this process
    try {
        frmQVXProcess = factory();
        // The empty exception only leads to the handler below, so a factory without a result is
        // treated like one that throws.
        if (!frmQVXProcess) throw Exception(QString());
        ProcessMessages();
        frmQVXProcess->SetCaption(Caption);
        frmQVXProcess->SetStatus(Status);
        frmQVXProcess->SetButtonCaption(Btn);
        frmQVXProcess->SetRange(Min, Max);
        frmQVXProcess->SetPosition(Pos);
        // A range of 0 to 0 means there is no known total to measure against, so the bar stays
        // hidden.
        frmQVXProcess->SetBarVisible(Min != 0 || Max != 0);
        frmQVXProcess->SetAnimationActive(true);
        frmQVXProcess->Show();
        ProcessMessages();
        return true;
    } catch (...) {
        // A window that is only partly set up is discarded. The export itself goes on without it.
        frmQVXProcess.reset();
        ShowMessageBox(DefaultLanguageString(9), KeyGenerator, mtError, mbOK);
        return false;
    }
}

bool TQVExportBaseComponent::DestroyProgressDlg() {
    if (!frmQVXProcess) return false;
    try {
        frmQVXProcess->SetAnimationActive(false);
        frmQVXProcess.reset();
        ProcessMessages();
        return true;
    } catch (...) {
        frmQVXProcess.release();
        return false;
    }
}

bool TQVExportBaseComponent::UpdateProgressDlg(const QString& Status, int Value) {
    // The first filter: with a step of 100, value 250 is skipped and 300 passes. A step of zero or
    // less lets every value through and is tested first, which avoids a division by zero. A
    // completed run always passes.
    const bool due = Statistic.Result == erCompleted || Statistic.UpdateStep <= 0 ||
                     Value % Statistic.UpdateStep == 0;
    if (!due) return true;
    if (!frmQVXProcess) return false;
    const int max = frmQVXProcess->Maximum();
    // The second filter redraws only after a move of more than one percent. With a maximum of 1000
    // and the bar at 300, 305 is skipped and 311 is drawn. The last record, a completed run and a
    // canceled run are drawn regardless.
    if (Statistic.Result == erCompleted || Statistic.Result == erCanceled ||
        std::abs(frmQVXProcess->Position() - Value) > double(max) / 100.0 || max == Value + 1) {
        frmQVXProcess->SetStatus(Status + QStringLiteral(" (") + QString::number(Value) + u'/' +
                                 QString::number(max) + u')');
        frmQVXProcess->SetPosition(Value);
        frmQVXProcess->Repaint();
        ProcessMessages();
    }
    return true;
}

bool TQVExportBaseComponent::ProgressCanceled() const {
    // While a window exists, its button state is the answer; boolAborted takes over only without
    // one. SetProgressCanceled writes to the same place.
    return frmQVXProcess ? frmQVXProcess->CancelPressed() : boolAborted;
}

void TQVExportBaseComponent::SetProgressCanceled(bool Value) {
    if (frmQVXProcess)
        frmQVXProcess->SetCancelPressed(Value);
    else
        boolAborted = Value;
}

void TQVExportBaseComponent::Assign(const TQVExportBaseComponent& s) {
    TQVXCustomBaseComponent::Assign(s);
    ActionAfterExport = s.ActionAfterExport;
    // Copied after the base part, so the source's exact name stands even if setting the table type
    // there changed the extension.
    FFileName = s.FFileName;
    AddDefaultExtension = s.AddDefaultExtension;
    Columns.Assign(s.Columns);
    Bands.Assign(s.Bands);
    // Goes through the setter, which recognises the grid again and so sets the two grid flags of
    // this component.
    SetDBGrid(s.FDBGrid);
    SetDataSet(s.FDataSet);
    SetDataEngine(s.FDataEngine);
    ColumnSource = s.ColumnSource;
    SelectedRecord = s.SelectedRecord;
    OnGetNextSelected = s.OnGetNextSelected;
    OnGetSelectedCount = s.OnGetSelectedCount;
    OnBeforeLoadSpecification = s.OnBeforeLoadSpecification;
    OnAfterLoadSpecification = s.OnAfterLoadSpecification;
    OnBeforeSaveSpecification = s.OnBeforeSaveSpecification;
    OnAfterSaveSpecification = s.OnAfterSaveSpecification;
    Layout = s.Layout;
    ExportIfEmpty = s.ExportIfEmpty;
}

} // namespace QVX
