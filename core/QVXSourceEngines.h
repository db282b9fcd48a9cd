// The engines of the sources a component names by ColumnSource: the source
// folders register a factory per kind of source (sources/QVXSourceEngines.cpp
// for datasets, sources/widgets for grids) and the run asks for one here.
#pragma once

#include <QVExport/core/QVXTypes.h>

#include <functional>
#include <memory>

class QObject;

namespace QVX {

class TDataSet;
class TQVXCustomDataEngine;

// What an engine is made over: the grid with its kind flags, or the dataset.
struct TQVXSourceRequest {
    QObject* Grid = nullptr;
    bool IsWW = false;
    bool IsTMS = false;
    TDataSet* DataSet = nullptr;
};

// Answers none when it cannot read the source.
using TQVXSourceEngineFactory =
    std::function<std::unique_ptr<TQVXCustomDataEngine>(const TQVXSourceRequest&)>;

// Replaces the factory of a kind of source (csDBGrid, csDataSet);
// csDataEngine takes the application's engine and has none.
void RegisterSourceEngine(TColumnSource Source, TQVXSourceEngineFactory Factory);
// The registered factory, or an empty one.
TQVXSourceEngineFactory SourceEngineFactory(TColumnSource Source);

// How the run reads grids named by the component's DBGrid: whether a
// control is a grid the engines can read (and its kind), and the dataset
// behind it.
struct TQVXGridReader {
    std::function<bool(QObject* Control, bool& IsWW, bool& IsTMS)> Recognise;
    std::function<TDataSet*(QObject* Control)> DataSetOf;
};
void RegisterGridReader(TQVXGridReader Reader);
// False for every control while no reader is registered.
bool RecogniseGrid(QObject* Control, bool& IsWW, bool& IsTMS);
// The dataset behind a grid, or none.
TDataSet* GridDataSet(QObject* Control);

} // namespace QVX
