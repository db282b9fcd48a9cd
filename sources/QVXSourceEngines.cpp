// The engines of this folder entered as the sources of the components when
// the program starts: datasets, and the recognition of grids by their
// published properties. The build keeps this unit in every program that
// links the library (it asks the linker for QVXSourceEnginesAnchor).

#include <QVExport/core/QVXSourceEngines.h>
#include <QVExport/sources/QVXEngDB.h>
#include <QVExport/sources/QVXEngWW.h>

namespace QVX {

namespace {

bool RegisterSources() {
    RegisterSourceEngine(csDataSet,
                         [](const TQVXSourceRequest& r) -> std::unique_ptr<TQVXCustomDataEngine> {
                             auto e = std::make_unique<TQVXDatasetDataEngine>();
                             e->SetDataset(r.DataSet);
                             return e;
                         });
    RegisterGridReader({PropIsDBGrid, GetPropAsDataSet});
    return true;
}

const bool kRegistered = RegisterSources();

} // namespace

} // namespace QVX

extern "C" const bool* QVXSourceEnginesAnchor() {
    return &QVX::kRegistered;
}
