#include "apps/schema/ZafirantaExports.h"

#include "schema/SchemaLibrary.h"

#include <QString>

// The C face of the library: texts in, 0 or -1 out. The work never throws; these
// wrappers only translate the caller's 8-bit text.

namespace {

QString text(const char* database)
{
    return database ? QString::fromLocal8Bit(database) : QString();
}

} // namespace

const char* VersionDll()
{
    return ZafirantaLib::kVersion;
}

int DropProcedure(const char* database)
{
    return ZafirantaLib::DropProcedure(text(database));
}

int UpdateDataBaseZafiranta(const char* database)
{
    return ZafirantaLib::UpdateDataBaseZafiranta(text(database));
}

int CreatedProcedure(const char* database)
{
    return ZafirantaLib::CreatedProcedure(text(database));
}

int UpdateVersion(const char* database)
{
    return ZafirantaLib::UpdateVersion(text(database));
}
