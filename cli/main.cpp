#include "core/ExportDS.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QMetaEnum e = QMetaEnum::fromType<QVX::TTableTypeExport>();
    for (int i = 0; i < e.keyCount(); ++i)
        std::printf("%d\t%s\t%s\n", e.value(i), e.key(i),
                    qPrintable(QVX::TQVExportBaseComponent::GetDefExt(QVX::TTableTypeExport(i))));
    return 0;
}
