/*
 * Drives an export record by record and leaves the cell format to write hooks that derived writers
 * override. SaveToStream walks the source engine: CreateFileStream opens the output and writes
 * sizes, header and titles, WriteOneRow turns a record into cells, and CloseFileStream adds the
 * footer and commits. Cells are built from the shared al, colorUser and fontUser, so these must be
 * set first. FRunFailed decides at closing whether the output is kept or discarded. Detail levels
 * go through the same row and title code, steered by Statistic.CurrentDetailLevel.
 */
#include <QVExport/writers/QVX2Cell.h>

#include <QVExport/platform/SysUtils.h>

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace QVX {

// Shared by all writers of the process. When false, WriteRowEnd still flushes its row batches but
// no longer asks the system to start writing them to disk.
bool TQVExportToCellFile_SyncOnRowBatches = true;

TQVExportToCellFile::TQVExportToCellFile(QObject* AOwner) : TQVExportBaseComponent(AOwner) {}

TQVExportToCellFile::~TQVExportToCellFile() {
    // A component destroyed in the middle of a run keeps no half-written file.
    if (FFile) FinishFile(false);
}

// Exports to a file the writer opens itself. IsMyFileStream is what lets InternalFileCreate make
// that file, so it is reset on both ways out; left set, a later SaveToStream to a caller's stream
// would create a file as well.
void TQVExportToCellFile::Prepare() {
    IsMyFileStream = true;
    try {
        SaveToStream(nullptr);
    } catch (...) {
        IsMyFileStream = false;
        throw;
    }
    IsMyFileStream = false;
}

// With a caller's stream this method runs InternalBeforeProcess and InternalAfterProcess itself;
// with a null Stream, as from Prepare, it runs neither.
void TQVExportToCellFile::SaveToStream(QIODevice* Stream) {
    FUsesAppStream = Stream != nullptr;
    if (FUsesAppStream) {
        try {
            InternalBeforeProcess();
        } catch (...) {
            Statistic.Result = erFailed;
            InternalAfterProcess();
            throw;
        }
    }
    OutputStream = Stream;
    FOut.SetDevice(Stream);
    // Drops text still buffered from an earlier run, which would otherwise end up at the start of
    // this output.
    FOut.Discard();
    fontUser = DefaultFont;
    FRunFailed = false;
    FIsMergedFile = false;
    TQVXCustomDataEngine* Engine = FSourceDataEngine;
    try {
        Engine->SavePosition();
        Engine->First();
        FRecordCount = Engine->RecordCount();
        FExtents.clear();
        if (FRecordCount != 0 && MeasuresColumns()) {
            // A column that needs no measuring keeps its place as a null entry, so positions in
            // the list match those in Columns; TableFitColumns looks extents up by that index.
            std::vector<TQVXColumn*> cols;
            for (const auto& c : Columns)
                cols.push_back(MeasuresColumn(c.get()) ? c.get() : nullptr);
            FExtents = Engine->MeasureTexts(cols);
            // Measuring reads through the records, so the engine is rewound before the export
            // loop.
            Engine->First();
        }
        // For an empty source with ExportIfEmpty off, CreateFileStream is not reached, so a run
        // with its own file creates none.
        if (FRecordCount != 0 || ExportIfEmpty) {
            AdditionalHeaderCount = 0;
            if (AddTitle && TitleIsSupported()) {
                // Counts the rows the titles take: one for the captions, one more for the blank
                // row, one more for bands. With all three options on the result is 3.
                AdditionalHeaderCount = Has(soBlankRowAfterCaptions) ? 2 : 1;
                if (Has(soExportBands) && Bands.Count() > 0) ++AdditionalHeaderCount;
            }
            Statistic.TotalCount =
                int(Header.size()) + AdditionalHeaderCount + FRecordCount + int(Footer.size());
            CreateFileStream(FileName(), 0);
            Statistic.CurrentSection = esData;
            int R = Statistic.CurrentRow;
            int N = 0, F = 0;
            while (!ProgressCanceled() && !Engine->Eof()) {
                if (AnimatedStatus) UpdateProgressDlg(TitleStatus, N);
                bool Accept = true;
                if (OnBeforeRecord) OnBeforeRecord(this, Accept);
                if (Accept) {
                    if (OnProgress) {
                        bool Abort = false;
                        OnProgress(this, N, Engine->RecordCount(), Abort);
                        if (Abort) {
                            SetProgressCanceled(true);
                            break;
                        }
                    }
                    // N counts accepted records only, and the test runs before it is raised. With
                    // RowsPerFile 100, the 101st accepted record finds N at 100 and opens file 1;
                    // records refused by OnBeforeRecord do not bring the split closer. A caller's
                    // stream is not split.
                    if (RowsPerFile > 0 && N > 0 && N % RowsPerFile == 0) {
                        ++F;
                        if (!FUsesAppStream) CreateFileStream(FileName(), F);
                        Statistic.CurrentSection = esData;
                    }
                    ++N;
                    WriteOneRow(Engine, &Columns, &DetailSources, &Groupings, N, R);
                    Statistic.CurrentSection = esData;
                }
                bool Abort = false;
                if (OnAfterRecord) OnAfterRecord(this, Abort);
                if (Abort) SetProgressCanceled(true);
                Engine->Next();
                // In tabular form WriteCellAt has already advanced R for each field written, so
                // only the other layouts count the record here.
                if (Layout != elTabularForm) ++R;
            }
        }
        Engine->RestorePosition();
    } catch (...) {
        // Set before CloseFileStream, which then discards the output instead of writing a footer
        // and committing. A second exception from the closing is swallowed, so the caller gets the
        // one that stopped the run.
        FRunFailed = true;
        try {
            CloseFileStream();
        } catch (...) {
        }
        if (FUsesAppStream) {
            Statistic.Result = erFailed;
            FUsesAppStream = false;
            InternalAfterProcess();
        }
        throw;
    }
    CloseFileStream();
    if (FUsesAppStream) {
        FUsesAppStream = false;
        InternalAfterProcess();
    }
}

void TQVExportToCellFile::CreateSourceDataEngine() {
    TQVExportBaseComponent::CreateSourceDataEngine();
    CreateLevelEngines(&DetailSources);
}

// Prepares the levels from the top down: a level gets its engine first, because the engine
// supplies the columns when none were defined.
void TQVExportToCellFile::CreateLevelEngines(TQVXDataLevels* Levels) {
    for (const auto& L : *Levels) {
        L->CreateSourceDataEngine(this);
        // Remembered so that DestroyLevelEngines clears only columns generated here and keeps
        // those the user set up.
        L->IsCustomColumns = L->Columns.Count() > 0;
        if (!L->IsCustomColumns)
            L->SourceDataEngine->FillColumns(&L->Columns, &L->Bands, RightToLeft);
        CreateLevelEngines(L->DetailSources.get());
    }
}

void TQVExportToCellFile::DestroyLevelEngines(TQVXDataLevels* Levels) {
    for (const auto& L : *Levels) {
        // Nested levels go first, while the engine of the level above them still exists. A level
        // that has no engine keeps its columns.
        DestroyLevelEngines(L->DetailSources.get());
        if (!L->IsCustomColumns && L->SourceDataEngine) L->Columns.Clear();
        L->DestroySourceDataEngine();
    }
}

void TQVExportToCellFile::DestroySourceDataEngine() {
    DestroyLevelEngines(&DetailSources);
    TQVExportBaseComponent::DestroySourceDataEngine();
}

// Puts the file number, padded to at least three digits, before the extension: "report.csv"
// becomes "report007.csv" for 7 and "report1000.csv" for 1000. File 0 keeps the plain name.
QString TQVExportToCellFile::SplitFileName(const QString& AFileName, int n) {
    if (n <= 0) return AFileName;
    QString num = QString::number(n);
    if (n < 10)
        num = QStringLiteral("00") + num;
    else if (n < 100)
        num = u'0' + num;
    int dot = -1;
    for (int i = AFileName.size() - 1; i >= 0; --i) {
        const QChar c = AFileName[i];
        if (c == u'.') {
            dot = i;
            break;
        }
        // A dot in a directory name is not an extension. For "a.b/report" and 2 the scan stops at
        // the slash, and the number goes to the end: "a.b/report002".
        if (c == u'/' || c == u'\\' || c == u':') break;
    }
    if (dot < 0) return AFileName + num;
    return AFileName.left(dot) + num + AFileName.mid(dot);
}

// Gives the rows expected in one file, titles included. With 250 records, RowsPerFile 100 and one
// title row, files 0, 1 and 2 get 101, 101 and 51. The clamp keeps a file number past the end from
// giving a negative count. Records refused by OnBeforeRecord are still counted.
int TQVExportToCellFile::FileRowCount(int fileNo) const {
    if (RowsPerFile < 1) return AdditionalHeaderCount + FRecordCount;
    const int rest = FRecordCount - fileNo * RowsPerFile;
    return AdditionalHeaderCount + std::clamp(rest, 0, RowsPerFile);
}

void TQVExportToCellFile::CreateFileStream(const QString& AFileName, int intCurFileNum) {
    // The previous file gets its footer and is committed before the next one opens, as FFile and
    // OutputStream hold one file at a time.
    if (intCurFileNum > 0) CloseFileStream();
    QString name = SplitFileName(AFileName, intCurFileNum);
    // The handler sees the numbered name and may replace it; InternalFileCreate uses whatever it
    // leaves.
    if (OnGetFileName) OnGetFileName(this, intCurFileNum, name);
    FCurrentFileName = name;
    InternalFileCreate(name);
    WriteFileBegin();
    const int H = FileRowCount(intCurFileNum);
    const int last = FLastExportColumnIndex;
    switch (Layout) {
    case elColumnar: {
        WriteDimensions(H, last + 1);
        int i = 0;
        // The index grows for exported columns only, so hidden ones leave no gap in the widths.
        for (const auto& c : Columns)
            if (IsExported(c.get())) WriteColWidth(i++, c->Width);
        break;
    }
    case elReversedColumnar: {
        WriteDimensions(last, H + 1);
        int W = 0;
        for (const auto& c : Columns)
            if (IsExported(c.get())) W = std::max(W, c->Width);
        // Records run across here, so each output column holds values of all fields and needs the
        // width of the widest one.
        for (int i = 0; i <= H; ++i) WriteColWidth(i, W);
        break;
    }
    case elTabularForm: {
        WriteDimensions(H * last, AdditionalHeaderCount + 2);
        int W = 0;
        for (const auto& c : Columns)
            if (IsExported(c.get())) W = std::max(W, c->Width);
        // Titles and values stand in columns of their own, the values in column
        // AdditionalHeaderCount, where WriteCellAt puts them. With a count of 1, columns 0 and 1
        // get the width.
        for (int i = 0; i <= AdditionalHeaderCount; ++i) WriteColWidth(i, W);
        break;
    }
    }
    WriteHeader();
    WriteDataSourceHeaders(FSourceDataEngine, &Columns, false);
}

void TQVExportToCellFile::InternalFileCreate(const QString& AFileName) {
    // When writing to the caller's stream, or without a name, OutputStream stays as SaveToStream
    // set it.
    if (!IsMyFileStream || AFileName.isEmpty()) return;
    // What an earlier run left: a step of moving files into place that a
    // crash interrupted, temporary files.
    TQVXSafeFile::Recover(AFileName);
    // An empty file has nothing to append to: it gets a whole new file.
    const QFileInfo existing(AFileName);
    const bool append = Has(soMergeData) && existing.exists() && existing.size() > 0;
    if (append && !MergeIsSupported())
        throw EQVXMergeError(
            QStringLiteral("Cannot append to \"%1\": files of this format (%2) cannot be "
                           "appended to; the file is left as it was.")
                .arg(QDir::toNativeSeparators(AFileName), Extension()));
    CreateDirIfNotExists(AFileName);
    // Written beside the target (an append to a copy of it) and moved into
    // place when closed normally, so a failed or interrupted run leaves the
    // old file as it was.
    auto f = std::make_unique<TQVXSafeFile>(AFileName);
    // FFile takes the object only after Create succeeds. If Create throws, FFile and OutputStream
    // are unchanged and the local pointer destroys the object.
    f->Create(append);
    FFile = std::move(f);
    FIsMergedFile = append;
    OutputStream = FFile.get();
    FOut.SetDevice(OutputStream);
}

// Registers a further file to be committed or dropped with the main one. Only a TQVXSafeFile can
// take part; another kind stays owned by File and is destroyed on return.
void TQVExportToCellFile::AddCompanionFile(std::unique_ptr<QFileDevice> File) {
    auto* safe = dynamic_cast<TQVXSafeFile*>(File.get());
    if (!safe) return;
    File.release();
    FCompanions.emplace_back(safe);
}

// Ends the current file, either moving it into place or dropping it. The members are emptied into
// locals first, so even if the commit throws, a second call finds no file and returns, and nothing
// carries over to the next one.
void TQVExportToCellFile::FinishFile(bool Commit) {
    std::unique_ptr<TQVXSafeFile> f = std::move(FFile);
    std::vector<std::unique_ptr<TQVXSafeFile>> companions = std::move(FCompanions);
    const QStringList removals = std::move(FRemoveWithCommit);
    FCompanions.clear();
    FRemoveWithCommit.clear();
    if (!f) return;
    // Detaches the output before f is destroyed at the end of this method, so neither OutputStream
    // nor FOut is left pointing at it. A stream that belongs to the caller is not touched here.
    if (OutputStream == f.get()) {
        OutputStream = nullptr;
        FOut.SetDevice(nullptr);
    }
    // Without Commit the temporary files go with their owners.
    if (!Commit) return;
    // Companions come first and the main file last, and all of them are passed with the removals
    // in one commit.
    std::vector<TQVXSafeFile*> all;
    for (const auto& c : companions) all.push_back(c.get());
    all.push_back(f.get());
    TQVXSafeFile::CommitTogether(all, removals);
}

// Closes in one of two ways. A good run writes the data end and footer, flushes and commits; a
// failed one drops buffered text and the temporary files. An error while finishing turns the first
// way into the second and is thrown on.
void TQVExportToCellFile::CloseFileStream() {
    // Neither is set when an empty source created no file, and then no data end or footer is
    // written.
    const bool open = OutputStream != nullptr || FFile;
    if (!FRunFailed) {
        bool closed = false;
        try {
            if (open) {
                WriteDataEnd();
                WriteFooter();
            }
            // Set before InternalFileClose, so if that call itself throws, the handler below does
            // not run it a second time.
            closed = true;
            InternalFileClose();
            // Must come before FinishFile, which detaches FOut from the file and commits it; text
            // still in the buffer would be missing from the result.
            FOut.Flush();
            if (FFile) FinishFile(true);
            OutputStream = nullptr;
            FOut.SetDevice(nullptr);
            return;
        } catch (...) {
            // The file is not finished: it goes as after any failure.
            FRunFailed = true;
            if (!closed) {
                try {
                    InternalFileClose();
                } catch (...) {
                }
            }
            FOut.Discard();
            FinishFile(false);
            OutputStream = nullptr;
            FOut.SetDevice(nullptr);
            throw;
        }
    }
    try {
        InternalFileClose();
    } catch (...) {
    }
    FOut.Discard();
    // FinishFile forgets OutputStream only when it is the writer's own file, so a caller's stream
    // is dropped here. What was already flushed to that stream stays in it.
    if (FUsesAppStream) OutputStream = nullptr;
    FinishFile(false);
    FOut.SetDevice(nullptr);
}

void TQVExportToCellFile::WriteLevelCaptionRow() {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    if (!L || !L->Options.testFlag(dloShowCaption) || L->Caption.isEmpty()) return;
    WriteRowStart();
    TFont f = fontUser; // a handler may change the cell's font, not the row's
    TQVXCell cell;
    cell.Row = Statistic.CurrentRow;
    cell.Text = L->Caption;
    cell.Font = &f;
    cell.FWriter = this;
    WriteData(cell);
    WriteRowEnd();
}

void TQVExportToCellFile::InternalBeforeProcess() {
    if (ColumnarOnly()) {
        // The user's layout is kept aside for the length of the run. InternalAfterProcess puts it
        // back, and an empty FSavedLayout means nothing was forced.
        FSavedLayout = Layout;
        Layout = elColumnar;
    }
    TQVExportBaseComponent::InternalBeforeProcess();
}

void TQVExportToCellFile::InternalAfterProcess() {
    // Restoring in a destructor brings the layout back after the base call even if that call
    // throws. The reset makes a repeated call leave Layout alone.
    struct TRestore {
        TQVExportToCellFile* w;
        ~TRestore() {
            if (w->FSavedLayout) w->Layout = *w->FSavedLayout;
            w->FSavedLayout.reset();
        }
    } restore{this};
    TQVExportBaseComponent::InternalAfterProcess();
}

void TQVExportToCellFile::WriteHeader() {
    Statistic.CurrentSection = esHeader;
    for (int i = 0; i < Header.size(); ++i) {
        WriteRowStart();
        // TextCell copies al and colorUser as they are at the moment of its call, so both are set
        // before it.
        colorUser = clWhite;
        al = taLeftJustify;
        AssignStyle(i, colorUser);
        TQVXCell cell = TextCell(i, 1, Header[i]);
        WriteData(cell);
        WriteRowEnd();
    }
}

void TQVExportToCellFile::WriteFooter() {
    Statistic.CurrentSection = esFooter;
    // Taken once because WriteRowEnd advances CurrentRow. If the footer starts at row 12, its
    // lines get rows 12, 13 and so on.
    const int F0 = Statistic.CurrentRow;
    for (int i = 0; i < Footer.size(); ++i) {
        WriteRowStart();
        colorUser = clWhite;
        al = taLeftJustify;
        TQVXCell cell = TextCell(F0 + i, 1, Footer[i]);
        WriteData(cell);
        WriteRowEnd();
    }
    // Called from here, so the end of the file is written even when Footer has no lines.
    WriteFileEnd();
}

void TQVExportToCellFile::WriteString(const QString& s) {
    if (!OutputStream || s.isEmpty()) return;
    // A writer that converts in PrepareCell must not have its text converted again here. For the
    // others, the two code pages yield text with one character per byte, and Latin1 passes those
    // byte values on unchanged.
    if (!ConvertsCellCharset()) {
        if (CharacterSet == csASCII_MSDOS)
            return FOut.PutText(UECode(true, s, &FReplacedInCell), TByteEncoding::Latin1);
        if (CharacterSet == csEBCDIC)
            return FOut.PutText(EBCDICCode(s, &FReplacedInCell), TByteEncoding::Latin1);
    }
    FOut.PutText(s, OutputEncoding());
}

void TQVExportToCellFile::WriteFileBegin() {
    FCurInBatch = 0;
    // Row numbers start again at 0 in each file of a split export.
    Statistic.CurrentRow = 0;
    Statistic.CurrentRowHeight = 0;
}

void TQVExportToCellFile::WriteDataBegin() {
    IsDataArea = true;
    if (OnDataLevelBegin) OnDataLevelBegin(this);
}

void TQVExportToCellFile::WriteDataEnd() {
    // The end of a detail level leaves the area open, because records of the master level may
    // still follow.
    if (Statistic.CurrentDataLevel == 0) IsDataArea = false;
    if (OnDataLevelEnd) OnDataLevelEnd(this);
}

void TQVExportToCellFile::WriteRowStart() {
    Statistic.CurrentCol = 0;
    // 20 is the height when no handler is set. CurrentRow still names the row being started, since
    // it is raised only in WriteRowEnd.
    int h = 20;
    if (OnGetRowHeight) OnGetRowHeight(this, Statistic.CurrentRow, h);
    Statistic.CurrentRowHeight = h;
}

void TQVExportToCellFile::WriteRowEnd() {
    ++FCurInBatch;
    // The batch is handed over at the 1025th row and only for the writer's own file, as a caller's
    // stream has no FFile to sync.
    if (FCurInBatch > 1024 && FFile && OutputStream == FFile.get()) {
        // Hands the rows to the system and starts writing them to disk without
        // waiting, so the sync when the file is closed finds little left to
        // do (a blocking sync here more than doubles the time of a run).
        FOut.Flush();
        FFile->FlushBuffer();
        // Offset 0 with length 0 covers the file from its start to its end. The range call needs
        // the data in the kernel, hence the two flushes before it. Its result is ignored because a
        // failure only loses the head start.
        if (TQVExportToCellFile_SyncOnRowBatches)
            ::sync_file_range(FFile->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
        FCurInBatch = 0;
    }
    ++Statistic.CurrentRow;
}

// Makes the text that WriteOneRow left out for a typed or raw cell, for a writer that needs it
// after all. The raw value is dropped, leaving the text as the cell's content. A field takes
// precedence over Value, and later calls do nothing.
void TQVXCell::MakeText() {
    if (!TextSkipped) return;
    TextSkipped = false;
    Raw.Kind = TRawFieldValue::rvNone;
    if (!FWriter) return;
    if (Field)
        Text = FWriter->GetFieldStr(Field);
    else if (Value)
        FWriter->ValueToText(*Value, Text);
}

// Copies a short ASCII text into Buf, which must hold 40 bytes; no terminator is added. Returns
// the length, 0 for an empty text, or -1 when the text is longer or has a character outside ASCII.
int TQVExportToCellFile::RawAsciiChars(const QString& Text, char* Buf) {
    const qsizetype n = Text.size();
    if (n > 40) return -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Text[i].unicode();
        if (c >= 0x80) return -1;
        Buf[i] = char(c);
    }
    return int(n);
}

// Writes the raw number into Buf without a terminator and returns its length, or 0 when the cell
// has no raw number or the decimal separator is not ASCII. With a comma as separator, 2.5 gives
// "2,5".
int TQVExportToCellFile::RawNumberChars(const TQVXCell& Cell, char* Buf) const {
    int n = 0;
    if (Cell.Raw.Kind == TRawFieldValue::rvInteger) {
        // A 64-bit integer needs at most 20 characters with its sign, so the 24 offered are enough
        // and the result needs no error check.
        n = int(std::to_chars(Buf, Buf + 24, Cell.Raw.Int).ptr - Buf);
    } else if (Cell.Raw.Kind == TRawFieldValue::rvDouble) {
        const QChar sep = FormatSettings().DecimalSeparator;
        if (sep.unicode() >= 0x80) return 0;
        n = FormatFloatChars(Cell.Raw.Double, Buf);
        if (!sep.isNull() && sep != u'.')
            for (int i = 0; i < n; ++i)
                if (Buf[i] == '.') Buf[i] = char(sep.unicode());
    }
    return n;
}

TQVXCell TQVExportToCellFile::TextCell(int ARow, int ACol, const QString& AText) {
    TQVXCell c;
    c.Row = ARow;
    c.Col = ACol;
    c.Text = AText;
    c.Alignment = al;
    // Only a pointer: a change to fontUser before the cell is written, or one made by a handler
    // through the cell, affects the shared font too.
    c.Font = &fontUser;
    c.Color = colorUser;
    c.FWriter = this;
    return c;
}

// The handler runs before the character conversion, so it sees the original text, and whatever
// text it sets is converted as well.
void TQVExportToCellFile::PrepareCell(TQVXCell& Cell) {
    Statistic.CurrentCol = Cell.Col;
    if (OnGetCellParams && Cell.Font) {
        const QString before = Cell.Text;
        OnGetCellParams(this, Cell.Field, Cell.Text, *Cell.Font, Cell.Alignment, Cell.Color,
                        Cell.Type);
        // A text changed by the handler overrides the typed value; a writer that still found Value
        // could output the old content.
        if (Cell.Text != before) Cell.Value = nullptr;
    }
    if (ConvertsCellCharset()) {
        if (CharacterSet == csASCII_MSDOS)
            Cell.Text = UECode(true, Cell.Text, &FReplacedInCell);
        else if (CharacterSet == csEBCDIC)
            Cell.Text = EBCDICCode(Cell.Text, &FReplacedInCell);
    }
}

void TQVExportToCellFile::WriteData(TQVXCell& Cell) {
    PrepareCell(Cell);
}

// The base ignores the span and writes a single cell. Formats that can merge cells override this.
void TQVExportToCellFile::WriteMergeData(TQVXCell& Cell, int) {
    WriteData(Cell);
}

TQVXLayout TQVExportToCellFile::CurrentLayout() const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    // A level with ParentLayout takes the writer's own Layout, whatever level it is nested in.
    return (!L || L->ParentLayout) ? Layout : L->Layout;
}

