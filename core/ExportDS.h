// Export component bases: settings objects, properties, events, the export
// run, value conversion and specification files.
#pragma once

#include <QVExport/core/QVXConvert.h>
#include <QVExport/core/QVXEngine.h>
#include <QVExport/core/QVXPageFit.h>
#include <QVExport/core/QVXTypes.h>
#include <QVExport/platform/Hooks.h>

#include <QIODevice>
#include <QPointer>
#include <QStringList>

namespace QVX {

// Inherits the constructors of Exception and adds no state; the separate type exists so that a
// handler can catch a bad property apart from other failures.
class EQVXInvalidPropertyException : public Exception {
    using Exception::Exception;
};
// Shares only the Exception base with the class above, so a handler for one of the two does not
// catch the other.
class EQVXInvalidFileNameException : public Exception {
    using Exception::Exception;
};

// Style is written through SetStyle, while the two colours are bound straight to their members.
// Writing a colour therefore leaves Style as it was, and code that restores all three must set
// Style first, because a change of style overwrites both colours.
class TQVExportStyle : public TPersistent {
    Q_GADGET
    Q_PROPERTY(QVX::TQVXStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(uint OddColor MEMBER OddColor)
    Q_PROPERTY(uint EvenColor MEMBER EvenColor)
public:
    TQVXStyle Style() const { return FStyle; }
    // A different style loads its two colours; the same style changes nothing.
    void SetStyle(TQVXStyle v);
    // Both colours start at 0 although FStyle starts as esNormal. Calling SetStyle(esNormal) on a
    // new object is a call with the same style, so the colours stay 0 until another style is set
    // or they are written directly.
    TColor OddColor = 0;
    TColor EvenColor = 0;
    void Assign(const TPersistent& Source) override;

private:
    TQVXStyle FStyle = esNormal;
};

class TQVXDataFormats : public TPersistent {
    // Q_GADGET gives the class a static meta-object without making it a QObject: no signals and no
    // virtual metaObject(). Generic code needs both the object's address and its QMetaObject to
    // reach these properties, which is what TGadgetRef carries.
    Q_GADGET
    Q_PROPERTY(QVX::TQVXDateOrder DateOrder MEMBER DateOrder)
    Q_PROPERTY(QChar DateSeparator MEMBER DateSeparator)
    Q_PROPERTY(QChar TimeSeparator MEMBER TimeSeparator)
    Q_PROPERTY(bool FourDigitYear MEMBER FourDigitYear)
    Q_PROPERTY(bool LeadingZerosInDate MEMBER LeadingZerosInDate)
    Q_PROPERTY(QChar ThousandSeparator MEMBER ThousandSeparator)
    Q_PROPERTY(QChar DecimalSeparator MEMBER DecimalSeparator)
    Q_PROPERTY(QString CurrencyString MEMBER CurrencyString)
    Q_PROPERTY(QString CustomDateTimeFormat MEMBER CustomDateTimeFormat)
    Q_PROPERTY(QString BooleanTrue MEMBER BooleanTrue)
    Q_PROPERTY(QString BooleanFalse MEMBER BooleanFalse)
    Q_PROPERTY(bool UseRegionalSettings MEMBER UseRegionalSettings)
    Q_PROPERTY(bool ReplaceDateFormats MEMBER ReplaceDateFormats)
public:
    // The default member initialisers below run before this body, so LoadRegionalSettings works on
    // fields that already hold defined values, such as doMDY for DateOrder, and whatever it sets
    // replaces them.
    TQVXDataFormats() { LoadRegionalSettings(); }
    TQVXDateOrder DateOrder = doMDY;
    // A default-constructed QChar is U+0000, not a space, so these hold a null character until
    // something assigns them.
    QChar DateSeparator, TimeSeparator;
    bool FourDigitYear = false;
    bool LeadingZerosInDate = false;
    QChar ThousandSeparator, DecimalSeparator;
    QString CurrencyString;
    QString CustomDateTimeFormat;
    QString BooleanTrue = QStringLiteral("True");
    QString BooleanFalse = QStringLiteral("False");
    bool UseRegionalSettings = false;
    // The run also replaces the process-wide short date and time formats by
    // GetDateFormat and a 24-hour GetTimeFormat, so that every date text
    // follows DateOrder, not only the separators.
    bool ReplaceDateFormats = false;

