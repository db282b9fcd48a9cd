// Grids recognised by their published properties, and the engines that read
// such grids through those properties only.
#pragma once

#include <QVExport/platform/DB.h>
#include <QVExport/sources/QVXEngDB.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace QVX {

// A list of lines published as an object (the Selected list of a grid):
// any object publishing a QStringList property "Strings" serves.
class TQVXStrings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Strings READ Strings WRITE SetStrings)
public:
    explicit TQVXStrings(QObject* AOwner = nullptr) : QObject(AOwner) {}
    QStringList Strings() const { return FStrings; }
    void SetStrings(const QStringList& v) { FStrings = v; }

private:
    QStringList FStrings;
};

// True for a widget publishing DataSource with Columns (whose items publish
// FieldName), Selected or Fields; sets the two kind flags.
bool PropIsDBGrid(QObject* Control, bool& IsWW, bool& IsTMS);
// The dataset of the control's published DataSource, or none.
TDataSet* GetPropAsDataSet(QObject* Control);
// The control's published Selected list object when it also publishes
// DataSource; else none. Its lines are read and written through
// ReadStrings/WriteStrings.
QObject* GetPropAsSelected(QObject* Control);
QStringList ReadStrings(const QObject* List);
void WriteStrings(QObject* List, const QStringList& Lines);
// The control's published Columns collection, or Fields without Columns,
// when it also publishes DataSource; else none.
QObject* GetPropAsColumns(QObject* Control);
// Items of a published collection: the collection publishes the invokable
// methods "int Count()" and "QObject* Items(int)".
int CollectionCount(QObject* Collection);
QObject* CollectionItem(QObject* Collection, int Index);
// Adds the names of the supported grids among the descendants of Owner;
// grids inside a frame (a widget with the class info or dynamic property
// "QVXFrame" set to true) are named "Frame.Grid".
void FillGridList(QObject* Owner, QStringList& List);

// Published values read through the meta-object system; each returns false
// and leaves the value alone when the object does not publish the property.
bool ReadFontProperty(const QObject* o, const char* Name, TFont& Value);
bool ReadColorProperty(const QObject* o, const char* Name, TColor& Value);
bool ReadAlignmentProperty(const QObject* o, const char* Name, TAlignment& Value);

// InfoPower-style grid: columns defined by the lines of its Selected list
// ("FieldName<Tab>Width<Tab>Caption").
class TQVXwwDBGridDataEngine : public TQVXCustomDBDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* DBGrid READ DBGrid WRITE SetDBGrid)
    Q_PROPERTY(bool ExportFooters MEMBER ExportFooters)
public:
    using TQVXCustomDBDataEngine::TQVXCustomDBDataEngine;
    bool ExportFooters = false;

    QObject* DBGrid() const { return FDBGrid; }
    // Accepts none or an InfoPower-style grid; raises
    // EQVXNotSupportedClassException for any other control.
    void SetDBGrid(QObject* v);

    TDataSet* GetDataset() const override { return GetPropAsDataSet(FDBGrid); }
    bool SelectedRecordIsSupported() const override { return true; }
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;
    bool IsDataRow(int Index) const override;
    void First() override;
    void Next() override;

private:
    QPointer<QObject> FDBGrid;
    int FRow = 0;
};

// TMS-style grid: columns defined by a published collection (Columns or
// Fields) whose items publish FieldName and optionally Alignment, Color,
// Font, Visible and Title.
class TQVXDBAdvStringGridDataEngine : public TQVXCustomDBDataEngine {
    Q_OBJECT
    Q_PROPERTY(QObject* DBGrid READ DBGrid WRITE SetDBGrid)
public:
    using TQVXCustomDBDataEngine::TQVXCustomDBDataEngine;

    QObject* DBGrid() const { return FDBGrid; }
    // Accepts none or a TMS-style grid, else EQVXNotSupportedClassException.
    void SetDBGrid(QObject* v);
    // Accepts any supported grid whose columns are published (used for
    // grids of the framework's kind that are not TDBGrid widgets).
    void SetPublishedGrid(QObject* v);

    TDataSet* GetDataset() const override { return GetPropAsDataSet(FDBGrid); }
    void FillColumns(TQVXColumns* Columns, TQVXColumnBands* Bands, bool RightToLeft) override;

private:
    QPointer<QObject> FDBGrid;
};

} // namespace QVX
