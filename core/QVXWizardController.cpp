/*
 * Drives an export wizard without drawing it: V holds the edited settings, FColumns a working copy
 * of the columns and FStep the current page. Load fills V and the columns from an export
 * component, the setters and column methods change them, and Store writes them back. Check reports
 * margins that cannot be read, which Store would pass over silently, so it belongs before Store.
 * Page moves go through Press, which skips pages by format and by the control states that State
 * derives from V and UserAccess. A format change goes through SetFormat, because the file name and
 * the merge flag depend on it.
 */
#include <QVExport/core/QVXWizardController.h>

#include <QVExport/core/QVXLang.h>
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace QVX {

void TQVXUserAccess::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXUserAccess*>(&Source);
    // The copy below dereferences s, so this relies on AssignError not returning.
    if (!s) AssignError(Source);
    *this = *s;
}

// Sets the default grouping of the formats as bit masks, one bit per format. A format named here
// sits in a single group, and a new format has to be added to one of the masks to belong to a
// category.
TQVXCategories::TQVXCategories() {
    TextFont.Color = clHighlightText;
    TextFont.Style = fsBold;
    DocumentFormats = FormatBit(teText) | FormatBit(teWord) | FormatBit(teClipboard) |
                      FormatBit(teRTF) | FormatBit(tePDF) | FormatBit(teOpenOffice) |
                      FormatBit(teWord2007);
    DatabaseFormats = FormatBit(teParadox) | FormatBit(teDBase) | FormatBit(teSQL) |
                      FormatBit(teAccess) | FormatBit(teADO);
    SpreadsheetFormats = FormatBit(teXLS) | FormatBit(teExcel) | FormatBit(teWKS) |
                         FormatBit(teQuattro) | FormatBit(teSPSS) | FormatBit(teExcel2007) |
                         FormatBit(teExcelXML);
    WEBFormats = FormatBit(teHTML) | FormatBit(teXML) | FormatBit(teJSON);
    OtherFormats = FormatBit(teSYLK) | FormatBit(teDIF) | FormatBit(teLDIF);
}

TExportFormatTypes TQVXCategories::FormatsOf(TQVXFileCategory c) const {
    switch (c) {
    case fceDocument:
        return DocumentFormats;
    case fceDatabase:
        return DatabaseFormats;
    case fceSpreadsheet:
        return SpreadsheetFormats;
    case fceWEB:
        return WEBFormats;
    case fceOther:
        return OtherFormats;
    }
    // Reached only by a value outside the five categories; 0 is the empty format set.
    return 0;
}

void TQVXCategories::Assign(const TPersistent& Source) {
    auto* s = dynamic_cast<const TQVXCategories*>(&Source);
    if (!s) AssignError(Source);
    *this = *s;
}

QString CategoryCaption(TQVXFileCategory c) {
    switch (c) {
    case fceDocument:
        return QStringLiteral("Documents");
    case fceDatabase:
        return QStringLiteral("Databases");
    case fceSpreadsheet:
        return QStringLiteral("Spreadsheets/Workbooks");
    case fceWEB:
        return QStringLiteral("WEB publishing");
    case fceOther:
        return QStringLiteral("Other");
    }
    return {};
}

// The order in which categories are listed, kept apart from the enum so that one can change
// without the other. The vector is static, so the returned reference stays valid.
const std::vector<TQVXFileCategory>& CategoryOrder() {
    static const std::vector<TQVXFileCategory> order{fceDocument, fceSpreadsheet, fceDatabase,
                                                     fceWEB, fceOther};
    return order;
}

// ---- colours -----------------------------------------------------------------

const std::vector<TColor>& WizardColorTable() {
    // Built once, on first use. The position in this table is what WizardColorIndex returns and
    // what CommitColumn takes as Index, and WizardColorName pairs its names with the same
    // positions, so entries must not be reordered or inserted on one side alone.
    static const std::vector<TColor> table = [] {
        std::vector<TColor> t{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                              0x808000, 0x808080, 0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF,
                              0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
        // Adds 25 system colours at positions 16 to 40, in the order of the sys names in
        // WizardColorName.
        for (TColor c = 0; c <= 0x18; ++c) t.push_back(clSystemColor | c);
        // The last three, at positions 41 to 43, have no name and are shown as hex numbers.
        t.push_back(0x00A6CAF0);
        t.push_back(0x00C0DCC0);
        t.push_back(0x00FFFBF0);
        return t;
    }();
    return table;
}

// Compares exact values, so a system colour is not matched with a basic colour that looks the same
// on screen. Gives -1 for a colour outside the table.
int WizardColorIndex(TColor c) {
    const auto& t = WizardColorTable();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == c) return int(i);
    return -1;
}

QString WizardColorName(TColor c) {
    static const char* const basic[] = {
        "clBlack",  "clMaroon", "clGreen", "clOlive",  "clNavy", "clPurple",  "clTeal", "clGray",
        "clSilver", "clRed",    "clLime",  "clYellow", "clBlue", "clFuchsia", "clAqua", "clWhite"};
    static const char* const sys[] = {
        "clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
        "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
        "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
        "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
        "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
        "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
        "clInfoBk"};
    const int i = WizardColorIndex(c);
    if (i >= 0 && i < 16) return QString::fromLatin1(basic[i]);
    if (i >= 16 && i < 41) return QString::fromLatin1(sys[i - 16]);
    // Eight hex digits padded with zeros: 0x00A6CAF0 gives "$00A6CAF0".
    return QStringLiteral("$%1").arg(c, 8, 16, QChar(u'0')).toUpper();
}

