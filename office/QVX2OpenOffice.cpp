/*
 * Builds a text document by automation calls into an office suite and stores it through a named
 * export filter. Opening the file connects to the service manager and loads a document; the
 * dimensions must then arrive before the data begins, because they size the one text table that
 * takes the data cells. Text outside that table is appended as paragraphs at the end of the
 * document. Outside the reversed layout, cells rely on the row start having moved FRow on, and
 * FTableRows records how far the table has grown. Closing stores the document if nothing failed,
 * releases the handles on success and failure alike, and reports the first failure last.
 */
#include <QVExport/office/QVX2OpenOffice.h>

#include <QVExport/writers/QVX2HTML.h>

#include <QFileInfo>

namespace QVX {

// Doubles as the mark for "no filter chosen": StoreFilter compares FilterName with this text, so
// setting this very name by hand cannot be told from leaving the default.
const char* const defOOFilterName = "MS Word 97";

TQVExportToOpenOffice::TQVExportToOpenOffice(QObject* AOwner) : TQVExportToOffice(AOwner) {
    SetTableType(teOpenOffice);
    FilterName = QString::fromLatin1(defOOFilterName);
}

// Copies settings and leaves this class's handles and table counters alone, so the target still
// makes its own connection when its file is created.
void TQVExportToOpenOffice::Assign(const TQVExportBaseComponent& Source) {
    TQVExportToOffice::Assign(Source);
    // The cast gives null for a source of another exporter class; the filter and the instance
    // setting then keep their present values.
    if (const auto* o = qobject_cast<const TQVExportToOpenOffice*>(&Source)) {
        FilterName = o->FilterName;
        UseCurrentInstance = o->UseCurrentInstance;
    }
}

// Fills the list from a fixed table without asking the office, so it works with no connection.
// FilterName is not checked against it, and StoreFilter can pick names that are not listed here,
// such as "writer8".
void TQVExportToOpenOffice::GetFilterNames(QStringList& List) {
    static const char* const names[] = {"AportisDoc Palm DB",
                                        "BMP - MS Windows",
                                        "CGM - Computer Graphics Metafile",
                                        "DIF",
                                        "DXF - AutoCAD Interchange",
                                        "DocBook File",
                                        "EMF - MS Windows Metafile",
                                        "EPS - Encapsulated PostScript",
                                        "Flat XML File",
                                        "GIF - Graphics Interchange",
                                        "HTML",
                                        "HTML (StarCalc)",
                                        "HTML (StarWriter)",
                                        "JPG - JPEG",
                                        "Lotus",
                                        "MS Excel 4.0",
                                        "MS Excel 5.0/95",
                                        "MS Excel 95",
                                        "MS Excel 97",
                                        "MS PowerPoint 97",
                                        "MS WinWord 6.0",
                                        "MS Word 95",
                                        "MS Word 97",
                                        "MathML XML (Math)",
                                        "MathType 3.x",
                                        "Microsoft Word 2003 XML",
                                        "PBM - Portable Bitmap",
                                        "PCT - Mac Pict",
                                        "PCX - Zsoft Paintbrush",
                                        "PGM - Portable Graymap",
                                        "PNG - Portable Network Graphic",
                                        "PPM - Portable Pixelmap",
                                        "PSD - Adobe Photoshop",
                                        "RAS - Sun Rasterfile",
                                        "Rich Text Format",
                                        "Rich Text Format (StarCalc)",
                                        "SGF - StarOffice Writer SGF",
                                        "SGV - StarDraw 2.0",
                                        "SVM - StarView Metafile",
                                        "SYLK",
                                        "StarCalc 1.0",
                                        "StarCalc 3.0",
                                        "StarCalc 4.0",
                                        "StarCalc 5.0",
                                        "StarDraw 3.0",
                                        "StarDraw 3.0 (StarImpress)",
                                        "StarDraw 5.0",
                                        "StarDraw 5.0 (StarImpress)",
                                        "StarImpress 4.0",
                                        "StarImpress 5.0",
                                        "StarImpress 5.0 (packed)",
                                        "StarMath 2.0",
                                        "StarMath 3.0",
                                        "StarMath 4.0",
                                        "StarMath 5.0",
                                        "StarOffice XML (Calc)",
                                        "StarOffice XML (Chart)",
                                        "StarOffice XML (Draw)",
                                        "StarOffice XML (Impress)",
                                        "StarOffice XML (Math)",
                                        "StarOffice XML (Writer)",
                                        "StarWriter 1.0",
                                        "StarWriter 2.0",
                                        "StarWriter 3.0",
                                        "StarWriter 4.0",
                                        "StarWriter 5.0",
                                        "StarWriter DOS",
                                        "TGA - Truevision TARGA",
                                        "TIF - Tag Image File",
                                        "Text",
                                        "Text (StarWriter/Web)",
                                        "Text (encoded)",
                                        "Text - txt - csv (StarCalc)",
                                        "WMF - MS Windows Metafile",
                                        "XBM - X-Consortium",
                                        "XHTML File",
                                        "XPM",
                                        "bmp_Export",
                                        "calc_HTML_WebQuery",
                                        "calc_pdf_Export",
                                        "dBase",
                                        "emf_Export",
                                        "eps_Export",
                                        "gif_Export",
                                        "impress_StarOffice_XML_Draw",
                                        "impress_flash_Export",
                                        "impress_gif_Export",
                                        "impress_html_Export",
                                        "impress_pdf_Export",
                                        "impress_svg_Export",
                                        "jpg_Export",
                                        "math_pdf_Export",
                                        "writer_StarOffice_XML_Writer_Template",
                                        "writer_pdf_Export",
                                        "writer_web_HTML_help",
                                        "writer_web_StarOffice_XML_Writer",
                                        "writer_web_pdf_Export",
                                        "xpm_Export"};
    List.clear();
    for (const char* n : names) List << QString::fromLatin1(n);
}

// Works on a copy because replace changes the string in place: "C:\\a\\b.odt" comes back as
// "C:/a/b.odt" and the caller's path stays as it was.
QString TQVExportToOpenOffice::FixPathChar(const QString& Path) {
    QString s = Path;
    return s.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString TQVExportToOpenOffice::StoreFilter(const QString& AFileName) const {
    // A filter other than the default wins over the extension: with "writer_pdf_Export" set, a
    // file named "a.doc" is stored as PDF.
    if (FilterName != QLatin1StringView(defOOFilterName)) return FilterName;
    static const struct {
        const char* Ext;
        const char* Filter;
    } byExt[] = {{"odt", "writer8"},
                 {"doc", "MS Word 97"},
                 {"docx", "MS Word 2007 XML"},
                 {"rtf", "Rich Text Format"},
                 {"txt", "Text (encoded)"},
                 {"htm", "HTML (StarWriter)"},
                 {"html", "HTML (StarWriter)"},
                 {"xhtml", "XHTML Writer File"},
                 {"pdf", "writer_pdf_Export"},
                 {"fodt", "OpenDocument Text Flat XML"}};
    // Takes what follows the last dot, in lower case to match the table: "Report.v2.DOCX" gives
    // "docx" and so "MS Word 2007 XML".
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    for (const auto& e : byExt)
        if (ext == QLatin1StringView(e.Ext)) return QString::fromLatin1(e.Filter);
    // Reached for a missing or unlisted extension. FilterName still equals the default here, so
    // such a file is stored as "MS Word 97".
    return FilterName;
}

TQVXAutoObject TQVExportToOpenOffice::MakePropertyValue(const QString& Name,
                                                        const QVariant& Value) const {
    // The struct has to be made by the office's own bridge, so StarOffice must be connected.
    // CloseFileStream therefore builds its filter argument before it clears that handle.
    const TQVXAutoObject pv = StarOffice.Obj(QStringLiteral("Bridge_GetStruct"),
                                             {QStringLiteral("com.sun.star.beans.PropertyValue")});
    pv.Put(QStringLiteral("Name"), Name);
    pv.Put(QStringLiteral("Value"), Value);
    return pv;
}

void TQVExportToOpenOffice::InternalFileCreate(const QString& AFileName) {
    // A service manager that is already held is used again; connecting happens only when the
    // handle is empty.
    if (StarOffice.IsEmpty())
        StarOffice = ConnectApplication(QStringLiteral("com.sun.star.ServiceManager"));
    // The base has given OnGetFileName its say on the name already.
    StarDesktop = StarOffice.Obj(QStringLiteral("CreateInstance"),
                                 {QStringLiteral("com.sun.star.frame.Desktop")});
    // When merging, the existing file is loaded and later stored under the same name, so new
    // output is added at its end. If the file does not exist yet, merging starts from an empty
    // document like any other run.
    if (Has(soMergeData) && QFileInfo::exists(AFileName)) {
        // The office finds the stored file's format itself.
        Document = StarDesktop.Obj(
            QStringLiteral("LoadComponentFromURL"),
            {FileUrl(AFileName), QStringLiteral("_blank"), 0, QVariant(QVariantList{})});
    } else {
        // This address is the office's own name for a new, empty text document. "_blank" asks for
        // a new frame, 0 sets no search flags, and the empty list stands for no load properties.
        Document = StarDesktop.Obj(QStringLiteral("LoadComponentFromURL"),
                                   {QStringLiteral("private:factory/swriter"),
                                    QStringLiteral("_blank"), 0, QVariant(QVariantList{})});
    }
    // The window belongs to the frame of the loaded document, so it can be hidden only after
    // loading. The path to it runs from the document's controller through the frame.
    Document.Obj(QStringLiteral("GetCurrentController"))
        .Obj(QStringLiteral("GetFrame"))
        .Obj(QStringLiteral("GetContainerWindow"))
        .Call(QStringLiteral("SetVisible"), {false});
    // The name is kept because storing happens only at the close. Clearing the table matters as
    // well: a handle left from an earlier file would make WriteDataBegin take the first data block
    // for a detail level.
    strLastFileName = AFileName;
    Table.Clear();
}

// Keeps the counts until WriteDataBegin creates the table. The column count is one more than the
// columns the table gets: 5 here means four columns, numbered 0 to 3.
void TQVExportToOpenOffice::WriteDimensions(int intRowCount, int intColCount) {
    TQVExportToOffice::WriteDimensions(intRowCount, intColCount);
    intTblRowCount = intRowCount;
    intTblColCount = intColCount;
}

void TQVExportToOpenOffice::WriteDataBegin() {
    TQVExportToOffice::WriteDataBegin();
    if (Document.IsEmpty()) return;
    // A table that exists already means this call comes from a nested level, whose rows continue
    // in the same table.
    if (!Table.IsEmpty()) {
        // A detail level begins: its caption in a row of its own (cells of
        // this writer are not merged).
        WriteLevelCaption(1);
        return;
    }
    // With no rows, or a column count below 2 outside the tabular form, no table is made and
    // WriteData falls back to plain paragraphs. Otherwise the table is made wide enough for the
    // detail levels too: a count of 5 with LevelColumns returning 7 becomes 8, so seven columns.
    // The cap of 63 limits the table to 62 columns.
    if (intTblRowCount > 0 && (intTblColCount > 1 || Layout == elTabularForm)) {
        // Detail rows go into the same table, under their master row.
        intTblColCount = std::min(std::max(intTblColCount, LevelColumns(&DetailSources) + 1), 63);
        // The counters start afresh with the new table. It is created with the announced number of
        // rows, and FRow at 0 lets the first row start move to row 1.
        intTotalMergedCols = 0;
        FTableRows = intTblRowCount;
        FRow = 0;
        // The document itself is the factory for its content objects. A new text table must be
        // given its size by Initialize before it is inserted into the text.
        Table = Document.Obj(QStringLiteral("CreateInstance"),
                             {QStringLiteral("com.sun.star.text.TextTable")});
        // At least one column is asked for, which the tabular form needs when the count less one
        // would be 0.
        Table.Call(QStringLiteral("Initialize"), {intTblRowCount, std::max(intTblColCount - 1, 1)});
        const TQVXAutoObject text = Document.Obj(QStringLiteral("GetText"));
        const TQVXAutoObject cursor = text.Obj(QStringLiteral("CreateTextCursor"));
        // At the end, after the header lines.
        cursor.Call(QStringLiteral("GotoEnd"), {false});
        text.Call(QStringLiteral("InsertTextContent"), {cursor.AsArg(), Table.AsArg(), false});
    }
}

void TQVExportToOpenOffice::WriteRowStart() {
    TQVExportToOffice::WriteRowStart();
    // In the reversed layout a row start does not move down the table, because WriteData derives
    // the row from the cell itself.
    if (!IsDataArea || Table.IsEmpty() || CurrentLayout() == elReversedColumnar) return;
    // Every row of the data area is a row of the table; detail levels need
    // more than the records announced.
    if (++FRow > FTableRows) {
        // Inserting at an index equal to the row count appends. With 10 rows announced, the
        // eleventh row start makes FRow 11, inserts one row at index 10 and raises FTableRows to
        // 11.
        Table.Obj(QStringLiteral("GetRows")).Call(QStringLiteral("InsertByIndex"), {FTableRows, 1});
        ++FTableRows;
    }
}

// Sets the properties on the cursor, so it has to run before the text is inserted there. A null
// font leaves the cursor's formatting untouched.
void TQVExportToOpenOffice::CharFormat(const TQVXAutoObject& Cursor, const TFont* Font) {
    if (!Font) return;
    // Weight and underline are put only when the font has them; otherwise the cursor keeps what it
    // takes from the text around it.
    if (Font->Bold()) Cursor.Put(QStringLiteral("CharWeight"), 200);
    if (Font->Underline()) Cursor.Put(QStringLiteral("CharUnderline"), true);
    Cursor.Put(QStringLiteral("CharColor"), OfficeRGB(ColorToRGB(Font->Color)));
    Cursor.Put(QStringLiteral("CharFontName"), Font->Name);
    // Sent as a floating-point number because the office holds character heights as fractional
    // points.
    Cursor.Put(QStringLiteral("CharHeight"), double(Font->Size));
}

namespace {

// A line break of any kind is one break in the text ("\r\n" would be two).
QString OneBreak(const QString& s) {
    // Text without a carriage return needs no change and is returned without further work.
    if (!s.contains(u'\r')) return s;
    QString t = s;
    // The pairs must go first. Were single returns replaced before them, "a\r\nb" would become
    // "a", two breaks and "b"; in this order "a\r\nb\rc" ends with one break in each place.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

} // namespace

// Sends a cell either to the end of the text or into the table. In the table, pictures and strings
// take separate ways after the position has been worked out.
void TQVExportToOpenOffice::WriteData(TQVXCell& C) {
    // Columns this far out lie beyond the widest table WriteDataBegin makes, so they are dropped
    // before the cell is prepared.
    if (TableCol(C.Col) > 62) return;
    PrepareCell(C);
    if (Document.IsEmpty()) return;
    const QString s = OneBreak(C.Text);
    // Covers lines outside the data area and also data for which no table was made.
    if (!IsDataArea || Table.IsEmpty()) {
        const TQVXAutoObject text = Document.Obj(QStringLiteral("GetText"));
        const TQVXAutoObject cursor = text.Obj(QStringLiteral("CreateTextCursor"));
        // Lines follow each other (and the table) at the end of the text.
        cursor.Call(QStringLiteral("GotoEnd"), {false});
        // Formatting comes before the insertion so that the inserted string takes it on.
        if (Has(soColorsFonts)) CharFormat(cursor, C.Font);
        text.Call(QStringLiteral("InsertString"), {cursor.AsArg(), s, false});
        // Control character 0 is the office's paragraph break, so the next line starts a paragraph
        // of its own.
        text.Call(QStringLiteral("InsertControlCharacter"), {cursor.AsArg(), 0, false});
        return;
    }
    // Tested before the check for empty text, because a picture cell may have no text and still
    // has to be written.
    const bool picture = IsPictureCell(C.Field, C.Type, s);
    if (s.isEmpty() && !picture) return;
    // In the reversed layout a record is a column: a cell's row is its
    // field's.
    const int row =
        CurrentLayout() == elReversedColumnar ? C.Row - int(Header.size()) : std::max(FRow, 1) - 1;
    // With two header lines, a reversed-layout cell at C.Row 5 goes to row 3, counted from 0, and
    // one at C.Row 1 gives -1 and is skipped. In the other layouts FRow 3 gives row 2, and an FRow
    // still at 0 counts as 1.
    if (row < 0) return;
    const int col = TableCol(C.Col);
    // The table has no cell at such a column, so asking for it would fail. This is the same width
    // that WriteDataBegin passed to Initialize.
    if (col >= std::max(intTblColCount - 1, 1)) return;
    // The column comes first and both numbers count from 0, unlike the Word writer, which passes
    // the row first and counts from 1.
    const TQVXAutoObject cell = Table.Obj(QStringLiteral("GetCellByPosition"), {col, row});
    const TQVXAutoObject cursor = cell.Obj(QStringLiteral("CreateTextCursor"));
    if (Has(soColorsFonts)) {
        CharFormat(cursor, C.Font);
        // The background belongs to the cell while the font belongs to the cursor, so the two are
        // put on different objects.
        cell.Put(QStringLiteral("BackColor"), OfficeRGB(ColorToRGB(C.Color)));
    }
    if (picture) {
        int w = 0, h = 0;
        const QString file = SavePictureFile(PictureCellBytes(C.Field, s), w, h);
        // A graphic is a content object like the table: the document creates it and the cell's
        // text takes it in at the cursor.
        const TQVXAutoObject graphic = Document.Obj(
            QStringLiteral("CreateInstance"), {QStringLiteral("com.sun.star.text.GraphicObject")});
        // The office expects a URL in this property, so the plain file path is converted first.
        graphic.Put(QStringLiteral("GraphicURL"), FileUrl(file));
        cell.Call(QStringLiteral("InsertTextContent"), {cursor.AsArg(), graphic.AsArg(), false});
        // The picture is in the document once the call is done: the file
        // goes.
        Document.Server()->Sync();
        RemovePictureFile(file);
        return;
    }
    cell.Call(QStringLiteral("InsertString"), {cursor.AsArg(), s, false});
}

// Runs in three guarded stages: the base's close, the store, then closing and ending the office. A
// failure in one does not keep the later cleanup from running.
void TQVExportToOpenOffice::CloseFileStream() {
    // Holds the first failure. Later ones are caught but do not replace it, so the caller learns
    // of the original cause.
    std::exception_ptr failure;
    try {
        TQVExportToOffice::CloseFileStream();
    } catch (...) {
        failure = std::current_exception();
    }
    Table.Clear();
    // Without a connection there is nothing to store or close, but a failure of the base must
    // still reach the caller.
    if (StarOffice.IsEmpty()) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    try {
        // After a failure nothing is stored, so a file already there under this name is not
        // overwritten with a partial document.
        if (!failure && !RunFailed() && !Document.IsEmpty()) {
            // The store call takes a list of property values; this one, naming the filter, is the
            // only entry.
            const TQVXAutoObject filter =
                MakePropertyValue(QStringLiteral("FilterName"), StoreFilter(strLastFileName));
            Document.Call(QStringLiteral("StoreToURL"),
                          {FileUrl(strLastFileName), QVariant(QVariantList{filter.AsArg()})});
            // The store must have worked before the run counts as done.
            Document.Server()->Sync();
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Close and end the office on success and failure alike; an attached
    // office keeps running.
    try {
        // True hands over ownership: if something in the office objects to the close, it becomes
        // responsible for closing the document later.
        if (!Document.IsEmpty()) Document.Call(QStringLiteral("Close"), {true});
        // The handle is given up before the desktop is told to terminate, so no reference to the
        // document is held at that point.
        Document.Clear();
        if (IsNewestCom && !StarDesktop.IsEmpty()) StarDesktop.Call(QStringLiteral("Terminate"));
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Needed again because an exception from Close or Terminate skips the clearing above. The
    // handles go from the document up to the service manager, and the server is released after
    // them.
    Document.Clear();
    StarDesktop.Clear();
    StarOffice.Clear();
    ReleaseServer();
    // Thrown only now, when everything has been released, so a failed run does not leave this
    // object holding office handles.
    if (failure) std::rethrow_exception(failure);
}

} // namespace QVX
