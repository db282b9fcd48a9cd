// Specification files: saving and loading the settings of a component.
#include "ExportDS.h"

namespace QVX {

void TQVExportBaseComponent::LoadSpecificationFromStrings(const QStringList&) {}
void TQVExportBaseComponent::LoadSpecificationFromStream(QIODevice*) {}
void TQVExportBaseComponent::SaveSpecificationToStream(QIODevice*, const QString&) {}
void TQVExportBaseComponent::SaveSpecificationToStringList(QStringList&, const QString&) {}
void TQVExportBaseComponent::SaveSpecification(const QString&, const QString&, bool) {}
void TQVExportBaseComponent::LoadSpecification(const QString&) {}

} // namespace QVX