// ---- margins -------------------------------------------------------------------

QString MarginText(float Value) {
    // Seven significant digits hide the noise of widening a float: 25.4f is about 25.39999962 as a
    // double but prints as "25.4".
    return QString::number(double(Value), 'g', 7);
}

// Tries the C locale first, so the text written by MarginText reads back the same on any system,
// then the system locale, then the separator of the run. Empty or unreadable text gives nullopt,
// which Check reports and Store answers by keeping the old margin.
std::optional<float> ParseMargin(const QString& Text) {
    const QString t = Text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok) v = QLocale::system().toDouble(t, &ok);
    if (!ok) {
        // The run's decimal separator may differ from both.
        QString s = t;
        // If both locales refuse "2,5" and the run's separator is a comma, the text is read as
        // "2.5".
        s.replace(FormatSettings().DecimalSeparator, u'.');
        v = QLocale::c().toDouble(s, &ok);
    }
    if (!ok) return std::nullopt;
    return float(v);
}

// ---- controller ------------------------------------------------------------------

TQVXWizardController::TQVXWizardController() {
    // The file test is a replaceable function. It feeds MergeEnabled and NeedsOverwriteQuestion,
    // which both treat an unset function as "no such file".
    FileExists = [](const QString& f) { return !f.isEmpty() && QFileInfo::exists(f); };
}

TQVXWizardController::~TQVXWizardController() = default;

QString TQVXWizardController::Text(int id) const {
    // Without a Lang function the built-in texts are used, so captions work before a language is
    // set.
    return Lang ? Lang(id) : DefaultLanguageString(id);
}

namespace {

// The name with the extension ext. Names are case-sensitive here: an
// extension that differs only in case stays, a lower-case one is replaced
// in lower case, and a format without an extension keeps the name.
QString ChangeExt(const QString& name, const QString& ext) {
    if (ext.isEmpty()) return name;
    // Searches from the end, so only the last dot counts. With ext ".XLS", "report.txt" becomes
    // "report.xls" and "REPORT.TXT" becomes "REPORT.XLS".
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'.') {
            const QString old = name.mid(i);
            if (old.compare(ext, Qt::CaseInsensitive) == 0) return name;
            return name.left(i) + (old == old.toLower() ? ext.toLower() : ext);
        }
        // A dot before a separator belongs to a folder: "data.v1/report" has no extension and gets
        // one appended.
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    return name + ext.toLower();
}

bool HasExtension(const QString& name, QLatin1StringView ext) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype sep = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // With neither dot nor separator both positions are -1, so the comparison also rejects a name
    // without an extension.
    return dot > sep && name.mid(dot).compare(ext, Qt::CaseInsensitive) == 0;
}

// Extensions a format's files also have besides its default one.
std::vector<const char*> FormatExtensionVariants(TTableTypeExport F) {
    switch (F) {
    case teText:
        return {".csv", ".tsv", ".tab", ".txt"};
    case teHTML:
        return {".html", ".htm"};
    default:
        return {};
    }
}

// "%d" placeholders of a language string, in order.
QString FormatNumbers(QString text, std::initializer_list<int> values) {
    for (int v : values) {
        // The search restarts at the beginning, but the numbers put in contain no "%d", so values
        // fill the placeholders from left to right: "%d/%d" with 3 and 10 gives "3/10". Surplus
        // values are dropped.
        const qsizetype i = text.indexOf(QLatin1StringView("%d"));
        if (i < 0) break;
        text.replace(i, 2, QString::number(v));
    }
    return text;
}

bool In(TTableTypeExport F, std::initializer_list<TTableTypeExport> l) {
    for (auto t : l)
        if (t == F) return true;
    return false;
}

// The Skips functions tell which pages a format has no use for. Press and FormatTakesStep share
// them, so the two agree on the pages of a format.
bool SkipsText(TTableTypeExport F) {
    return !In(F, {teText, teClipboard});
}
bool SkipsSQL(TTableTypeExport F) {
    return F != teSQL;
}
bool SkipsHeader(TTableTypeExport F) {
    return In(F, {teParadox, teDBase, teAccess, teADO});
}
bool SkipsPage(TTableTypeExport F) {
    return !In(F, {teExcel, teWord, tePDF});
}
bool SkipsLayout(TTableTypeExport F) {
    return In(F, {teParadox, teDBase, teSYLK, teDIF, teSQL, teXML, teAccess, teSPSS, teLDIF, teADO,
                  teJSON});
}

} // namespace

// Looks at the format alone; whether the user's restrictions leave anything to do on the page is
// the business of StepValid.
bool TQVXWizardController::FormatTakesStep(TTableTypeExport F, int s) {
    switch (s) {
    case 3:
        return !SkipsText(F);
    case 4:
        return !SkipsSQL(F);
    case 7:
        return !SkipsHeader(F);
    case 8:
        return !SkipsPage(F);
    case 9:
        return !SkipsLayout(F);
    default:
        return s >= 1 && s <= StepCount;
    }
}

