#include "schema/ZafirantaExports.h"

// The exports are filled in by the schema engine; until then every action export
// reports that it did nothing.

const char* VersionDll()
{
    return "417";
}

int DropProcedure(const char*)
{
    return -1;
}

int UpdateDataBaseZafiranta(const char*)
{
    return -1;
}

int CreatedProcedure(const char*)
{
    return -1;
}

int UpdateVersion(const char*)
{
    return -1;
}
