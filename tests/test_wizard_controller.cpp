// The export wizard's rules without its widgets: step sequences, skipped
// steps, the step event, file name rules, loading and storing settings, the
// column list and the colour table.
#include <QVExport/core/QVXLang.h>
#include <QVExport/core/QVXWizardController.h>
#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace QVX;

namespace {

// Each call uses a new controller with default access rights, so the sequence depends on the
// format alone.
std::vector<int> SequenceOf(TTableTypeExport F) {
    TQVXWizardController w;
    w.V.Format = F;
    return w.StepSequence();
}

// Walks w itself: it starts with the step w is on and stops when Back() returns false, leaving w
// on the last step recorded. Call it after Last() to obtain the full way back.
std::vector<int> BackSequenceOf(TQVXWizardController& w) {
    std::vector<int> seq{w.Step()};
    while (w.Back()) seq.push_back(w.Step());
    return seq;
}

} // namespace

TEST(WizardSteps, EveryFormatTakesItsSteps) {
    // Steps 3 (text), 4 (SQL), 7 (header and footer), 8 (page setup) and 9
    // (layout) by format; 1, 2, 5, 6 and 10 always.
    struct Row {
        // The flags are named after the step they stand for. The steps that occur in every
        // sequence have no flag and are added by the loop below.
        TTableTypeExport F;
        bool s3, s4, s7, s8, s9;
    };
    const Row rows[] = {
        {teParadox, 0, 0, 0, 0, 0},   {teDBase, 0, 0, 0, 0, 0},   {teText, 1, 0, 1, 0, 1},
        {teHTML, 0, 0, 1, 0, 1},      {teXLS, 0, 0, 1, 0, 1},     {teExcel, 0, 0, 1, 1, 1},
        {teWord, 0, 0, 1, 1, 1},      {teSYLK, 0, 0, 1, 0, 0},    {teDIF, 0, 0, 1, 0, 0},
        {teWKS, 0, 0, 1, 0, 1},       {teQuattro, 0, 0, 1, 0, 1}, {teSQL, 0, 1, 1, 0, 0},
        {teXML, 0, 0, 1, 0, 0},       {teAccess, 0, 0, 0, 0, 0},  {teClipboard, 1, 0, 1, 0, 1},
        {teRTF, 0, 0, 1, 0, 1},       {teSPSS, 0, 0, 1, 0, 0},    {tePDF, 0, 0, 1, 1, 1},
        {teLDIF, 0, 0, 1, 0, 0},      {teADO, 0, 0, 0, 0, 0},     {teOpenOffice, 0, 0, 1, 0, 1},
        {teExcel2007, 0, 0, 1, 0, 1}, {teJSON, 0, 0, 1, 0, 0},    {teWord2007, 0, 0, 1, 0, 1},
        {teExcelXML, 0, 0, 1, 0, 1},
    };
    // Makes a newly added format fail here until it has a row in the table.
    ASSERT_EQ(std::size(rows), size_t(TableTypeCount));
    for (const Row& r : rows) {
        // Rebuilds the sequence in rising order. For teText, with 3, 7 and 9 set, this gives 1, 2,
        // 3, 5, 6, 7, 9, 10.
        std::vector<int> want{1, 2};
        if (r.s3) want.push_back(3);
        if (r.s4) want.push_back(4);
        want.push_back(5);
        want.push_back(6);
        if (r.s7) want.push_back(7);
        if (r.s8) want.push_back(8);
        if (r.s9) want.push_back(9);
        want.push_back(10);
        EXPECT_EQ(SequenceOf(r.F), want) << TableTypeName(r.F).toStdString();

        // Back from the last step walks the same steps in reverse.
        TQVXWizardController w;
        w.V.Format = r.F;
        w.Last();
        EXPECT_EQ(w.Step(), 10);
        std::vector<int> back(want.rbegin(), want.rend());
        EXPECT_EQ(BackSequenceOf(w), back) << TableTypeName(r.F).toStdString();
    }
}

TEST(WizardSteps, AccessGoesBackFromTheFileNameToTheColumns) {
    TQVXWizardController w;
    w.V.Format = teAccess;
    w.Last();
    ASSERT_EQ(w.Step(), 10);
    EXPECT_TRUE(w.Back());
    // This format has none of the steps 7, 8 and 9, so a single press goes from 10 to 6.
    EXPECT_EQ(w.Step(), 6);
    EXPECT_EQ(w.Direction(), edBackward);
}