// A page is valid when at least one of its main controls is enabled. For the text page this holds
// whenever the format is text or clipboard, because State enables wcTextType by format and not by
// restriction; wcAutoFit does the same on the page setup for teExcel and teWord. Pages without a
// case, such as 2 and the last one, are valid as they stand.
bool TQVXWizardController::StepValid(int s) const {
    switch (s) {
    case 1:
        return Enabled(wcTableType);
    case 3:
        return Enabled(wcTextType) || Enabled(wcSeparator) || Enabled(wcQualifier) ||
               Enabled(wcRecordSeparator);
    case 4:
        return Enabled(wcSQL);
    case 5:
        return Enabled(wcDataFormats);
    case 6:
        return Enabled(wcColumnList);
    case 7:
        // The check boxes turn the memos on: a page whose boxes may be
        // checked is a page the user can use.
        return Enabled(wcHeaderCheck) || Enabled(wcFooterCheck);
    case 8:
        return Enabled(wcOrientation) || Enabled(wcMargins) || Enabled(wcAutoFit);
    case 9:
        return Enabled(wcLayout) || Enabled(wcColorStyle);
    default:
        return true;
    }
}

// Moves one page on or back, passing over pages the format skips and then, by calling itself,
// pages where nothing is enabled. The handler can refuse a move, and it is asked again for each
// such extra hop. Returns true only if the page changed.
bool TQVXWizardController::Press(bool Forward) {
    FDirection = Forward ? edForward : edBackward;
    bool allow = true;
    if (OnStepChange) OnStepChange(FDirection, allow);
    if (!allow) return false;
    const int before = FStep;
    // Read after the handler has run, so a format it has just set decides which pages are skipped.
    const TTableTypeExport F = V.Format;
    if (Forward) {
        if (FStep >= StepCount) return false;
        ++FStep;
        // The tests run in ascending order so that one skip leads into the next: from page 6 with
        // teParadox, 7 becomes 8, then 9, then 10. In another order the move could stop on a
        // skipped page.
        if (SkipsText(F) && FStep == 3) FStep = 4;
        if (SkipsSQL(F) && FStep == 4) FStep = 5;
        if (SkipsHeader(F) && FStep == 7) FStep = 8;
        if (SkipsPage(F) && FStep == 8) FStep = 9;
        if (SkipsLayout(F) && FStep == 9) FStep = 10;
        // The last page is accepted without a test, so a forward move has somewhere to end.
        if (FStep < StepCount && !StepValid(FStep)) {
            const int here = FStep;
            // If the handler refuses the extra hop, the wizard rests on the page it had reached.
            if (!Press(true)) FStep = here;
        }
    } else {
        if (FStep <= 1) return false;
        --FStep;
        // Descending order here, for the same reason: from page 10 with teParadox, 9 becomes 8,
        // then 7, then 6.
        if (SkipsLayout(F) && FStep == 9) FStep = 8;
        if (SkipsPage(F) && FStep == 8) FStep = 7;
        if (SkipsHeader(F) && FStep == 7) FStep = 6;
        if (SkipsSQL(F) && FStep == 4) FStep = 3;
        if (SkipsText(F) && FStep == 3) FStep = 2;
        // Page 1 is accepted even when its control is disabled, so going back ends there.
        if (FStep > 1 && !StepValid(FStep)) {
            const int here = FStep;
            if (!Press(false)) FStep = here;
        }
    }
    return FStep != before;
}

bool TQVXWizardController::Next() {
    return Press(true);
}

bool TQVXWizardController::Back() {
    return Press(false);
}

bool TQVXWizardController::First() {
    return GoTo(1);
}

bool TQVXWizardController::Last() {
    return GoTo(StepCount);
}

// Walks with Next or Back, so the handler and the skip rules apply to the pages on the way. It may
// pass the target: from page 2 with teExcel, GoTo(3) ends on page 5. True means that the page
// changed, not that s was reached; a target beyond either end stops at that end.
bool TQVXWizardController::GoTo(int s) {
    const int before = FStep;
    if (s > FStep) {
        while (FStep < s)
            if (!Next()) break;
    } else {
        while (FStep > s)
            if (!Back()) break;
    }
    return FStep != before;
}

// Finds the pages by walking a second controller, which leaves the current page alone and does not
// call this controller's OnStepChange. Whatever StepValid or State reads must be copied to the
// probe, or the list will differ from the real walk. Without restrictions teExcel gives 1, 2, 5,
// 6, 7, 8, 9, 10 and teParadox gives 1, 2, 5, 6, 10.
std::vector<int> TQVXWizardController::StepSequence() const {
    TQVXWizardController probe;
    probe.V = V;
    probe.UserAccess = UserAccess;
    probe.SelectedRecordSupported = SelectedRecordSupported;
    probe.Lang = Lang;
    std::vector<int> seq{1};
    while (probe.Next()) seq.push_back(probe.Step());
    return seq;
}

