// The model source of the exporter: it reads models through the list-view
// engine, which lives with the widget sources.
#include <QVExport/front/QVXExporter.h>

#include <QVExport/sources/widgets/QVXEngLV.h>

namespace QVX {

void Exporter::setSource(QAbstractItemModel* model, QItemSelectionModel* selection) {
    if (!model) {
        clearSource();
        return;
    }
    auto e = std::make_unique<TQVXListViewDataEngine>();
    e->SetModel(model, selection);
    setEngineSource(std::move(e), selection != nullptr);
}

} // namespace QVX
