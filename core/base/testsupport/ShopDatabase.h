#pragma once
// The shop database of the tests: an empty database brought to the current schema by
// the schema library itself, through its four exports in the log-on's order
// (DropProcedure, UpdateDataBaseZafiranta, CreatedProcedure, UpdateVersion). It is
// made once per build of the library, by whichever test program asks first, and
// kept under the build's test folder named after a digest of the library file;
// programs running at the same time wait for the one making it. It holds no rows of
// a shop: each test program copies it and adds what it needs. UI thread; a library
// that cannot make it fails the calling test.
//
//     const QString path = CopyShopDatabase(QStringLiteral("lookups"));
//     DbConnection db(ScratchDbParams(path));
//     db.execute(QStringLiteral("INSERT INTO CITY ..."));

#include <QString>

// The template's path; made first when this build of the library has none.
QString ShopDatabaseTemplate();

// A new copy of the template under TestEnv::home(), writable, for the caller to own.
QString CopyShopDatabase(const QString& hint);