// Computes visibility and enabling afresh from V, UserAccess and the format, so nothing has to be
// kept in step when a value changes. Two helpers cover the restrictions: r takes both halves from
// the restriction, while vis takes visibility from it and enabling from the caller.
TQVXControlState TQVXWizardController::State(TQVXWizardControl c) const {
    const TTableTypeExport F = V.Format;
    const auto& ua = UserAccess;
    auto r = [](TQVXRestriction x) {
        return TQVXControlState{RestrictionVisible(x), RestrictionEnabled(x)};
    };
    auto vis = [](TQVXRestriction x, bool enabled) {
        return TQVXControlState{RestrictionVisible(x), enabled};
    };
    const bool textLike = In(F, {teText, teClipboard});
    switch (c) {
    case wcTableType:
        return r(ua.TableType);
    case wcSelectedRecord:
        return {true, SelectedRecordSupported};
    case wcAddTitle:
        // Compares enum positions, so it depends on the order in which the formats are declared:
        // teDBase and whatever precedes it get no title.
        return {true, int(F) > int(teDBase)};
    case wcAddBlankRow:
        // A blank row follows the captions, so it needs the title to be on.
        return {true, int(F) > int(teDBase) && V.AddTitle};
    case wcWithoutFieldMask:
        return {true, !In(F, {teText, teHTML, teWord, teClipboard, teRTF, tePDF})};
    case wcTextType:
        return vis(ua.TextType, textLike);
    case wcSeparator:
        return r(ua.FieldDelimiter);
    case wcOtherSymbol:
        // Index 5 stands for a separator typed by the user; 0 to 4 are the fixed choices in the
        // tables of Load and Store.
        return vis(ua.FieldDelimiter, V.SeparatorIndex == 5);
    case wcQualifier:
        return r(ua.TextQualifier);
    case wcRecordSeparator:
        return r(ua.RecordSeparator);
    case wcSQL:
        return r(ua.SQLOptions);
    case wcDataFormats:
        return r(ua.DataFormats);
    case wcColumnList:
        return r(ua.FieldMapping);
    case wcAlignment:
        return {true,
                !In(F, {teParadox, teDBase, teSYLK, teDIF, teSQL, teXML, teAccess, teADO, teJSON})};
    case wcColorsFonts:
        // Built on the wcAlignment state, so a format added to that list loses colours and fonts
        // as well.
        return {true, State(wcAlignment).Enabled && !textLike};
    case wcWidth:
        if (F == teSQL) return {false, true};
        // In text output a column width matters only with fixed-width fields, so the control
        // appears with V.Fixed.
        if (textLike) return {V.Fixed, true};
        return {true, true};
    case wcHeaderCheck:
        return r(ua.Header);
    case wcHeaderMemo:
        // The memo needs both the right to edit the header and a checked box; the check box itself
        // depends on the restriction alone.
        return vis(ua.Header, RestrictionEnabled(ua.Header) && V.HeaderOn);
    case wcFooterCheck:
        return r(ua.Footer);
    case wcFooterMemo:
        return vis(ua.Footer, RestrictionEnabled(ua.Footer) && V.FooterOn);
    case wcOrientation:
        return r(ua.PageOrientation);
    case wcMargins:
        return r(ua.PageMargins);
    case wcAutoFit:
        return {true, In(F, {teExcel, teWord})};
    case wcLayout:
        return r(ua.Layout);
    case wcReversedColumnar:
        return {true, !In(F, {teText, teHTML, teSQL, teClipboard})};
    case wcColorChoice:
        // This control is hidden rather than disabled. Load reads the visibility and turns
        // V.ColorsFonts off when it is false.
        return {!In(F, {teParadox, teDBase, teText, teSYLK, teDIF, teSQL, teXML, teAccess,
                        teClipboard, teSPSS, teADO, teJSON}),
                true};
    case wcColorStyle: {
        // The style list follows the colour choice: it is shown only where colours can be chosen,
        // and enabled only while V.ColorsFonts is on. PreviewColors relies on this visibility too.
        const bool shown = State(wcColorChoice).Visible && RestrictionVisible(ua.ColorStyle);
        return {shown, shown && RestrictionEnabled(ua.ColorStyle) && V.ColorsFonts};
    }
    case wcFileName:
        return {F != teClipboard && RestrictionVisible(ua.SourceFileName),
                F != teClipboard && RestrictionEnabled(ua.SourceFileName)};
    case wcTableName:
        return {In(F, {teSQL, teAccess, teADO}), true};
    case wcAccessVersion:
        return {F == teAccess, RestrictionEnabled(ua.AccessVersion)};
    case wcFilterName:
        return {F == teOpenOffice, true};
    case wcKeyGenerator: {
        const bool shown =
            RestrictionVisible(ua.KeyGenerator) && In(F, {teExcel, teSYLK, teDIF, tePDF});
        return {shown, shown && RestrictionEnabled(ua.KeyGenerator)};
    }
    case wcMerged:
        // Depends on the file system through MergeEnabled, so the state can change with the file
        // name or when the file appears.
        return {true, MergeEnabled()};
    case wcRowsPerFile:
        return {F != teClipboard, true};
    case wcActionAfter:
        return r(ua.ActionAfter);
    case wcSpecifications:
        return {ua.Specification, true};
    case wcControlCount:
        // The count marker is no control; it falls through to the default state below.
        break;
    }
    return {};
}

QString TQVXWizardController::LastButtonCaption() const {
    if (FStep < StepCount) return Text(12);
    return SetupSpecificationOnly ? QStringLiteral("&OK") : Text(15);
}

QString TQVXWizardController::StepCaption() const {
    return FormatNumbers(Text(18), {FStep, StepCount}) + QStringLiteral("  ");
}

QString TQVXWizardController::StepHeader(int s) const {
    // Text numbers by page, first page at index 0. The table has ten entries, so a larger
    // StepCount needs more of them here and in StepInfo.
    static const int ids[] = {128, 129, 130, 158, 131, 132, 133, 149, 134, 135};
    return s >= 1 && s <= StepCount ? Text(ids[s - 1]) : QString();
}

QString TQVXWizardController::StepInfo(int s) const {
    static const int ids[] = {20, 21, 22, 159, 126, 23, 24, 150, 99, 25};
    return s >= 1 && s <= StepCount ? Text(ids[s - 1]) : QString();
}

// Lists formats in enum order from the Formats set. An entry can still be refused by
// FormatSelectable, which asks the FormatAvailable function and accepts any format when there is
// none.
std::vector<TTableTypeExport> TQVXWizardController::OfferedFormats() const {
    std::vector<TTableTypeExport> out;
    for (int i = 0; i < TableTypeCount; ++i)
        if (HasFormat(Formats, TTableTypeExport(i))) out.push_back(TTableTypeExport(i));
    return out;
}