    void LoadRegionalSettings();
    // Loads the date settings from a short date format and separator.
    void LoadDateSettings(const QString& ShortDateFormat, QChar Separator);
    // The result is returned by value from a const method, so a format text fetched earlier does
    // not follow a later change to the fields; fetch it again after changing them.
    QString GetDateFormat() const;
    QString GetTimeFormat() const;
    QString GetDateTimeFormat() const;
    // Static, so it sees only the character passed in. The caller chooses whether that is
    // DateSeparator or TimeSeparator.
    static QString GetDTSeparator(QChar Value);
    void Assign(const TPersistent& Source) override;
};

// Settings for SendMail of the owning component. That method takes the attachment name and a body
// as arguments, and everything else about the message comes from here.
class TQVXSendTo : public TPersistent {
    Q_GADGET
    Q_PROPERTY(QString EMailRecipient MEMBER EMailRecipient)
    Q_PROPERTY(QString EMailCC MEMBER EMailCC)
    Q_PROPERTY(QString EMailBCC MEMBER EMailBCC)
    Q_PROPERTY(QString EMailSubject MEMBER EMailSubject)
    Q_PROPERTY(QString EMailBody MEMBER EMailBody)
    Q_PROPERTY(bool EMailOpenBeforeSend MEMBER EMailOpenBeforeSend)
public:
    QString EMailRecipient, EMailCC, EMailBCC, EMailSubject, EMailBody;
    bool EMailOpenBeforeSend = true;
    void Assign(const TPersistent& Source) override;
};

// Declared ahead because TQVXStatistic needs only a pointer to a level, while the full class comes
// later.
class TQVXDataLevel;

// Only UpdateStep and CurrentRowHeight are published. The counters, the position and the result
// are plain members, so code that walks the properties does not see them.
class TQVXStatistic : public TPersistent {
    Q_GADGET
    Q_PROPERTY(int UpdateStep MEMBER UpdateStep)
    Q_PROPERTY(int CurrentRowHeight MEMBER CurrentRowHeight)
public:
    int TotalCount = 0;
    int TotalErrors = 0;
    int UpdateStep = 1;
    // Starts as erInProgress, so ExportResult() gives that value on a component that has not run
    // yet as well. It cannot serve as a test for a run being active.
    TQVXResult Result = erInProgress;
    int CurrentRowHeight = 0;
    int CurrentRow = 0;
    int CurrentCol = 0;
    TQVXSection CurrentSection = esHeader;
    int CurrentDataLevel = 0;
    // Borrowed, not owned, and not cleared when the level is destroyed. It must be reset before
    // the level it points to goes away.
    TQVXDataLevel* CurrentDetailLevel = nullptr;
    // Values of the run that the format could not hold whole (a text longer
    // than its cells take) and were written cut.
    int TruncatedValues = 0;
    // Values of the run written with characters the output code page has no
    // byte for, as '?'.
    int ReplacedValues = 0;
    void Assign(const TPersistent& Source) override;
};

// The two types refer to each other: a level owns a collection of levels, and the collection is a
// template over the level. Holding the collection by pointer to a declared-only type breaks the
// cycle.
class TQVXDataLevels;

// A detail source written under each master row.
class TQVXDataLevel : public TCollectionItem {
public:
    explicit TQVXDataLevel(TCollectionBase* ACollection);
    // Defined out of line because DetailSources is a unique_ptr to a type that is still incomplete
    // here. Deleting it needs the full TQVXDataLevels, so moving the body into the class would
    // break the build.
    ~TQVXDataLevel() override;

    QString Caption;
    int ShiftCount = 1;
    TQVXColumns Columns;
    TQVXColumnBands Bands;
    TQVXGroupings Groupings;
    TColumnSource ColumnSource = csDBGrid;
    TQVXLayout Layout = elColumnar;
    bool ParentLayout = true;
    TQVXDataLevelOptions Options = TQVXDataLevelOptions(DefaultDataLevelOptions);
    // Makes the levels a tree: each level owns the collection below it, so destroying one level
    // destroys all levels beneath it. Pointers kept to nested levels end with their parent.
    std::unique_ptr<TQVXDataLevels> DetailSources;