TEST(WizardSteps, APageWithoutAnEnabledControlIsSkippedBothWays) {
    struct Case {
        const char* Name;
        // A pointer to member lets one loop restrict a different right in each case; it is applied
        // below with w.UserAccess.*c.Field.
        TQVXRestriction TQVXUserAccess::*Field;
        TTableTypeExport F;
        int Skipped;
    };
    const Case cases[] = {
        {"DataFormats", &TQVXUserAccess::DataFormats, teText, 5},
        {"SQLOptions", &TQVXUserAccess::SQLOptions, teSQL, 4},
        {"FieldMapping", &TQVXUserAccess::FieldMapping, teHTML, 6},
    };
    for (const Case& c : cases) {
        // Read-only counts the same as disabled here: in both states the page has nothing the user
        // could change, so it drops out of the sequence.
        for (TQVXRestriction r : {erReadOnly, erDisabled}) {
            TQVXWizardController w;
            w.V.Format = c.F;
            w.UserAccess.*c.Field = r;
            const auto seq = w.StepSequence();
            EXPECT_EQ(std::count(seq.begin(), seq.end(), c.Skipped), 0) << c.Name;
            w.Last();
            const auto back = BackSequenceOf(w);
            EXPECT_EQ(std::count(back.begin(), back.end(), c.Skipped), 0) << c.Name;
            // Skipping must not end the walk early; the way back still arrives at step 1.
            EXPECT_EQ(back.back(), 1) << c.Name;
        }
    }
}

TEST(WizardSteps, TheHeaderPageIsShownWhileItsBoxesMayBeChecked) {
    // Empty header and footer leave both memos disabled; their check boxes
    // still make the page usable.
    TQVXWizardController w;
    w.V.Format = teHTML;
    const auto seq = w.StepSequence();
    EXPECT_NE(std::find(seq.begin(), seq.end(), 7), seq.end());
    // The memo follows its check box: off while HeaderOn is false, on as soon as it is set.
    // Enabled() works from the current values, so no refresh call is needed in between.
    EXPECT_FALSE(w.Enabled(wcHeaderMemo));
    w.V.HeaderOn = true;
    EXPECT_TRUE(w.Enabled(wcHeaderMemo));
    // Both restricted: the page is skipped.
    w.UserAccess.Header = erReadOnly;
    w.UserAccess.Footer = erDisabled;
    const auto seq2 = w.StepSequence();
    EXPECT_EQ(std::find(seq2.begin(), seq2.end(), 7), seq2.end());
}

TEST(WizardSteps, TheStepEventCanHoldEveryKindOfMove) {
    TQVXWizardController w;
    w.V.Format = teText;
    // The move to step 3 is made before the handler is installed, so it is neither refused nor
    // counted. From 3, moves in both directions are possible.
    ASSERT_TRUE(w.GoTo(3));
    int calls = 0;
    std::vector<TQVXDirection> dirs;
    // Allow is passed by reference, and setting it to false refuses the move. The direction is the
    // one the move would take.
    w.OnStepChange = [&](TQVXDirection d, bool& Allow) {
        ++calls;
        dirs.push_back(d);
        Allow = false;
    };
    EXPECT_FALSE(w.Next());
    EXPECT_FALSE(w.Back());
    EXPECT_FALSE(w.Last());
    EXPECT_FALSE(w.First());
    EXPECT_FALSE(w.GoTo(9));
    EXPECT_EQ(w.Step(), 3);
    // One question per attempt: a refused press stops the repetition.
    EXPECT_EQ(calls, 5);
    // One entry for each call above, in order: Next, Back, Last, First and GoTo(9). GoTo has no
    // direction of its own; from step 3 a target of 9 counts as forward.
    EXPECT_EQ(dirs, (std::vector<TQVXDirection>{edForward, edBackward, edForward, edBackward,
                                                edForward}));
}

// The steps of HTML are 1, 2, 5, 6, 7, 9 and 10. A missing target is passed in the direction of
// travel: 3 from step 1 ends on 5, 8 from step 5 ends on 9, and 8 from step 9 ends on 7.
TEST(WizardSteps, GoToAStepTheFormatSkipsStopsPastIt) {
    TQVXWizardController w;
    w.V.Format = teHTML;
    w.GoTo(3);
    EXPECT_EQ(w.Step(), 5);
    w.GoTo(8);
    EXPECT_EQ(w.Step(), 9);
    w.GoTo(8);
    EXPECT_EQ(w.Step(), 7);
}

