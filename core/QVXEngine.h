// Column model and the data engine interface.
#pragma once

#include <QVExport/core/QVXTypes.h>
#include <QVExport/platform/Classes.h>
#include <QVExport/platform/DB.h>
#include <QVExport/platform/Graphics.h>

#include <QVariant>

namespace QVX {

// Implemented by export components: fills a new font with the component's
// default font (ReadOwner False) or with the owner's font (ReadOwner True).
class IQVXDefaultFontSource {
public:
    virtual ~IQVXDefaultFontSource() = default;
    virtual void ApplyDefaultFont(TFont& AFont, bool ReadOwner) = 0;
};

// Applies the default font of the collection owner (an export component) to f.
void ApplyOwnerDefaultFont(QObject* Owner, TFont& f);

class EQVXNotSupportedClassException : public Exception {
    using Exception::Exception;
};

class TQVXColumnTitle : public TPersistent {
public:
    QString Caption;
    TAlignment Alignment = taLeftJustify;
    TFont Font;
    TColor Color = clSilver;

    void Assign(const TPersistent& Source) override;
};

class TQVXColumns;

class TQVXColumn : public TCollectionItem {
public:
    explicit TQVXColumn(TCollectionBase* ACollection);

    TAlignment Alignment = taLeftJustify;
    TColor Color = clWhite;
    QString FieldName;
    TFont Font;
    int Width = 0;
    int Precision = 0;
    bool Visible = true;
    TQVXColumnTitle Title;
    TCellType DataType = ctString;
    TQVXColumnKind ColumnKind = ckField;
    int BandIndex = -1;
    // Run-time cache of the source field; not owned.
    TField* Field = nullptr;

    void SetFont(const TFont& f) { Font = f; }
    void SetTitle(const TQVXColumnTitle& t) { Title.Assign(t); }
    QString GetItemCaption(TQVXFieldDisplayFormat FieldDisplayFormat) const;
    void Assign(const TPersistent& Source) override;
};

class TQVXColumns : public TCollection<TQVXColumn> {
public:
    using TCollection::TCollection;
    QObject* QVXControl() const { return GetOwner(); }
    int ColumnByFieldName(const QString& AFieldName) const;
    void ClearFields();
    int MergedColStart(int BandIndex) const;
    int MergedColCount(int BandIndex, int StartColIndex) const;
};

class TQVXColumnBand : public TCollectionItem {
public:
    explicit TQVXColumnBand(TCollectionBase* ACollection);
    TAlignment Alignment = taCenter;
    QString Caption;
    bool Visible = true;
    TFont Font;
    TColor Color = clSilver;
    void Assign(const TPersistent& Source) override;
};

class TQVXColumnBands : public TCollection<TQVXColumnBand> {
public:
    using TCollection::TCollection;
    QObject* QVXControl() const { return GetOwner(); }
};

class TQVXGrouping : public TCollectionItem {
public:
    explicit TQVXGrouping(TCollectionBase* ACollection);
    QString Caption;
    TFont Font;
    TColor Color = clSilver;
    QString Expression;

