#pragma once
// The busy indicator and error texts around a call to the authority, shared with the
// purchase side's entry NF-e.
#include "core/nfe/FiscalCalls.h"