TEST(WizardSteps, LastButtonAndCounter) {
    TQVXWizardController w;
    // One button serves three purposes: it cancels before the last step, executes on it, and reads
    // OK there when only the specification is being set up.
    EXPECT_EQ(w.LastButtonCaption(), "&Cancel");
    EXPECT_EQ(w.StepCaption(), "Step 1 of 10  ");
    w.Last();
    EXPECT_EQ(w.LastButtonCaption(), "&Execute");
    w.SetupSpecificationOnly = true;
    EXPECT_EQ(w.LastButtonCaption(), "&OK");
    // Translated through the handler.
    w.Lang = [](int id) { return DefaultLanguageString(id).toUpper(); };
    w.SetupSpecificationOnly = false;
    // The captions are fetched again on each call, so a handler set later takes effect at once.
    // The upper case proves that the button, the header and the format name all pass through it.
    EXPECT_EQ(w.LastButtonCaption(), "&EXECUTE");
    EXPECT_EQ(w.StepHeader(10), "FILE NAME");
    EXPECT_EQ(w.FormatCaption(teExcel2007), "MS EXCEL 2007/2010 (*.XLSX)");
}

TEST(WizardFileName, SwitchingBetweenAConnectionAndAFile) {
    // Leaving a connection for a file format takes the path out of the Data Source part and swaps
    // its extension: C:\a.mdb becomes C:\a.xls, and the provider and other parts are dropped.
    EXPECT_EQ(
        TQVXWizardController::FileNameForFormat(
            teXLS, "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\a.mdb;Persist=1", ".xls"),
        "C:\\a.xls");
    // A database file is a connection of the database targets as it is.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teADO, "/tmp/shop.db", ".mdb"),
              "/tmp/shop.db");
    // A connection text stays one.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teADO, "Provider=X;Data Source=a", ".mdb"),
              "Provider=X;Data Source=a");
    // Only a dot after the last slash begins an extension. The one in dir.v2 is left alone, both
    // when out.txt is changed and when out has no extension yet and gets one appended.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teHTML, "/tmp/dir.v2/out.txt", ".htm"),
              "/tmp/dir.v2/out.htm");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teHTML, "/tmp/dir.v2/out", ".htm"),
              "/tmp/dir.v2/out.htm");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teHTML, "", ".htm"), "");
    // File names are case-sensitive: an extension differing only in case
    // stays, a format without an extension keeps the name.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(tePDF, "/tmp/a.pdf", ".PDF"), "/tmp/a.pdf");
    // The new extension takes its letter case from the name, not from the format's default: with
    // ".PDF" given, a.txt becomes a.pdf and A.TXT becomes A.PDF.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(tePDF, "/tmp/a.txt", ".PDF"), "/tmp/a.pdf");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(tePDF, "/tmp/A.TXT", ".PDF"), "/tmp/A.PDF");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teExcelXML, "/tmp/a.xml", ""), "/tmp/a.xml");
    // Text and web pages have more than one extension: those stay.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teText, "/tmp/a.csv", ".txt"), "/tmp/a.csv");
    // The comparison with the accepted extensions ignores case, and the name keeps the spelling it
    // had.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teText, "/tmp/a.TSV", ".txt"), "/tmp/a.TSV");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teHTML, "/tmp/a.html", ".htm"),
              "/tmp/a.html");
    // The exception for .csv belongs to the text format. The next check uses a folder called
    // x.csv, which must not be taken for the file's extension.
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(tePDF, "/tmp/a.csv", ".pdf"), "/tmp/a.pdf");
    EXPECT_EQ(TQVXWizardController::FileNameForFormat(teText, "/tmp/x.csv/a.pdf", ".txt"),
              "/tmp/x.csv/a.txt");
}

