// The export monitor lives with the headless front.
#pragma once

#include "front/QVXMonitor.h"