    bool GroupIsChanged() const;
    void Assign(const TPersistent& Source) override;
    void SetPrevValue(const QVariant& v) { FPrevValue = v; }
    void SetCurrValue(const QVariant& v) { FCurrValue = v; }
    const QVariant& PrevValue() const { return FPrevValue; }
    const QVariant& CurrValue() const { return FCurrValue; }

protected:
    QVariant FPrevValue, FCurrValue; // Empty at creation
};

class TQVXGroupings : public TCollection<TQVXGrouping> {
public:
    using TCollection::TCollection;
    QObject* QVXControl() const { return GetOwner(); }
    void InitPrevDataValues();
};

class TQVXPageSetup : public TPersistent {
    Q_GADGET
    Q_PROPERTY(QVX::TQVXMeasure Measure MEMBER Measure)
    Q_PROPERTY(bool UseDefault MEMBER UseDefault)
    Q_PROPERTY(float TopMargin MEMBER TopMargin)
    Q_PROPERTY(float BottomMargin MEMBER BottomMargin)
    Q_PROPERTY(float LeftMargin MEMBER LeftMargin)
    Q_PROPERTY(float RightMargin MEMBER RightMargin)
    Q_PROPERTY(int Zoom MEMBER Zoom)
    Q_PROPERTY(int FitToPagesWide MEMBER FitToPagesWide)
    Q_PROPERTY(int FitToPagesTall MEMBER FitToPagesTall)
    Q_PROPERTY(float TableWidth MEMBER TableWidth)
    Q_PROPERTY(QVX::TQVXOrientation Orientation MEMBER Orientation)
public:
    TQVXMeasure Measure = emPoint;
    bool UseDefault = true;
    float TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
    int Zoom = 100;
    int FitToPagesWide = 1, FitToPagesTall = 1;
    float TableWidth = 0;
    TQVXOrientation Orientation = emDefault;
    void Assign(const TPersistent& Source) override;
};

TCellType GetValueType(TFieldType FieldType, const QVariant& Value, bool BlankIfZero);
TFieldType CellType2FieldType(TCellType CellType);

// Longest plain text of a column over the records of a run: UTF-16 units and
// UTF-8 bytes (bytes for binary values).
struct TQVXTextExtent {
    int Chars = 0;
    int Utf8Bytes = 0;
};

// Event types of the engines.
using TQVXGetNext = std::function<void(QObject* Sender, bool& Abort)>;
using TQVXGetCount = std::function<void(QObject* Sender, int& Count)>;
using TQVXGetValue = std::function<void(QObject* Sender, TQVXColumn* Column, QVariant& Value)>;
using TQVXFillColumnsEvent = std::function<void(TQVXColumns* Sender)>;

// Abstract engine and, through its events, an event-driven source.
class TQVXCustomDataEngine : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool SelectedRecords MEMBER SelectedRecords)
    Q_PROPERTY(int Level MEMBER Level)
public:
    explicit TQVXCustomDataEngine(QObject* AOwner = nullptr) : TComponent(AOwner) {}

    bool SelectedRecords = false;
    int Level = 0;

    TNotifyEvent OnFirst;
    TQVXGetNext OnNext;
    TQVXGetCount OnCount;
    TNotifyEvent OnBeforeExecute;
    TNotifyEvent OnAfterExecute;
    TQVXFillColumnsEvent OnFillColumns;
    TQVXGetValue OnGetValue;

    virtual bool SelectedRecordIsSupported() const { return false; }
    virtual void EnableControls() {}
    virtual void DisableControls() {}
    virtual void SavePosition();
    virtual void RestorePosition();
    virtual void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft);
    virtual bool IsDataRow(int /*Index*/) const { return true; }
    virtual bool Eof() const { return true; }
    virtual void First();
    virtual void Next();
    virtual QVariant GetFieldValue(TQVXColumn* Column);
    virtual void ApplyCellColors(int /*ARow*/, int /*ACol*/, TAlignment& /*al*/, TFont& /*fnt*/,
                                 TColor& /*AColor*/) {}
    virtual int RecordCount() const;
    virtual TFieldType DataTypeByColumn(TQVXColumn* Column) const;
    virtual bool RequiredByColumn(TQVXColumn*) const { return false; }
    virtual bool ReadOnlyByColumn(TQVXColumn*) const { return false; }
    virtual TField* FindFieldByColumn(TQVXColumn*) const { return nullptr; }
    // Engines over datasets answer their dataset.
    virtual TDataSet* GetDataset() const { return nullptr; }
    // The longest text of each column over all records, for writers that
    // size their columns before the first row. Walks the records once from
    // First (the caller starts again with First); engines over databases
    // may ask the database instead.
    virtual std::vector<TQVXTextExtent> MeasureTexts(const std::vector<TQVXColumn*>& Columns);

protected:
    bool IsCanceled = false;
};

// Event-driven engine with a row counter: supply OnCount and OnGetValue.
class TQVXVirtualDataEngine : public TQVXCustomDataEngine {
    Q_OBJECT
public:
    using TQVXCustomDataEngine::TQVXCustomDataEngine;
    void First() override;
    void Next() override;
    bool Eof() const override;
    QVariant GetFieldValue(TQVXColumn* Column) override;
    int CurrentRow() const { return FRow; }

private:
    int FRow = 0;
};

} // namespace QVX