    // Reads a QPointer, so the result becomes null once the grid has been destroyed. Check it at
    // each use instead of keeping the raw pointer; DataSet and DataEngine behave the same way.
    QObject* DBGrid() const { return FDBGrid; }
    void SetDBGrid(QObject* v); // validated like the component's grid
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* v) { FDataSet = v; }
    TQVXCustomDataEngine* DataEngine() const { return FDataEngine; }
    void SetDataEngine(TQVXCustomDataEngine* v) { FDataEngine = v; }
    bool IsWWDBGrid() const { return FIsWW; }
    bool IsTMSDBGrid() const { return FIsTMS; }

    // Run-time state.
    bool IsCustomColumns = false;
    // The engine of the run: the application's or OwnedEngine.
    TQVXCustomDataEngine* SourceDataEngine = nullptr;
    // When the run uses its own engine, SourceDataEngine points to this same object. Releasing one
    // without clearing the other leaves a dangling pointer, and deleting through SourceDataEngine
    // would free the engine twice.
    std::unique_ptr<TQVXCustomDataEngine> OwnedEngine;

    // SourceDataEngine is null until an engine has been created, so this comes before any use of
    // it and is paired with DestroySourceDataEngine.
    void CreateSourceDataEngine(QObject* Owner);
    void DestroySourceDataEngine();
    void Assign(const TPersistent& Source) override;

private:
    // These three refer to objects the level does not own. QPointer resets itself when the target
    // is destroyed, for instance when a form closes with its grid, so a level can outlive its
    // sources.
    QPointer<QObject> FDBGrid;
    QPointer<TDataSet> FDataSet;
    QPointer<TQVXCustomDataEngine> FDataEngine;
    bool FIsWW = false, FIsTMS = false;
};

class TQVXDataLevels : public TCollection<TQVXDataLevel> {
public:
    using TCollection::TCollection;
    // Gives the collection's owner as a plain QObject; a caller that needs the export component
    // has to cast and check the result.
    QObject* QVXControl() const { return GetOwner(); }
};

// Event types.
using TQVXGetLanguageStringEvent = std::function<void(QObject* Sender, int id, QString& Text)>;
using TQVXBeforeRecordEvent = std::function<void(QObject* Sender, bool& Accept)>;
using TQVXAfterRecordEvent = std::function<void(QObject* Sender, bool& Abort)>;
using TQVXGetFileName = std::function<void(QObject* Sender, int CurFileNumber, QString& AFileName)>;
using TQVXProgress = std::function<void(QObject* Sender, int CurValue, int MaxValue, bool& Abort)>;
using TGetRowHeightEvent = std::function<void(QObject* Sender, int ARow, int& ARowHeight)>;
using TGetCellParamsEvent =
    std::function<void(QObject* Sender, TField* Field, QString& Text, TFont& AFont,
                       TAlignment& Alignment, TColor& Background, TCellType& CellType)>;
using TQVXGetNextSelected = std::function<void(QObject* Sender, int Index, TBookmark& Selected)>;
using TQVXGetSelectedCount = std::function<void(QObject* Sender, int& Count)>;
using TQVXSpecificationEvent = std::function<void(QObject* Sender, QString& AFileName)>;

// Root of every export component and of the data pumps.
class TQVXCustomBaseComponent : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)
    Q_PROPERTY(bool AnimatedStatus MEMBER AnimatedStatus)
    Q_PROPERTY(QString KeyGenerator MEMBER KeyGenerator)
    Q_PROPERTY(bool SelectedRecord MEMBER SelectedRecord)
    Q_PROPERTY(bool BlankIfZero MEMBER BlankIfZero)
    Q_PROPERTY(QVX::TQVOptions Options MEMBER Options)
    Q_PROPERTY(QString TitleStatus MEMBER TitleStatus)
    Q_PROPERTY(bool RightToLeft MEMBER RightToLeft)
    Q_PROPERTY(bool ExportIfEmpty MEMBER ExportIfEmpty)
    Q_PROPERTY(bool AddTitle MEMBER AddTitle)
    Q_PROPERTY(QVX::TCharacterSet CharacterSet MEMBER CharacterSet)
    Q_PROPERTY(bool ByteOrderMark MEMBER ByteOrderMark)
    Q_PROPERTY(QString TableName MEMBER TableName)
    Q_PROPERTY(QString TextQualifier MEMBER TextQualifier)
    Q_PROPERTY(QString Separator MEMBER Separator)
    Q_PROPERTY(QString RecordSeparator MEMBER RecordSeparator)
    Q_PROPERTY(bool Fixed MEMBER Fixed)
    Q_PROPERTY(bool AutoFitColumns MEMBER AutoFitColumns)
    Q_PROPERTY(QVX::TTableTypeExport TableType READ TableType WRITE SetTableType)
    Q_PROPERTY(int RowsPerFile MEMBER RowsPerFile)
    Q_PROPERTY(QStringList Header MEMBER Header)
    Q_PROPERTY(QStringList Footer MEMBER Footer)