TEST(WizardFileName, ARelativeNameGoesUnderTheInitialFolder) {
    struct Case {
        TTableTypeExport F;
        QString Name, Dir, Want;
    };
    // A slash at the end of the folder is not doubled, an empty folder changes nothing, and an
    // empty name stays empty instead of turning into the folder. The connection text is no file
    // name, so no folder goes in front of it.
    const Case cases[] = {
        {teText, "out.txt", "/data/exports", "/data/exports/out.txt"},
        {teText, "sub/out.txt", "/data/exports/", "/data/exports/sub/out.txt"},
        // An absolute path is never moved, with or without a backslash.
        {teText, "/home/u/out.txt", "/data/exports", "/home/u/out.txt"},
        {teText, "out.txt", "", "out.txt"},
        {teADO, "Data Source=\"x.mdb\"", "/data", "Data Source=\"x.mdb\""},
        {teText, "", "/data", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQVXWizardController::ResolveFileName(c.F, c.Name, c.Dir), c.Want)
            << c.Name.toStdString();
}

TEST(WizardFileName, TypedNamesAndTheMergeBox) {
    TQVXWizardController w;
    w.V.Format = teText;
    EXPECT_TRUE(w.FileNameValid("/tmp/a b.txt"));
    // Besides the usual wildcard characters, the semicolon, both kinds of quotes and the tab are
    // refused in a file name. A blank is accepted, as the check above shows.
    for (const char* bad : {"a*.txt", "a?.txt", "a|b", "a;b", "a<b", "a\"b", "a'b", "a\tb"})
        EXPECT_FALSE(w.FileNameValid(QString::fromLatin1(bad))) << bad;
    w.V.Format = teADO;
    // For a database target the same field may hold a connection text, which needs the semicolons
    // and quotes that a file name may not have.
    EXPECT_TRUE(w.FileNameValid("Provider=X;Data Source=\"a\""));

    // The merge box and the overwrite question depend on whether the file exists, so the test
    // needs a real one on disk.
    QTemporaryDir dir;
    const QString existing = dir.filePath("there.txt");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    w.V.Format = teText;
    w.V.FileName = existing;
    EXPECT_TRUE(w.MergeEnabled());
    EXPECT_TRUE(w.NeedsOverwriteQuestion());
    w.V.Merged = true;
    // Merging adds to the existing file, so there is nothing to overwrite and no question to ask.
    EXPECT_FALSE(w.NeedsOverwriteQuestion());
    // HTML cannot merge: the box is off and its check is dropped on a switch.
    w.SetFormat(teHTML);
    EXPECT_FALSE(w.MergeEnabled());
    EXPECT_FALSE(w.V.Merged);
    EXPECT_TRUE(w.V.FileName.endsWith(".htm"));
    w.V.Format = teClipboard;
    // The clipboard can be merged without an existing file, and its file name box is hidden
    // altogether.
    EXPECT_TRUE(w.MergeEnabled());
    EXPECT_FALSE(w.Visible(wcFileName));
}

namespace {

// The controller together with the settings it edits. A test fills C and SQL, calls Load() to copy
// them into W.V, changes values there and calls Store() to write them back. Between the two calls,
// edits in W.V do not reach C.
struct Loaded {
    TQVExportBaseComponent C;
    TQVXWizardSQLValues SQL;
    TQVXWizardController W;
    QString Filter = "MS Word 97";
    int Access = 1;
    void Load() { W.Load(C, SQL, Filter, Access); }
    void Store() { W.Store(C, SQL, Filter, Access); }
};

} // namespace

TEST(WizardSettings, SeparatorsQualifiersAndRecordEnds) {
    struct Case {
        QString Separator;
        int Index;
    };
    // Items 0 to 4 are the fixed choices and 5 is the "other symbol" item, whose text is kept
    // apart from the index. That is why "|" and "::" share an index and still come back unchanged.
    const Case cases[] = {{"", 0}, {"\t", 1}, {";", 2}, {",", 3}, {" ", 4}, {"|", 5}, {"::", 5}};
    for (const Case& c : cases) {
        Loaded l;
        l.C.Separator = c.Separator;
        l.Load();
        EXPECT_EQ(l.W.V.SeparatorIndex, c.Index) << c.Separator.toStdString();
        // Overwritten so that the value checked after Store() must come from the controller and
        // can't simply have stayed in place. The record separator and qualifier loops below do the
        // same.
        l.C.Separator = "changed";
        l.Store();
        EXPECT_EQ(l.C.Separator, c.Separator);
    }
    Loaded l;
    l.Load();
    // Other symbol left empty stores a space; typing selects item 5.
    l.W.SetOtherSymbol("");
    l.Store();
    EXPECT_EQ(l.C.Separator, " ");
    l.W.SetSeparatorIndex(2);
    // Switching to fixed width moves the separator to item 4, the space, whatever was chosen
    // before; here that was item 2, the semicolon.
    l.W.SetFixed(true);
    EXPECT_EQ(l.W.V.SeparatorIndex, 4);

    for (const char* rs : {"\r\n", "\r", "\n", "||"}) {
        Loaded r;
        r.C.RecordSeparator = rs;
        r.Load();
        r.C.RecordSeparator.clear();
        r.Store();
        EXPECT_EQ(r.C.RecordSeparator, rs);
    }
    for (QString q : {QString(QChar(0)), QString("\""), QString("'"), QString("~")}) {
        Loaded r;
        r.C.TextQualifier = q;
        r.Load();
        r.C.TextQualifier = "x";
        r.Store();
        EXPECT_EQ(r.C.TextQualifier, q);
    }
}

// Sets values that belong to different pages, loads them, resets part of the component and stores.
// What was reset has to return from the controller. A new wizard setting should be added to all
// three parts: set, reset and check.
TEST(WizardSettings, EveryPageRoundTrips) {
    Loaded l;
    l.C.SetTableType(tePDF);
    l.C.CharacterSet = csUTF8;
    l.C.AddTitle = true;
    l.C.Options |= soBlankRowAfterCaptions;
    l.C.Options |= soFieldMask;
    l.C.BlankIfZero = true;
    l.C.DataFormats.DateOrder = doYMD;
    l.C.DataFormats.DateSeparator = u'-';
    l.C.DataFormats.BooleanTrue = "yes";
    l.C.Header = QStringList{"top line"};
    l.C.PageSetup.Orientation = emLandscape;
    l.C.PageSetup.LeftMargin = 1.5f;
    l.C.Layout = elTabularForm;
    l.C.Options |= soColorsFonts;
    l.C.ExportStyle.SetStyle(esMarine);
    l.C.SetFileName("/tmp/x.pdf");
    l.C.RowsPerFile = 250;
    l.C.ActionAfterExport = aeOpenView;
    l.SQL.AddCreateTable = true;
    l.SQL.BatchRecCount = 40;
    l.SQL.SQLQuote = u'\'';
    auto* col = l.C.Columns.Add();
    col->FieldName = "NAME";
    col->Title.Caption = "Name";
    l.Load();
    EXPECT_EQ(l.W.V.Format, tePDF);
    // The check boxes are derived from the data: HeaderOn from a header with text, RowsPerFileOn
    // from the 250. WithoutFieldMask is the reverse of soFieldMask, so the option being set leaves
    // the box unchecked.
    EXPECT_TRUE(l.W.V.HeaderOn);
    EXPECT_FALSE(l.W.V.FooterOn);
    EXPECT_TRUE(l.W.V.RowsPerFileOn);
    EXPECT_FALSE(l.W.V.WithoutFieldMask);

    // A copy taken before the reset, so that the colours restored along with the style can be
    // compared with the original ones.
    TQVExportBaseComponent before;
    before.Assign(l.C);
    l.C.Columns.Clear();
    l.C.SetTableType(teText);
    l.C.Header.clear();
    l.C.RowsPerFile = 0;
    l.C.ExportStyle.SetStyle(esNormal);
    l.SQL = TQVXWizardSQLValues();
    l.Store();
    EXPECT_EQ(l.C.TableType(), tePDF);
    EXPECT_EQ(l.C.CharacterSet, csUTF8);
    EXPECT_TRUE(l.C.Has(soBlankRowAfterCaptions));
    EXPECT_TRUE(l.C.Has(soFieldMask));
    EXPECT_EQ(l.C.DataFormats.DateOrder, doYMD);
    EXPECT_EQ(l.C.DataFormats.DateSeparator, u'-');
    EXPECT_EQ(l.C.DataFormats.BooleanTrue, "yes");
    EXPECT_EQ(l.C.Header, QStringList{"top line"});
    EXPECT_EQ(l.C.PageSetup.Orientation, emLandscape);
    EXPECT_FLOAT_EQ(l.C.PageSetup.LeftMargin, 1.5f);
    EXPECT_EQ(l.C.Layout, elTabularForm);
    EXPECT_EQ(l.C.ExportStyle.Style(), esMarine);
    EXPECT_EQ(l.C.ExportStyle.OddColor, before.ExportStyle.OddColor);
    EXPECT_EQ(l.C.FileName(), "/tmp/x.pdf");
    EXPECT_EQ(l.C.RowsPerFile, 250);
    EXPECT_EQ(l.C.ActionAfterExport, aeOpenView);
    EXPECT_TRUE(l.SQL.AddCreateTable);
    EXPECT_EQ(l.SQL.BatchRecCount, 40);
    EXPECT_EQ(l.SQL.SQLQuote, u'\'');
    // An assertion, not an expectation, because the next line uses the first column and must not
    // run on an empty list.
    ASSERT_EQ(l.C.Columns.Count(), 1);
    EXPECT_EQ(l.C.Columns[0]->Title.Caption, "Name");

    // Unchecked boxes clear; a commit count that is no number keeps the
    // previous one; an empty decimal symbol takes the system's.
    l.W.V.HeaderOn = false;
    l.W.V.RowsPerFileOn = false;
    // The text is converted only on storing. "many" is no number, so the 40 from before remains,
    // whereas the unchecked box for rows per file writes 0.
    l.W.V.AddCommitText = "many";
    l.W.V.DecimalSymbol.clear();
    l.Store();
    EXPECT_TRUE(l.C.Header.isEmpty());
    EXPECT_EQ(l.C.RowsPerFile, 0);
    EXPECT_EQ(l.SQL.BatchRecCount, 40);
    EXPECT_EQ(l.C.DataFormats.DecimalSeparator, FormatSettings().DecimalSeparator);
}

TEST(WizardSettings, AMarginThatIsNoNumberIsReportedOnItsPage) {
    Loaded l;
    l.C.SetTableType(tePDF);
    l.C.PageSetup.TopMargin = 2;
    l.Load();
    // Check() returns something that tests false while there is nothing to report; otherwise it
    // carries the step to show and the message.
    EXPECT_FALSE(l.W.Check());
    // The number is followed by a unit and so can't be read. The message must quote the text as
    // typed and name the margin, since the page has more than one.
    l.W.V.MarginTop = "2,5cm";
    const auto p = l.W.Check();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Step, 8);
    EXPECT_TRUE(p->Message.contains("2,5cm")) << p->Message.toStdString();
    EXPECT_TRUE(p->Message.contains("Top")) << p->Message.toStdString();
    // Blanks around the number are accepted. 2.5 has an exact float value, and Store() writes it
    // only after the check has passed.
    l.W.V.MarginTop = " 2.5 ";
    EXPECT_FALSE(l.W.Check());
    l.Store();
    EXPECT_FLOAT_EQ(l.C.PageSetup.TopMargin, 2.5f);
}