bool TQVXWizardController::FormatSelectable(TTableTypeExport t) const {
    return !FormatAvailable || FormatAvailable(t);
}

QString TQVXWizardController::FormatCaption(TTableTypeExport t) const {
    // The format names lie one after another from text 29, in enum order, so a new format in the
    // middle of the enum shifts the captions.
    return Text(29 + int(t));
}

QString TQVXWizardController::DefExt() const {
    return TQVExportBaseComponent::GetDefExt(V.Format);
}

QString TQVXWizardController::FilterExt() const {
    // Builds a file dialog filter of caption, "|*" with the default extension, then text 81;
    // ".txt" gives "|*.txt|" in the middle.
    return FormatCaption(V.Format) + QStringLiteral("|*") + DefExt() + u'|' + Text(81);
}

// Adapts the name to a new format. When the target is not teADO, a connection text left from it is
// cut down to its file: from Provider=P;Data Source="C:\a\b.mdb";Mode=Read comes C:\a\b.mdb, which
// then gets the extension of the format. An empty name stays empty rather than becoming a bare
// extension.
QString TQVXWizardController::FileNameForFormat(TTableTypeExport F, const QString& Text,
                                                const QString& DefExt) {
    if (Text.isEmpty()) return Text;
    QString t = Text;
    if (F != teADO) {
        if (t.contains(QLatin1StringView("Provider=")) &&
            t.contains(QLatin1StringView("Data Source="))) {
            const QLatin1StringView key("Data Source=");
            t = t.mid(t.indexOf(key) + key.size());
            const qsizetype semi = t.indexOf(u';');
            // The cut at the semicolon comes before the quotes are removed, because the closing
            // quote is at the end only afterwards.
            if (semi >= 0) t.truncate(semi);
            if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"')) t = t.mid(1, t.size() - 2);
        }
        // Another extension of the same format (.csv for text) stays.
        for (const char* variant : FormatExtensionVariants(F))
            if (HasExtension(t, QLatin1StringView(variant))) return t;
        return ChangeExt(t, DefExt);
    }
    // The database targets take a database file, a server URL or an ODBC
    // text as it is written.
    return t;
}

// Joins a relative name to InitialDir and tidies the result, so "../b.txt" in "/x/a" gives
// "/x/b.txt". Absolute names, connection texts and clipboard targets come back as given.
QString TQVXWizardController::ResolveFileName(TTableTypeExport F, const QString& Name,
                                              const QString& InitialDir) {
    if (F == teADO || F == teClipboard || Name.isEmpty() || InitialDir.isEmpty()) return Name;
    if (!QDir::isRelativePath(Name)) return Name;
    return QDir::cleanPath(QDir(InitialDir).filePath(Name));
}

void TQVXWizardController::SetFormat(TTableTypeExport F) {
    // The order matters: DefExt and MergeEnabled read V.Format, and MergeEnabled also tests the
    // file under its new name.
    V.Format = F;
    V.FileName = FileNameForFormat(F, V.FileName, DefExt());
    if (!MergeEnabled()) V.Merged = false;
}

void TQVXWizardController::SetSeparatorIndex(int i) {
    V.SeparatorIndex = i;
}

void TQVXWizardController::SetOtherSymbol(const QString& s) {
    V.OtherSymbol = s;
    // Typing a symbol selects the "other" choice, without which Store would ignore it.
    V.SeparatorIndex = 5;
}

void TQVXWizardController::SetFixed(bool Fixed) {
    V.Fixed = Fixed;
    // Index 4 is the space in the separator tables. Turning Fixed off leaves the separator at that
    // choice.
    if (Fixed) V.SeparatorIndex = 4;
}

// Refuses control characters and the listed symbols. Slashes, backslashes and colons pass because
// the name may hold a path, and an empty name passes too. A teADO target is a connection text,
// which needs quotes and semicolons.
bool TQVXWizardController::FileNameValid(const QString& Name) const {
    if (V.Format == teADO) return true;
    for (QChar ch : Name) {
        if (ch.unicode() < 32) return false;
        if (QStringView(u"\"'*;<>?|").contains(ch)) return false;
    }
    return true;
}

// Merging needs a format that can take more data and a file that exists already; the clipboard
// needs no file.
bool TQVXWizardController::MergeEnabled() const {
    const TTableTypeExport F = V.Format;
    if (F == teClipboard) return true;
    return In(F, {teParadox, teText, teExcel, teWord, teXML, teAccess}) && FileExists &&
           FileExists(V.FileName);
}

bool TQVXWizardController::NeedsOverwriteQuestion() const {
    return V.Format != teClipboard && V.Format != teADO && FileExists && FileExists(V.FileName) &&
           !(MergeEnabled() && V.Merged);
}

// ---- columns --------------------------------------------------------------------

QString TQVXWizardController::ColumnCaption(int i) const {
    return Column(i).GetItemCaption(FieldDisplayFormat);
}

void TQVXWizardController::SetColumnChecked(int i, bool Checked) {
    if (i >= 0 && i < ColumnCount()) Column(i).Visible = Checked;
}

void TQVXWizardController::CheckAll(int Mode) {
    // Mode 0 shows the whole list, 1 hides it, and any other value inverts the marks.
    for (auto& c : FColumns) c->Visible = Mode == 0 ? true : Mode == 1 ? false : !c->Visible;
}