public:
    explicit TQVXCustomBaseComponent(QObject* AOwner = nullptr);
    ~TQVXCustomBaseComponent() override;

    // Always empty, and the setter ignores its argument, so writing the property has no effect.
    // STORED false marks it as not worth saving.
    QString About() const { return {}; }
    void SetAbout(const QString&) {}

    bool AnimatedStatus = true;
    TQVXDataFormats DataFormats;
    QString KeyGenerator = QStringLiteral("QVExport 5.0 (b17)");
    bool SelectedRecord = false;
    bool BlankIfZero = false;
    TQVOptions Options = TQVOptions(DefaultOptions);
    QString TitleStatus;
    bool RightToLeft = false;
    TQVXSendTo SendTo;
    bool ExportIfEmpty = true;
    TQVXStatistic Statistic;
    bool AddTitle = false;
    TCharacterSet CharacterSet = csUnicode;
    // Whether UTF-8 and UTF-16 text output starts with a byte-order mark.
    bool ByteOrderMark = true;
    TQVXPageSetup PageSetup;
    TQVExportStyle ExportStyle;
    QString TableName;
    // A string of one U+0000 character, not an empty string: its size is 1 and isEmpty() is false.
    // Code that tests only isEmpty() would take this default for a real qualifier.
    QString TextQualifier = QString(QChar(0));
    QString Separator = QStringLiteral("\t");
    // Already the full two-character line end. On Windows a device opened with QIODevice::Text
    // expands each \n again, which would turn \r\n into \r\r\n.
    QString RecordSeparator = QStringLiteral("\r\n");
    bool Fixed = false;
    bool AutoFitColumns = false;
    int RowsPerFile = 0;
    QStringList Header, Footer;

    // These std::function handlers are empty until assigned, and calling an empty one throws
    // std::bad_function_call, so test before each call. Answers such as Accept, Abort or Text come
    // back through reference parameters, which the caller must initialise because a handler may
    // leave them untouched.
    TQVXGetLanguageStringEvent OnGetLanguageString;
    TQVXBeforeRecordEvent OnBeforeRecord;
    TQVXAfterRecordEvent OnAfterRecord;
    TNotifyEvent OnBeforeExecute, OnAfterExecute;
    TQVXGetFileName OnGetFileName;
    TQVXProgress OnProgress;
    TGetRowHeightEvent OnGetRowHeight;
    TGetCellParamsEvent OnGetCellParams;

    TTableTypeExport TableType() const { return FTableType; }
    // Virtual, and named as the WRITE accessor of TableType, so a change made through the property
    // system also reaches the override of a derived class.
    virtual void SetTableType(TTableTypeExport Value) { FTableType = Value; }
    virtual int MappingVersion() const { return 0; }
    virtual void Prepare() {}
    virtual QString GetFieldStr(TField* Field);
    // Mails AFileName (none: only Body) with the SendTo settings; 0 on
    // success, -1 without a mail mechanism (see core/QVXMail.h).
    int SendMail(const QString& AFileName, const QString& Body);
    // The returned text includes the leading dot, so a caller appends it to a base name without
    // adding one.
    virtual QString Extension() const { return QStringLiteral(".EXP"); }

    // Reads the live counter in Statistic, so during a run it gives the count so far, and
    // afterwards it keeps the last value until Statistic is changed.
    int ExportedRecordCount() const { return Statistic.TotalCount; }
    TQVXResult ExportResult() const { return Statistic.Result; }
    // testFlag asks for all bits of its argument, so a value combining two options answers true
    // only when both are set.
    bool Has(TQVOption o) const { return Options.testFlag(o); }

    QString GetLanguageString(int id);
    // Blank-if-zero is a parameter, not read implicitly by the signature: a caller that wants the
    // component's own setting passes BlankIfZero.
    TCellType GetFieldType(TField* Field, bool ABlankIfZero);
    QVariant GetSysValue(const QString& Name);
    static QString AddZeros(const QString& S, int n, bool Left);
    // A byte-order mark counts as one only at the very start of the output, so this has to come
    // before any other write to the stream.
    void WriteBOMToStream(QIODevice* Stream);
    // The byte-order mark text output of CharacterSet starts with (none when
    // ByteOrderMark is off or the set has none).
    QByteArrayView ByteOrderMarkBytes() const;
    void AssignStyle(int ARow, TColor& Color) const;
    // Number of rows before the first data row: header lines and titles.
    int GetTitleRowCount() const;
    void AboutQVX();

    // Published settings objects reached by name (DataFormats, SendTo, ...).
    struct TGadgetRef {
        // Untyped address of the settings object, usable only together with Meta, as in
        // Meta->property(i).readOnGadget(Object). Meta must describe the exact type at this
        // address, since nothing checks the match. The object is borrowed and must not be deleted
        // through this pointer.
        void* Object = nullptr;
        const QMetaObject* Meta = nullptr;
    };
    // A class that adds a settings object has to extend this and PublishedGadgetNames together,
    // otherwise the list and the lookup disagree.
    virtual TGadgetRef PublishedGadget(const QString& Name);
    // The names PublishedGadget answers.
    virtual QStringList PublishedGadgetNames() const;

    void Assign(const TQVXCustomBaseComponent& Source);