bool TQVExportToCellFile::TitlesWanted() const {
    const TQVXDataLevel* L = Statistic.CurrentDetailLevel;
    return L ? L->Options.testFlag(dloAddTitle) : AddTitle;
}

// Writes up to three rows: bands, captions and a blank one. Tabular form has none of them, as
// WriteCellAt puts each title beside its value. In the loops p counts exported columns, and the
// reversed layout swaps the row and column of a cell.
void TQVExportToCellFile::WriteDataSourceHeaders(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                                 bool IsReprint) {
    // Runs even when no titles are wanted, because WriteDataEnd follows in any case. A reprint
    // stays within data that has already begun.
    if (!IsReprint) WriteDataBegin();
    const TQVXLayout layout = CurrentLayout();
    if (!TitlesWanted() || !TitleIsSupported() || layout == elTabularForm) return;
    const bool columnar = layout == elColumnar;
    int r = Statistic.CurrentRow;

    if (Engine && Engine->Level == 0 && Has(soExportBands) && Bands.Count() > 0) {
        Statistic.CurrentSection = esBand;
        WriteRowStart();
        int p = 0;
        for (int i = 0; i < Cols->Count();) {
            TQVXColumn* c = Cols->Items(i);
            if (!IsExported(c)) {
                ++i;
                continue;
            }
            const int b = c->BandIndex;
            if (b >= 0 && b < Bands.Count() && Bands[b]->Visible) {
                TQVXColumnBand* band = Bands[b];
                colorUser = band->Color;
                fontUser = band->Font;
                al = band->Alignment;
                // At least 1, so the loop below always moves past the current column.
                const int span = std::max(1, Cols->MergedColCount(b, i));
                AssignStyle(r + 1, colorUser);
                TQVXCell cell =
                    columnar ? TextCell(r, p, band->Caption) : TextCell(p, r, band->Caption);
                if (columnar)
                    WriteMergeData(cell, span);
                else
                    WriteData(cell);
                // Continue after the span (counting exported columns only).
                int skipped = 0, k = i;
                // With columns A, B (hidden) and C in one band and a span of 2, k passes A, B and
                // C while skipped reaches 2; p grows by 2 and the next band starts above the
                // column after C.
                while (k < Cols->Count() && skipped < span) {
                    if (IsExported(Cols->Items(k))) ++skipped;
                    ++k;
                }
                p += span;
                i = k;
            } else {
                al = c->Alignment;
                fontUser = c->Font;
                colorUser = c->Color;
                TQVXCell cell = columnar ? TextCell(r, p, QString()) : TextCell(p, r, QString());
                // A column without a visible band still gets a blank cell, which keeps the
                // following bands above their own columns.
                cell.Type = ctBlank;
                WriteData(cell);
                ++p;
                ++i;
            }
        }
        WriteRowEnd();
        ++r;
    }

    Statistic.CurrentSection = esTitle;
    WriteRowStart();
    int p = 0;
    for (const auto& cp : *Cols) {
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        colorUser = c->Title.Color;
        fontUser = c->Title.Font;
        al = c->Title.Alignment;
        const QString& caption = CaptionUsingFieldName(c);
        AssignStyle(r + 1, colorUser);
        TQVXCell cell = columnar ? TextCell(r, p, caption) : TextCell(p, r, caption);
        WriteData(cell);
        ++p;
    }
    WriteRowEnd();
    ++r;

    if (Has(soBlankRowAfterCaptions)) {
        WriteRowStart();
        AssignStyle(r + 1, colorUser);
        p = 0;
        for (const auto& cp : *Cols) {
            if (!IsExported(cp.get())) continue;
            al = taCenter;
            const int row = Statistic.CurrentRow;
            TQVXCell cell = columnar ? TextCell(row, p, QString()) : TextCell(p, row, QString());
            cell.Type = ctBlank;
            // Without a font PrepareCell skips OnGetCellParams, so handlers are not called for the
            // cells of the blank row.
            cell.Font = nullptr;
            WriteData(cell);
            ++p;
        }
        WriteRowEnd();
    }
}

