#include "high/High.h"
// Through mid: allowed.
  #  include "low/Low.h"
// A header no module lists.
#include "mid/Unlisted.h"
