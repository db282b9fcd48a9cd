// Grids recognised by their published properties.
#pragma once

#include "platform/DB.h"

#include <QObject>

namespace QVX {

// True for a widget publishing DataSource with Columns (whose items publish
// FieldName), Selected or Fields; sets the two kind flags.
bool PropIsDBGrid(QObject* Control, bool& IsWW, bool& IsTMS);
// The dataset of the control's published DataSource, or none.
TDataSet* GetPropAsDataSet(QObject* Control);

} // namespace QVX