TEST(WizardSettings, MergeIsStoredOnlyWhileTheBoxIsEnabled) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("there.txt");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Loaded l;
    l.C.SetTableType(teText);
    l.C.SetFileName(existing);
    l.C.Options |= soMergeData;
    l.Load();
    EXPECT_TRUE(l.W.V.Merged);
    l.Store();
    EXPECT_TRUE(l.C.Has(soMergeData));
    // The name is changed without touching V.Merged. The missing file alone turns the box off, and
    // Store() then clears the option.
    l.W.V.FileName = dir.filePath("missing.txt");
    l.Store();
    EXPECT_FALSE(l.C.Has(soMergeData));
}

TEST(WizardColumns, ListEditsReachTheColumnsOnlyWhenStored) {
    Loaded l;
    for (const char* n : {"A", "B", "C", "D"}) {
        auto* c = l.C.Columns.Add();
        c->FieldName = n;
        c->Title.Caption = n;
    }
    l.C.Columns[1]->Visible = false;
    // Must be set before Load(), which builds the list. With B hidden the list holds A, C and D,
    // so indices in the list and in C.Columns differ from here on.
    l.W.VisibleColumnsOnly = true;
    l.Load();
    ASSERT_EQ(l.W.ColumnCount(), 3);
    EXPECT_EQ(l.W.SelectedColumn, 0);
    // System variable at the selected item (3rd), checked.
    l.W.SelectedColumn = 2;
    // The new item goes in front of the selected one: A, C, D with D selected becomes A, C, COUNT,
    // D.
    l.W.InsertSysVar(3);
    ASSERT_EQ(l.W.ColumnCount(), 4);
    EXPECT_EQ(l.W.Column(2).FieldName, "COUNT");
    EXPECT_EQ(l.W.Column(2).ColumnKind, ckSysVar);
    EXPECT_EQ(l.W.Column(2).Title.Caption, "total row count");
    EXPECT_EQ(l.W.Column(2).Title.Alignment, taRightJustify);
    EXPECT_EQ(l.W.Column(2).DataType, ctInteger);
    EXPECT_TRUE(l.W.Column(2).Visible);
    EXPECT_EQ(l.W.Column(3).FieldName, "D");
    // Nothing selected: appended.
    l.W.SelectedColumn = -1;
    l.W.InsertSysVar(5);
    EXPECT_EQ(l.W.Column(4).FieldName, "GENERATOR");
    EXPECT_EQ(l.W.Column(4).Title.Alignment, taLeftJustify);
    EXPECT_EQ(l.W.Column(4).DataType, ctString);
    // A drop on no item changes nothing; a drop on an item moves there.
    l.W.MoveColumn(0, -1);
    EXPECT_EQ(l.W.Column(0).FieldName, "A");
    // A goes from the front to index 3 and the items between move up, giving C, COUNT, D, A,
    // GENERATOR. The selection follows the moved item.
    l.W.MoveColumn(0, 3);
    EXPECT_EQ(l.W.Column(3).FieldName, "A");
    EXPECT_EQ(l.W.SelectedColumn, 3);
    l.W.CheckAll(2);
    EXPECT_FALSE(l.W.Column(0).Visible);
    l.W.CheckAll(1);
    // After the two CheckAll() calls the first item is unchecked. Checking item 1 by hand makes it
    // differ from its neighbour, which the stored columns must show.
    l.W.SetColumnChecked(1, true);
    // Until Store() the component still has its four original columns, B included. Afterwards it
    // has the five of the edited list; with B kept there would be six.
    EXPECT_EQ(l.C.Columns.Count(), 4);
    l.Store();
    ASSERT_EQ(l.C.Columns.Count(), 5);
    EXPECT_EQ(l.C.Columns[0]->FieldName, "C");
    EXPECT_EQ(l.C.Columns[2]->FieldName, "D");
    EXPECT_EQ(l.C.Columns[3]->FieldName, "A");
    EXPECT_TRUE(l.C.Columns[1]->Visible);
    EXPECT_FALSE(l.C.Columns[0]->Visible);
}