// To is the position in the finished list: moving 0 to 2 in A B C D gives B C A D. Taking the item
// out first makes To right in both directions, and the column object itself stays the same, only
// its owner pointer moves.
void TQVXWizardController::MoveColumn(int From, int To) {
    if (From < 0 || From >= ColumnCount() || To < 0 || To >= ColumnCount() || From == To) return;
    auto item = std::move(FColumns[size_t(From)]);
    FColumns.erase(FColumns.begin() + From);
    FColumns.insert(FColumns.begin() + To, std::move(item));
    SelectedColumn = To;
}

// Adds a computed column in front of the selected one, or at the end when none is selected, and
// selects it. Tags 1 to 4 are right-aligned integers; tag 5 is a string column with the default
// alignment. Captions come from texts 152 to 156.
void TQVXWizardController::InsertSysVar(int Tag) {
    static const char* const names[] = {"ROWNO", "COLNO", "COUNT", "ERRCOUNT", "GENERATOR"};
    if (Tag < 1 || Tag > 5) return;
    auto c = std::make_unique<TQVXColumn>(nullptr);
    c->ColumnKind = ckSysVar;
    c->FieldName = QString::fromLatin1(names[Tag - 1]);
    c->Title.Caption = Text(151 + Tag);
    if (Tag <= 4) c->Title.Alignment = taRightJustify;
    c->Title.Color = clBtnFace;
    c->Alignment = c->Title.Alignment;
    c->Color = clWhite;
    c->Width = 10;
    c->DataType = Tag <= 4 ? ctInteger : ctString;
    c->Visible = true;
    int at = SelectedColumn >= 0 && SelectedColumn < ColumnCount() ? SelectedColumn : ColumnCount();
    FColumns.insert(FColumns.begin() + at, std::move(c));
    SelectedColumn = at;
}

// Writes one edited property to the selected column. Tag says which property, and Text or Index
// carries the value depending on the tag. An index out of range, such as -1 for an empty list
// choice, leaves the column unchanged. Fonts have tags 4 and 7 and go through CommitColumnFont.
void TQVXWizardController::CommitColumn(int Tag, const QString& Text, int Index) {
    if (SelectedColumn < 0 || SelectedColumn >= ColumnCount()) return;
    TQVXColumn& c = Column(SelectedColumn);
    const auto& table = WizardColorTable();
    switch (Tag) {
    case 1:
        c.Title.Caption = Text;
        break;
    case 2:
        if (Index >= 0 && Index <= 2) c.Title.Alignment = TAlignment(Index);
        break;
    case 3:
        if (Index >= 0 && Index < int(table.size())) c.Title.Color = table[size_t(Index)];
        break;
    case 5:
        if (Index >= 0 && Index <= 2) c.Alignment = TAlignment(Index);
        break;
    case 6:
        if (Index >= 0 && Index < int(table.size())) c.Color = table[size_t(Index)];
        break;
    case 9: {
        bool ok = false;
        const int w = Text.trimmed().toInt(&ok);
        // Text that is not a whole number sets the width to 0 instead of keeping the old one.
        c.Width = ok ? w : 0;
        break;
    }
    default:
        break;
    }
}

void TQVXWizardController::CommitColumnFont(int Tag, const TFont& Font) {
    if (SelectedColumn < 0 || SelectedColumn >= ColumnCount()) return;
    if (Tag == 4) Column(SelectedColumn).Title.Font = Font;
    if (Tag == 7) Column(SelectedColumn).Font = Font;
}

// Makes copies, so edits do not reach the component until StoreColumns runs. With
// VisibleColumnsOnly, hidden columns are left out of the working list, and positions here then
// differ from those in Columns.
void TQVXWizardController::LoadColumns(const TQVXColumns& Columns) {
    FColumns.clear();
    for (int i = 0; i < Columns.Count(); ++i) {
        const TQVXColumn* src = Columns.Items(i);
        if (VisibleColumnsOnly && !src->Visible) continue;
        auto c = std::make_unique<TQVXColumn>(nullptr);
        c->Assign(*src);
        FColumns.push_back(std::move(c));
    }
    SelectedColumn = FColumns.empty() ? -1 : 0;
}

void TQVXWizardController::StoreColumns(TQVXColumns& Columns) const {
    // The target list is rebuilt, so it ends with just the working columns, in their current
    // order.
    Columns.Clear();
    for (const auto& c : FColumns) Columns.Add()->Assign(*c);
}

std::pair<TColor, TColor> TQVXWizardController::PreviewColors() const {
    int style = V.StyleIndex;
    // An unknown style, or one the user cannot see or has switched off, previews as style 0.
    if (style < 0 || style > int(esWheat) || !V.ColorsFonts || !Visible(wcColorStyle)) style = 0;
    TQVExportStyle s;
    s.SetStyle(esPriceList);
    s.SetStyle(esNormal);
    s.SetStyle(TQVXStyle(style));
    return {s.OddColor, s.EvenColor};
}

// ---- loading and storing -----------------------------------------------------------

namespace {

QString CharText(QChar c) {
    return c.isNull() ? QString() : QString(c);
}

QChar FirstChar(const QString& s, QChar Otherwise) {
    return s.isEmpty() ? Otherwise : s.at(0);
}

} // namespace