// Formats common types through the reused FNumBuf and leaves the rest to VarToStr. Assigning the
// buffer to out shares its data, so a caller that keeps out unchanged makes the next value
// allocate; WriteOneRow therefore resets its text first.
void TQVExportToCellFile::ValueToText(const QVariant& v, QString& out) {
    switch (v.typeId()) {
    case QMetaType::QString:
        out = v.toString();
        return;
    case QMetaType::Int:
        FormatIntegerInto(v.value<int>(), FNumBuf);
        out = FNumBuf;
        return;
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
        FormatIntegerInto(v.toLongLong(), FNumBuf);
        out = FNumBuf;
        return;
    case QMetaType::QDate:
        FNumBuf.resize(0);
        AppendDateText(FNumBuf, v.value<QDate>());
        out = FNumBuf;
        return;
    case QMetaType::Double:
        // A number that FormatFloatInto declines falls through to VarToStr.
        if (FormatFloatInto(v.value<double>(), FormatSettings().DecimalSeparator, FNumBuf)) {
            out = FNumBuf;
            return;
        }
        break;
    default:
        break;
    }
    out = VarToStr(v);
}

namespace {

// Numbers and dates of plain types in cells of their kind.
bool IsTypedCell(const QVariant& v, TCellType ct) {
    // Both the cell type and the stored type must fit. A string "12" in an integer cell, or an
    // invalid variant, is refused and goes the way of text.
    switch (ct) {
    case ctInteger:
    case ctDouble:
    case ctCurrency:
    case ctDate:
    case ctTime:
    case ctDateTime:
        break;
    default:
        return false;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

// Places one value by layout: k is the column in columnar form and the row in the reversed one. In
// tabular form each field gets a row of its own, with its title in column 0, and ARow moves on by
// one.
void TQVExportToCellFile::WriteCellAt(TQVXCell& cell, TQVXColumn* c, TQVXLayout layout, int k,
                                      int& ARow) {
    // A value with characters the code page has no byte for.
    const size_t replaced = FOut.Replaced();
    FReplacedInCell = 0;
    if (layout == elColumnar) {
        cell.Row = Statistic.CurrentRow;
        cell.Col = k;
        WriteData(cell);
    } else if (layout == elReversedColumnar) {
        cell.Row = k;
        cell.Col = Statistic.CurrentRow;
        WriteData(cell);
    } else {
        WriteRowStart();
        if (TitlesWanted()) {
            // The title uses a copy of its font because cell.Font points to fontUser, which must
            // keep the value's font until the cell is written below.
            TFont tfont = c->Title.Font;
            TQVXCell title = TextCell(ARow, 0, CaptionUsingFieldName(c));
            title.Alignment = c->Title.Alignment;
            title.Font = &tfont;
            title.Color = c->Title.Color;
            WriteData(title);
            if (Has(soBlankRowAfterCaptions)) {
                TQVXCell blank = TextCell(ARow, 1, QString());
                blank.Type = ctBlank;
                blank.Alignment = title.Alignment;
                blank.Font = &tfont;
                blank.Color = title.Color;
                WriteData(blank);
            }
        }
        cell.Row = ARow;
        cell.Col = AdditionalHeaderCount;
        WriteData(cell);
        WriteRowEnd();
        ++ARow;
    }
    // Counts values, not characters: three replaced characters in one cell add 1. Replacements are
    // noticed either in the cell conversion or in the output encoding.
    if (FReplacedInCell > 0 || FOut.Replaced() != replaced) ++Statistic.ReplacedValues;
    // FCell is reused for the next cell, and Value may point to a local variant of WriteOneRow, so
    // it must not outlive this write.
    cell.Value = nullptr;
    cell.TextSkipped = false;
    cell.Raw.Kind = TRawFieldValue::rvNone;
}

// Each value takes one of three routes: raw straight from the field, typed with its text left out,
// or formatted text. ARecNo counts from 1, and Levels is null when the caller writes the nested
// levels itself.
void TQVExportToCellFile::WriteOneRow(TQVXCustomDataEngine* Engine, TQVXColumns* Cols,
                                      TQVXDataLevels* Levels, TQVXGroupings*, int ARecNo,
                                      int& ARow) {
    const TQVXLayout layout = CurrentLayout();
    const bool tabular = layout == elTabularForm;
    const bool takesTyped = TakesTypedCells();
    // The text can be left out only if nothing needs it: a handler receives it, BlankIfZero tests
    // it and the two code pages convert it. The raw route is also closed by field masks, which the
    // typed one checks per field.
    const bool typed = takesTyped && !OnGetCellParams && !BlankIfZero &&
                       CharacterSet != csASCII_MSDOS && CharacterSet != csEBCDIC;
    const bool raw = TakesRawCells() && !OnGetCellParams && !BlankIfZero && !Has(soFieldMask) &&
                     CharacterSet != csASCII_MSDOS && CharacterSet != csEBCDIC;
    const bool unstyled = raw && RawCellsUnstyled();
    if (!tabular) WriteRowStart();
    const int dataRow = Statistic.CurrentRow - GetTitleRowCount() + 1;
    FRecordInProgress = ARecNo;
    TQVXCell& cell = FCell;
    cell.FWriter = this;
    cell.Font = &fontUser;
    QVariant value; // the engine's value of a column without a field
    const bool dataRecord = Engine->IsDataRow(ARecNo - 1);
    int k = 0;
    for (const auto& cp : *Cols) {
        TQVXColumn* c = cp.get();
        if (!IsExported(c)) continue;
        FColNo = k;
        TField* field = nullptr;
        if (c->ColumnKind == ckField && dataRecord) {
            // The field found is kept in the column, so later records skip the search.
            if (!c->Field) c->Field = Engine->FindFieldByColumn(c);
            field = c->Field;
        }
        if (field && raw && field->RawValue(cell.Raw)) {
            // A value the declared type reads whole: the declared type is
            // the record's.
            static const QVariant none;
            ct = GetValueType(field->DeclaredType(), none, false);
            cell.TextSkipped = true;
            cell.Text = QString();
            if (!unstyled) {
                colorUser = c->Color;
                fontUser = c->Font;
                al = c->Alignment;
                AssignStyle(int(Header.size()) + AdditionalHeaderCount + ARecNo, colorUser);
                if (layout == elColumnar)
                    Engine->ApplyCellColors(dataRow, k, al, fontUser, colorUser);
            }
            cell.Field = field;
            cell.Type = ct;
            cell.Value = nullptr;
            cell.Alignment = al;
            cell.Font = &fontUser;
            cell.Color = colorUser;
            WriteCellAt(cell, c, layout, k, ARow);
            ++k;
            continue;
        }
        colorUser = c->Color;
        fontUser = c->Font;
        al = c->Alignment;
        QString& text = cell.Text;
        text = QString(); // drops its share so the number buffers are reused
        cell.TextSkipped = false;
        const bool fromEngine = !field && c->ColumnKind != ckConstant && c->ColumnKind != ckSysVar;
        if (fromEngine) value = Engine->GetFieldValue(c);
        const QVariant* source = nullptr;
        if (field) {
            ct = GetFieldType(field, BlankIfZero);
            if (takesTyped) source = &field->ValueRef(value);
            if (typed && !Has(soFieldMask) && IsTypedCell(*source, ct))
                cell.TextSkipped = true;
            else
                text = GetFieldStr(field);
        } else if (c->ColumnKind == ckConstant) {
            text = c->FieldName;
            ct = c->DataType;
        } else if (c->ColumnKind == ckSysVar) {
            ValueToText(GetSysValue(c->FieldName), text);
            ct = c->DataType;
        } else {
            source = &value;
            // ct is assigned inside the condition, and only when typed is true. The text branch
            // therefore sets it again, this time with the text for the zero test.
            if (typed && IsTypedCell(value, ct = GetValueType(Engine->DataTypeByColumn(c),
                                                              QVariant(), false))) {
                cell.TextSkipped = true;
            } else {
                ValueToText(value, text);
                // The value only matters for the zero test of BlankIfZero.
                ct = GetValueType(Engine->DataTypeByColumn(c),
                                  BlankIfZero ? QVariant(text) : QVariant(), BlankIfZero);
                // An integer 1 in a Boolean column also counts as true through its text, and a 0
                // gives the text for false. An empty text stays empty instead of turning into
                // false.
                if (ct == ctBoolean && !text.isEmpty()) {
                    const bool isTrue =
                        (value.typeId() == QMetaType::Bool && value.toBool()) || text == u"1";
                    text = isTrue ? DataFormats.BooleanTrue : DataFormats.BooleanFalse;
                }
            }
        }
        // The row for the style counts everything above it: with two header lines and one title
        // row, record 1 gives 4.
        AssignStyle(int(Header.size()) + AdditionalHeaderCount + ARecNo, colorUser);
        // The engine may alter alignment, font and colour here, so the cell takes them over only
        // afterwards.
        if (layout == elColumnar) Engine->ApplyCellColors(dataRow, k, al, fontUser, colorUser);
        cell.Field = field;
        cell.Type = ct;
        cell.Value = source;
        cell.Alignment = al;
        cell.Font = &fontUser;
        cell.Color = colorUser;
        WriteCellAt(cell, c, layout, k, ARow);
        ++k;
    }
    if (Levels) WriteDetailLevels(Engine, Levels, ARow);
    if (!tabular) {
        WriteRowEnd();
    } else if (Has(soBlankRowAfterCaptions) &&
               (TableType() == teText || TableType() == teClipboard)) {
        WriteRowStart();
        WriteRowEnd();
        ++ARow;
    }
}

// Writes the detail rows of the current record, calling itself for deeper levels. A level without
// an engine or without records is passed over and gets no titles.
void TQVExportToCellFile::WriteDetailLevels(TQVXCustomDataEngine* Engine, TQVXDataLevels* Levels,
                                            int& ARow) {
    if (!Levels || Levels->Count() == 0) return;
    const int savedLevel = Statistic.CurrentDataLevel;
    TQVXDataLevel* savedDetail = Statistic.CurrentDetailLevel;
    ++Statistic.CurrentDataLevel;
    Statistic.CurrentSection = esDetail;
    WriteDataLevelStart();
    for (const auto& Lp : *Levels) {
        TQVXDataLevel* L = Lp.get();
        Statistic.CurrentDetailLevel = L;
        TQVXCustomDataEngine* e = L->SourceDataEngine;
        if (!e) continue;
        e->First();
        if (e->Eof()) continue;
        WriteDataSourceHeaders(e, &L->Columns, false);
        Statistic.CurrentSection = esDetail;
        int n = 0;
        while (!e->Eof()) {
            ++n;
            // The null keeps WriteOneRow from going into nested levels; the call after it does so
            // once the row has ended.
            WriteOneRow(e, &L->Columns, nullptr, &L->Groupings, n, ARow);
            WriteDetailLevels(Engine, L->DetailSources.get(), ARow);
            e->Next();
            ++ARow;
        }
        WriteDataEnd();
    }
    WriteDataLevelEnd();
    // Restored before titles are reprinted, because WriteDataSourceHeaders takes the layout and
    // title option from the current detail level.
    Statistic.CurrentDataLevel = savedLevel;
    Statistic.CurrentDetailLevel = savedDetail;
    if (!Engine->Eof()) {
        if (savedDetail && savedDetail->Options.testFlag(dloReprintTitles))
            WriteDataSourceHeaders(Engine, &savedDetail->Columns, true);
        else if (!savedDetail && Has(soReprintTitleForEveryRow))
            WriteDataSourceHeaders(Engine, &Columns, true);
    }
}

// ---- buffered file ---------------------------------------------------------

void TQVExportToCellBufferedFile::InternalFileCreate(const QString& AFileName) {
    // The lower limit of 16 also catches a zero or negative BufferSize; -1 turned into size_t
    // would ask for an enormous buffer.
    Out().SetCapacity(size_t(std::max(BufferSize, 16)));
    TQVExportToCellFile::InternalFileCreate(AFileName);
}

void TQVExportToCellBufferedFile::InternalFileClose() {
    // After a failure the buffer is left alone, so CloseFileStream can discard it instead of
    // having it written out.
    if (!RunFailed()) Out().Flush();
    TQVExportToCellFile::InternalFileClose();
}

void TQVExportToCellBufferedFile::WriteString(const QString& s) {
    TQVExportToCellFile::WriteString(s);
}

// Collects what is needed to fit column widths, one entry per exported column. The index i runs
// over all columns, hidden ones too, because the extents are stored by that position.
std::vector<TQVXFitColumn> TQVExportToCellFile::TableFitColumns(bool ColumnFonts) const {
    std::vector<TQVXFitColumn> r;
    const bool titles = TitlesWanted();
    for (int i = 0; i < Columns.Count(); ++i) {
        const TQVXColumn* c = Columns[i];
        if (!IsExported(c)) continue;
        TQVXFitColumn f;
        f.Type = c->DataType;
        f.Chars = ColumnExtent(i).Chars;
        // Dates and Booleans by their text, not by their values.
        const int fixed =
            QVXFixedTextLength(c->DataType, DataFormats.BooleanTrue, DataFormats.BooleanFalse);
        // A column with no measured text keeps 0, so a fixed length does not widen it for values
        // that are not there.
        if (f.Chars > 0 && fixed > 0) f.Chars = fixed;
        if (titles) f.TitleChars = int(CaptionUsingFieldName(c).size());
        f.FontName = ColumnFonts ? c->Font.Name : DefaultFont.Name;
        f.FontSize = ColumnFonts ? c->Font.Size : DefaultFont.Size;
        f.TitleFontSize = ColumnFonts ? c->Title.Font.Size : DefaultFont.Size;
        r.push_back(f);
    }
    return r;
}

} // namespace QVX