TEST(WizardColumns, EditorsCommitByTag) {
    Loaded l;
    auto* c = l.C.Columns.Add();
    c->FieldName = "N";
    c->Color = 0x00123456; // not in the colour table
    c->Title.Color = clBtnFace;
    l.Load();
    // -1 means that the colour is not in the table. The colour box then shows no item, and the
    // same -1 comes back when its value is committed.
    EXPECT_EQ(WizardColorIndex(0x00123456), -1);
    EXPECT_EQ(WizardColorIndex(clBtnFace), 31);
    EXPECT_EQ(WizardColorTable().size(), 44u);
    EXPECT_EQ(WizardColorName(clBtnFace), "clBtnFace");
    EXPECT_EQ(WizardColorName(0x000080), "clMaroon");
    // Tabbing through the colour box commits the index it shows: a colour
    // outside the table keeps its value.
    l.W.CommitColumn(6, {}, WizardColorIndex(l.W.Column(0).Color));
    EXPECT_EQ(l.W.Column(0).Color, 0x00123456u);
    // A real index does replace the colour: item 9 of the table is 0x0000FF.
    l.W.CommitColumn(6, {}, 9);
    EXPECT_EQ(l.W.Column(0).Color, 0x0000FFu);
    // The first argument selects the property: 1 is the caption and 9 the width, both taken from
    // the text, while 2 is the alignment, taken from the index. The argument a property does not
    // use is ignored.
    l.W.CommitColumn(1, "Total", 0);
    l.W.CommitColumn(2, {}, 2);
    l.W.CommitColumn(9, "12", 0);
    EXPECT_EQ(l.W.Column(0).Title.Caption, "Total");
    EXPECT_EQ(l.W.Column(0).Title.Alignment, taCenter);
    EXPECT_EQ(l.W.Column(0).Width, 12);
    // Unlike the commit count, a width that is no number is not kept from before: the 12 turns
    // into 0.
    l.W.CommitColumn(9, "wide", 0);
    EXPECT_EQ(l.W.Column(0).Width, 0);
    TFont f;
    f.Name = "Courier";
    f.Size = 14;
    // Fonts have a call of their own because a font fits neither the text nor the index argument
    // of CommitColumn().
    l.W.CommitColumnFont(7, f);
    EXPECT_EQ(l.W.Column(0).Font.Name, "Courier");
    // No item selected: nothing happens.
    l.W.SelectedColumn = -1;
    l.W.CommitColumn(1, "Lost", 0);
    EXPECT_EQ(l.W.Column(0).Title.Caption, "Total");
}

