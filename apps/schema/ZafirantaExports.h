#pragma once
// The C interface of the schema library, loaded by name at run time. Each action
// export takes the database text of the ini list, opens and frees its own connection
// and answers 0 (done) or -1 (no connection or an unexpected error). Calls must not
// overlap; failures go to the host program's day log.

#define ZAFIRANTA_EXPORT extern "C" __attribute__((visibility("default")))

ZAFIRANTA_EXPORT const char* VersionDll();
ZAFIRANTA_EXPORT int DropProcedure(const char* database);
ZAFIRANTA_EXPORT int UpdateDataBaseZafiranta(const char* database);
ZAFIRANTA_EXPORT int CreatedProcedure(const char* database);
ZAFIRANTA_EXPORT int UpdateVersion(const char* database);
