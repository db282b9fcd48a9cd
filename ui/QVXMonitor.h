// The export monitor lives with the headless front.
#pragma once

#include <QVExport/front/QVXMonitor.h>