protected:
    TTableTypeExport FTableType = teParadox;
    int FColNo = 0; // exported position of the cell being written (COLNO)
    QString FFieldStrBuf;
};

// The QObject-derived base must stay first in this list, as moc requires it. The second base is a
// plain interface, met by ApplyDefaultFont.
class TQVExportBaseComponent : public TQVXCustomBaseComponent, public IQVXDefaultFontSource {
    Q_OBJECT
    Q_PROPERTY(QString SpecificationDir READ SpecificationDir WRITE SetSpecificationDir)
    Q_PROPERTY(QVX::TActionAfterExport ActionAfterExport MEMBER ActionAfterExport)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QVX::TQVXLayout Layout MEMBER Layout)
    Q_PROPERTY(QVX::TColumnSource ColumnSource MEMBER ColumnSource)
public:
    explicit TQVExportBaseComponent(QObject* AOwner = nullptr);
    ~TQVExportBaseComponent() override;

    TQVXColumns Columns;
    TQVXColumnBands Bands;
    TFont DefaultFont;
    TColumnSource ColumnSource = csDBGrid;
    TActionAfterExport ActionAfterExport = aeNone;
    TQVXLayout Layout = elColumnar;
    TQVXDataLevels DetailSources;
    TQVXGroupings Groupings;

    // The two selection events complement each other: OnGetSelectedCount reports how many records
    // are selected, and OnGetNextSelected supplies the bookmark for an index. Handlers for both
    // must describe the same selection.
    TQVXGetNextSelected OnGetNextSelected;
    TQVXGetSelectedCount OnGetSelectedCount;
    TQVXSpecificationEvent OnBeforeLoadSpecification, OnAfterLoadSpecification;
    TQVXSpecificationEvent OnBeforeSaveSpecification, OnAfterSaveSpecification;

    QObject* DBGrid() const { return FDBGrid; }
    // Accepts none or a grid recognised by its published properties; raises
    // EQVXNotSupportedClassException otherwise.
    void SetDBGrid(QObject* v);
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* v) { FDataSet = v; }
    TQVXCustomDataEngine* DataEngine() const { return FDataEngine; }
    void SetDataEngine(TQVXCustomDataEngine* v) { FDataEngine = v; }
    QString SpecificationDir() const { return FSpecificationDir; }
    void SetSpecificationDir(const QString& v);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    // A file name without extension gets the format's default extension at
    // the start of a run; off, the name is written as it stands.
    bool AddDefaultExtension = true;
    int LastExportColumnIndex() const { return FLastExportColumnIndex; }
    bool IsWWDBGrid() const { return FIsWW; }
    bool IsTMSDBGrid() const { return FIsTMS; }

    void SetTableType(TTableTypeExport Value) override;
    // Static, so the extension of a format can be asked for by its ordinal without a component of
    // that format.
    static QString GetDefExt(TTableTypeExport Index);
    virtual void CreateSourceDataEngine();
    virtual void DestroySourceDataEngine();
    virtual void InternalBeforeProcess();
    virtual void InternalAfterProcess();
    virtual void AfterExport();
    void ApplyDefaultFont(TFont& AFont, bool ReadOwner) override;
    // The string-list and stream methods are virtual, so a format can add its own settings there.
    // The file methods SaveSpecification and LoadSpecification are not declared virtual.
    virtual void LoadSpecificationFromStrings(const QStringList& List);
    virtual void LoadSpecificationFromStream(QIODevice* Stream);
    virtual void SaveSpecificationToStream(QIODevice* Stream, const QString& SpecName);
    virtual void SaveSpecificationToStringList(QStringList& List, const QString& SpecName);
    void SaveSpecification(const QString& SpecName, const QString& AFileName, bool ShowDialog);
    void LoadSpecification(const QString& AFileName);

    // Not declared virtual: a derived format changes a run through virtual methods such as
    // CreateSourceDataEngine, InternalBeforeProcess and AfterExport, not by redeclaring this one.
    void Execute();
    void BuildDefaultColumns();
    TDataSet* GetDS();
    TBookmark GetNextSelected(int Index);
    int GetSelectedCount();
    bool IsMemoColumnExist() const;
    // Looks only at the component's direct detail levels; levels nested deeper always hang below
    // one of these.
    bool DetailExists() const { return DetailSources.Count() > 0; }
    static void CreateDirIfNotExists(const QString& AFileName);
    // A hidden column still counts when soExportInvisibleFields is set: Visible false with the
    // option on gives true, with it off gives false. The column is dereferenced unchecked, so it
    // must not be null.
    bool IsExported(const TQVXColumn* c) const {
        return c->Visible || Has(soExportInvisibleFields);
    }
    // Takes the collection as an argument, so it serves the component's Columns as well as those
    // of a detail level, while the options are the component's in both cases.
    int ExportedColumnCount(const TQVXColumns& cols) const;
    TQVXCustomDataEngine* SourceDataEngine() const { return FSourceDataEngine; }

    // Progress window.
    bool CreateProgressDlg(const QString& Caption, const QString& Status, const QString& Btn,
                           int Min, int Max, int Pos);
    bool DestroyProgressDlg();
    bool UpdateProgressDlg(const QString& Status, int Value);
    bool ProgressCanceled() const;
    void SetProgressCanceled(bool Value);
    // Null while no progress window exists. The component keeps ownership, so the pointer must not
    // be held past DestroyProgressDlg.
    IQVXProgressForm* ProgressForm() const { return frmQVXProcess.get(); }

    // An overload with its own parameter type, not an override. It hides the base Assign, and a
    // call through a TQVXCustomBaseComponent reference copies only what the base version handles.
    void Assign(const TQVExportBaseComponent& Source);