TEST(WizardControls, FormatDecidesWhatIsShown) {
    TQVXWizardController w;
    // One controller is taken through several formats by assigning V.Format directly. The other
    // values stay as they were set, so the order of the checks matters from here to the end.
    w.V.Format = teText;
    EXPECT_TRUE(w.Enabled(wcTextType));
    EXPECT_FALSE(w.Visible(wcWidth));
    w.V.Fixed = true;
    // The width applies to text of fixed width only. Fixed stays true below, yet under teSQL the
    // width box is hidden again.
    EXPECT_TRUE(w.Visible(wcWidth));
    EXPECT_FALSE(w.Enabled(wcColorsFonts));
    EXPECT_FALSE(w.Visible(wcColorChoice));
    EXPECT_FALSE(w.Enabled(wcReversedColumnar));
    EXPECT_FALSE(w.Enabled(wcOtherSymbol));
    // Setting the symbol also selects the "other" separator, and that is what enables its box.
    w.SetOtherSymbol("#");
    EXPECT_TRUE(w.Enabled(wcOtherSymbol));

    w.V.Format = teSQL;
    EXPECT_FALSE(w.Visible(wcWidth));
    EXPECT_TRUE(w.Visible(wcTableName));
    EXPECT_FALSE(w.Enabled(wcAlignment));
    w.V.Format = teDBase;
    EXPECT_FALSE(w.Enabled(wcAddTitle));
    w.V.Format = teExcel;
    EXPECT_TRUE(w.Enabled(wcAutoFit));
    EXPECT_FALSE(w.Visible(wcKeyGenerator));
    // The box stays hidden until the right is raised to read and write, so an application has to
    // ask for it explicitly.
    w.UserAccess.KeyGenerator = erReadWrite;
    EXPECT_TRUE(w.Visible(wcKeyGenerator));
    w.V.Format = teOpenOffice;
    EXPECT_TRUE(w.Visible(wcFilterName));
    w.V.Format = teAccess;
    EXPECT_TRUE(w.Visible(wcAccessVersion));
    // Visible and enabled are separate answers: here the version is shown but can't be changed.
    EXPECT_FALSE(w.Enabled(wcAccessVersion));

    w.V.Format = teHTML;
    w.V.AddTitle = false;
    // The blank row comes after the title row, so its box depends on AddTitle. In the same way the
    // style box below depends on ColorsFonts.
    EXPECT_FALSE(w.Enabled(wcAddBlankRow));
    w.V.AddTitle = true;
    EXPECT_TRUE(w.Enabled(wcAddBlankRow));
    EXPECT_FALSE(w.Enabled(wcWithoutFieldMask));
    EXPECT_FALSE(w.Enabled(wcColorStyle));
    w.V.ColorsFonts = true;
    EXPECT_TRUE(w.Enabled(wcColorStyle));
}