// Replaces the whole of V, then fills it from the component and the separate SQL, filter and
// version values. SetFormat runs near the end because it adjusts the file name and may clear the
// merge flag, so both have to be loaded first. The merge option survives only if the loaded file
// can be merged into.
void TQVXWizardController::Load(const TQVExportBaseComponent& C, const TQVXWizardSQLValues& SQL,
                                const QString& FilterName, int AccessVersion) {
    V = TQVXWizardValues();
    V.Format = C.TableType();
    V.CharacterSet = int(C.CharacterSet);
    V.SelectedRecord = C.SelectedRecord;
    V.AddTitle = C.AddTitle;
    V.AddBlankRow = C.Has(soBlankRowAfterCaptions);
    V.BlankIfZero = C.BlankIfZero;
    V.WithoutFieldMask = !C.Has(soFieldMask);

    V.Fixed = C.Fixed;
    static const QString seps[] = {QString(), QStringLiteral("\t"), QStringLiteral(";"),
                                   QStringLiteral(","), QStringLiteral(" ")};
    // Starts from "other" and moves to a fixed choice on a match. An empty separator gives 0, a
    // tab 1, and "#" stays at 5 with its text kept in OtherSymbol.
    V.SeparatorIndex = 5;
    for (int i = 0; i < 5; ++i)
        if (C.Separator == seps[i]) V.SeparatorIndex = i;
    if (V.SeparatorIndex == 5) V.OtherSymbol = C.Separator;
    if (C.RecordSeparator == u"\r\n")
        V.RecordSeparatorText = QStringLiteral("CRLF");
    else if (C.RecordSeparator == u"\r")
        V.RecordSeparatorText = QStringLiteral("CR");
    else if (C.RecordSeparator == u"\n")
        V.RecordSeparatorText = QStringLiteral("LF");
    else
        V.RecordSeparatorText = C.RecordSeparator;
    const QString q = C.TextQualifier;
    // An empty qualifier and a single null character both appear as text 97; Store turns that text
    // back into the null character. The language must therefore be the same in both calls.
    V.QualifierText = (q.isEmpty() || q == QString(QChar(0))) ? Text(97) : q;

    V.AddCreateTable = SQL.AddCreateTable;
    V.MultiRowInsert = SQL.MultiRowInsert;
    V.FieldNameCharCase = SQL.FieldNameCharCase;
    V.CommitTerm = SQL.CommitTerm;
    V.SQLQuote = CharText(SQL.SQLQuote);
    V.SQLTerm = SQL.SQLTerm;
    V.AddCommitText = QString::number(SQL.BatchRecCount);

    const TQVXDataFormats& d = C.DataFormats;
    V.DateOrder = int(d.DateOrder);
    V.DateDelimiter = CharText(d.DateSeparator);
    V.TimeDelimiter = CharText(d.TimeSeparator);
    V.FourDigitYear = d.FourDigitYear;
    V.LeadingZerosInDate = d.LeadingZerosInDate;
    V.DecimalSymbol = CharText(d.DecimalSeparator);
    V.ThousandSymbol = CharText(d.ThousandSeparator);
    V.CurrencyString = d.CurrencyString;
    V.BooleanTrue = d.BooleanTrue;
    V.BooleanFalse = d.BooleanFalse;

    LoadColumns(C.Columns);

    V.Header = C.Header;
    V.Footer = C.Footer;
    // The component has no on/off flag for the header here: lines present mean on, and Store
    // writes an empty list for off.
    V.HeaderOn = !C.Header.isEmpty();
    V.FooterOn = !C.Footer.isEmpty();

    V.Orientation = int(C.PageSetup.Orientation);
    V.MarginLeft = MarginText(C.PageSetup.LeftMargin);
    V.MarginTop = MarginText(C.PageSetup.TopMargin);
    V.MarginRight = MarginText(C.PageSetup.RightMargin);
    V.MarginBottom = MarginText(C.PageSetup.BottomMargin);
    V.AutoFit = C.AutoFitColumns;

    V.Layout = int(C.Layout);
    V.ColorsFonts = C.Has(soColorsFonts);
    V.StyleIndex = int(C.ExportStyle.Style());

    V.FileName = C.FileName();
    V.TableName = C.TableName;
    V.AccessVersion = AccessVersion;
    V.FilterName = FilterName;
    V.Merged = C.Has(soMergeData);
    V.RowsPerFileOn = C.RowsPerFile > 0;
    V.RowsPerFileText = C.RowsPerFile > 0 ? QString::number(C.RowsPerFile) : QString();
    V.ActionAfter = int(C.ActionAfterExport);
    // The format-dependent values (file extension, merge box).
    SetFormat(V.Format);
    if (C.Has(soMergeData) && MergeEnabled()) V.Merged = true;
    // Colour choice hidden: "export data only".
    if (!State(wcColorChoice).Visible) V.ColorsFonts = false;
}

// Returns the first margin that cannot be read, with the page to show and a message, or nullopt
// when the four are readable.
std::optional<TQVXWizardProblem> TQVXWizardController::Check() const {
    const QString* texts[] = {&V.MarginLeft, &V.MarginTop, &V.MarginRight, &V.MarginBottom};
    const int ids[] = {145, 146, 147, 148};
    for (int i = 0; i < 4; ++i) {
        if (ParseMargin(*texts[i])) continue;
        TQVXWizardProblem p;
        p.Step = 8;
        // Both values go into one arg call, so a "%2" typed by the user is not taken for a
        // placeholder. The "&" that marks the shortcut key is removed from the label.
        p.Message = QStringLiteral("%1 is not a valid number (%2).")
                        .arg(QString(*texts[i]).prepend(u'\'').append(u'\''),
                             QString(Text(ids[i])).remove(u'&'));
        return p;
    }
    return std::nullopt;
}

