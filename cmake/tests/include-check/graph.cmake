# Three modules in a line: high depends on mid, mid on low.
set(TIVRA_CHECK_MODULES low mid high)
set(TIVRA_CHECK_low_SOURCES low/Low.h)
set(TIVRA_CHECK_low_REACH)
set(TIVRA_CHECK_mid_SOURCES mid/Mid.h)
set(TIVRA_CHECK_mid_REACH low)
set(TIVRA_CHECK_high_SOURCES high/High.cpp high/High.h)
set(TIVRA_CHECK_high_REACH mid low)
