#include <QVExport/core/QVXSourceEngines.h>

#include <QMutex>
#include <QMutexLocker>

namespace QVX {

namespace {

struct TSourceTable {
    QMutex Lock;
    TQVXSourceEngineFactory Factories[csDataEngine + 1];
    TQVXGridReader Grids;
};

TSourceTable& Table() {
    static TSourceTable t;
    return t;
}

bool Valid(TColumnSource s) {
    return int(s) >= 0 && int(s) <= int(csDataEngine);
}

} // namespace

void RegisterSourceEngine(TColumnSource Source, TQVXSourceEngineFactory Factory) {
    if (!Valid(Source)) return;
    TSourceTable& t = Table();
    QMutexLocker lock(&t.Lock);
    t.Factories[Source] = std::move(Factory);
}

TQVXSourceEngineFactory SourceEngineFactory(TColumnSource Source) {
    if (!Valid(Source)) return {};
    TSourceTable& t = Table();
    QMutexLocker lock(&t.Lock);
    return t.Factories[Source];
}

void RegisterGridReader(TQVXGridReader Reader) {
    TSourceTable& t = Table();
    QMutexLocker lock(&t.Lock);
    t.Grids = std::move(Reader);
}

namespace {

TQVXGridReader GridReader() {
    TSourceTable& t = Table();
    QMutexLocker lock(&t.Lock);
    return t.Grids;
}

} // namespace

bool RecogniseGrid(QObject* Control, bool& IsWW, bool& IsTMS) {
    const TQVXGridReader r = GridReader();
    return Control && r.Recognise && r.Recognise(Control, IsWW, IsTMS);
}

TDataSet* GridDataSet(QObject* Control) {
    const TQVXGridReader r = GridReader();
    return Control && r.DataSetOf ? r.DataSetOf(Control) : nullptr;
}

} // namespace QVX
