#pragma once
// Breach: low reaches up into high.
#include "high/High.h"
// Not in the tree (a Qt or system header): not looked at.
#include "missing/Gone.h"
#include <QString>