protected:
    // The engine of the run: the application's or FOwnedEngine.
    TQVXCustomDataEngine* FSourceDataEngine = nullptr;
    // Frees the engine when the run made its own. FSourceDataEngine then aliases it, so both have
    // to be cleared together.
    std::unique_ptr<TQVXCustomDataEngine> FOwnedEngine;
    int FRecordCountOfRun = 0;
    bool IsCustomColumns = false;
    bool boolAborted = false;
    std::unique_ptr<IQVXProgressForm> frmQVXProcess;
    int FLastExportColumnIndex = 0;
    // The process-wide separators of the run are replaced (and saved).
    bool FSeparatorsSaved = false;

private:
    // The separators belong to the whole process, so every way out of a run, including an
    // exception, must pass through here; otherwise the rest of the program goes on formatting with
    // the run's values. FSeparatorsSaved tells whether FSaved holds anything to put back.
    void RestoreSeparators();
    // Room for one set only. If the program uses '.' and a run sets ',', saving a second time
    // before restoring would store ',' and lose the '.'.
    struct TSavedSeparators {
        QChar Decimal, Date, Time, Thousand;
        QString Currency;
        // Kept beside the separators because ReplaceDateFormats makes a run replace the
        // process-wide date and time formats too.
        QString ShortDate, ShortTime, LongTime;
    } FSaved;
    QPointer<QObject> FDBGrid;
    QPointer<TDataSet> FDataSet;
    QPointer<TQVXCustomDataEngine> FDataEngine;
    QString FSpecificationDir;
    QString FFileName;
    bool FIsWW = false, FIsTMS = false;
    bool FDialogUsed = false;
};

// Display name of a format (language string 29 + ordinal).
QString TableTypeName(TTableTypeExport t); // value name, e.g. "teText"

} // namespace QVX