TEST(WizardControls, PreviewColoursFollowTheStyleOnlyWithColours) {
    TQVXWizardController w;
    w.V.Format = teHTML;
    // The index of the style box is the value of the style enumeration, so the two must keep the
    // same order.
    w.V.StyleIndex = esMarine;
    TQVExportStyle marine, normal;
    marine.SetStyle(esMarine);
    // Going through another style first makes the next call a real change, so normal holds the
    // colours that SetStyle(esNormal) itself sets.
    normal.SetStyle(esBrick);
    normal.SetStyle(esNormal);
    w.V.ColorsFonts = false;
    // The marine style is selected, but with colours off the preview must show those of the normal
    // style.
    EXPECT_EQ(w.PreviewColors(), std::make_pair(normal.OddColor, normal.EvenColor));
    w.V.ColorsFonts = true;
    EXPECT_EQ(w.PreviewColors(), std::make_pair(marine.OddColor, marine.EvenColor));
    // Hidden style box (a format without colours).
    w.V.Format = teJSON;
    // ColorsFonts is still true from above, so here it is the format alone that brings back the
    // normal colours.
    EXPECT_EQ(w.PreviewColors(), std::make_pair(normal.OddColor, normal.EvenColor));
}

TEST(WizardControls, CategoriesAndOfferedFormats) {
    TQVXCategories c;
    EXPECT_TRUE(HasFormat(c.FormatsOf(fceDocument), teWord2007));
    EXPECT_TRUE(HasFormat(c.FormatsOf(fceWEB), teJSON));
    EXPECT_EQ(c.BackColor, 12935473u);
    EXPECT_TRUE(c.TextFont.Bold());
    // A set of formats is a bit mask, and 0 is the empty set. Copying it over c must also clear
    // the formats c had.
    TQVXCategories d;
    d.WEBFormats = 0;
    c.Assign(d);
    EXPECT_EQ(c.FormatsOf(fceWEB), 0u);

    TQVXWizardController w;
    EXPECT_FALSE(HasFormat(w.Formats, teParadox));
    // By default Paradox is the one format left out, which gives 24 of the 25 formats.
    EXPECT_EQ(w.OfferedFormats().size(), size_t(TableTypeCount - 1));
    w.Formats = 0;
    EXPECT_TRUE(w.OfferedFormats().empty());
    // The handler answers a different question from Formats: that set is empty here, and teXLS is
    // still selectable. A format can therefore be usable without being offered.
    w.FormatAvailable = [](TTableTypeExport t) { return t != teExcel; };
    EXPECT_FALSE(w.FormatSelectable(teExcel));
    EXPECT_TRUE(w.FormatSelectable(teXLS));
}