// The reverse of Load. V itself is not changed, and numbers that become enum values are held
// within their range before the cast, so a stray list index such as -1 turns into the first
// choice.
void TQVXWizardController::Store(TQVExportBaseComponent& C, TQVXWizardSQLValues& SQL,
                                 QString& FilterName, int& AccessVersion) const {
    StoreColumns(C.Columns);
    C.SetTableType(V.Format);
    C.CharacterSet = TCharacterSet(qBound(0, V.CharacterSet, int(csUnicode)));
    C.SelectedRecord = V.SelectedRecord;
    C.AddTitle = V.AddTitle;
    C.Options.setFlag(soBlankRowAfterCaptions, V.AddBlankRow);
    C.BlankIfZero = V.BlankIfZero;
    C.Options.setFlag(soFieldMask, !V.WithoutFieldMask);

    C.Fixed = V.Fixed;
    static const QString seps[] = {QString(), QStringLiteral("\t"), QStringLiteral(";"),
                                   QStringLiteral(","), QStringLiteral(" ")};
    // Any index outside 0 to 4 means the typed symbol, and an empty symbol becomes a space.
    if (V.SeparatorIndex >= 0 && V.SeparatorIndex < 5)
        C.Separator = seps[V.SeparatorIndex];
    else
        C.Separator = V.OtherSymbol.isEmpty() ? QStringLiteral(" ") : V.OtherSymbol;
    if (V.RecordSeparatorText == u"CRLF")
        C.RecordSeparator = QStringLiteral("\r\n");
    else if (V.RecordSeparatorText == u"CR")
        C.RecordSeparator = QStringLiteral("\r");
    else if (V.RecordSeparatorText == u"LF")
        C.RecordSeparator = QStringLiteral("\n");
    else
        C.RecordSeparator = V.RecordSeparatorText;
    if (V.QualifierText.isEmpty() || V.QualifierText == Text(97))
        C.TextQualifier = QString(QChar(0));
    else
        C.TextQualifier = V.QualifierText;

    SQL.AddCreateTable = V.AddCreateTable;
    SQL.MultiRowInsert = V.MultiRowInsert;
    SQL.FieldNameCharCase = V.FieldNameCharCase;
    SQL.CommitTerm = V.CommitTerm;
    SQL.SQLQuote = FirstChar(V.SQLQuote, QChar());
    SQL.SQLTerm = V.SQLTerm;
    bool ok = false;
    const int batch = V.AddCommitText.trimmed().toInt(&ok);
    // Unreadable text keeps the batch count the caller passed in.
    if (ok) SQL.BatchRecCount = batch;

    TQVXDataFormats& d = C.DataFormats;
    d.DateOrder = TQVXDateOrder(qBound(0, V.DateOrder, int(doMYD)));
    d.DateSeparator = FirstChar(V.DateDelimiter, QChar());
    d.TimeSeparator = FirstChar(V.TimeDelimiter, QChar());
    d.FourDigitYear = V.FourDigitYear;
    d.LeadingZerosInDate = V.LeadingZerosInDate;
    // An empty decimal or thousand symbol falls back to the run's settings, while an empty date or
    // time separator is stored as a null character.
    d.DecimalSeparator = FirstChar(V.DecimalSymbol, FormatSettings().DecimalSeparator);
    d.ThousandSeparator = FirstChar(V.ThousandSymbol, FormatSettings().ThousandSeparator);
    d.CurrencyString =
        V.CurrencyString.isEmpty() ? FormatSettings().CurrencyString : V.CurrencyString;
    d.BooleanTrue = V.BooleanTrue;
    d.BooleanFalse = V.BooleanFalse;

    C.Header = V.HeaderOn ? V.Header : QStringList();
    C.Footer = V.FooterOn ? V.Footer : QStringList();

    C.PageSetup.Orientation = TQVXOrientation(qBound(0, V.Orientation, int(emLandscape)));
    // A margin that cannot be read keeps the component's present value.
    C.PageSetup.LeftMargin = ParseMargin(V.MarginLeft).value_or(C.PageSetup.LeftMargin);
    C.PageSetup.TopMargin = ParseMargin(V.MarginTop).value_or(C.PageSetup.TopMargin);
    C.PageSetup.RightMargin = ParseMargin(V.MarginRight).value_or(C.PageSetup.RightMargin);
    C.PageSetup.BottomMargin = ParseMargin(V.MarginBottom).value_or(C.PageSetup.BottomMargin);
    C.AutoFitColumns = V.AutoFit;

    C.Layout = TQVXLayout(qBound(0, V.Layout, int(elTabularForm)));
    C.Options.setFlag(soColorsFonts, V.ColorsFonts);
    C.ExportStyle.SetStyle(TQVXStyle(qBound(0, V.StyleIndex, int(esWheat))));

    C.SetFileName(V.FileName);
    C.TableName = V.TableName;
    // The box offers "-", "97" and "2000".
    AccessVersion = qBound(0, V.AccessVersion, 2);
    FilterName = V.FilterName.isEmpty() ? QStringLiteral("MS Word 97") : V.FilterName;
    // Tested again because the file name may have changed, or the file gone, since the box was
    // checked.
    C.Options.setFlag(soMergeData, MergeEnabled() && V.Merged);
    int rows = 0;
    if (V.RowsPerFileOn) {
        rows = V.RowsPerFileText.trimmed().toInt(&ok);
        // Bad or negative input counts as 0, which Load shows as the option switched off.
        if (!ok || rows < 0) rows = 0;
    }
    C.RowsPerFile = rows;
    C.ActionAfterExport = TActionAfterExport(qBound(0, V.ActionAfter, int(aeEMail)));
}

} // namespace QVX
