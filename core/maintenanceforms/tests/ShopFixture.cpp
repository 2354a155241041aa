/*
 * Makes one seeded shop database for the test process and points the shared connection at it. The
 * first call of ShopDatabase copies the database, writes the ini and adds the rows; later calls
 * only return the path. Rows a test changes therefore stay for the tests after it.
 */
#include "core/maintenanceforms/tests/ShopFixture.h"

#include "core/base/testsupport/ShopDatabase.h"
#include "core/conexao/SecretProtection.h"
#include "core/maintenance/tests/MaintenanceFixture.h"
#include "core/params/SystemParameters.h"
#include "core/sql/SqlConnections.h"
#include "platform/db/DbConnection.h"
#include "platform/testsupport/TestEnv.h"

#include <gtest/gtest.h>

QString ShopDatabase()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    path = CopyShopDatabase(QStringLiteral("loja"));
    WriteShopIni(path);

    DbConnectionParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    DbConnection db(p);
    db.execute(QStringLiteral("INSERT INTO CITY (CIT_ID, CIT_NAME, CIT_UF) VALUES (1, 'Campinas', 'SP')"));
    // The password is bound as a parameter because it is stored in the form ProtectSecret returns.
    db.execute(QStringLiteral("INSERT INTO COMPANY (COP_ID, COP_STATUS, CIT_ID, COP_NAME, COP_FANTASY, COP_EMAIL, "
                              "COP_USEREMAIL, COP_PASSWORDEMAIL, COP_HOSTEMAIL, COP_PORTEMAIL, COP_AUTHSECURITY, COP_AUTHTSL) "
                              "VALUES (1, 'A', 1, 'Mercado Bom Preço Ltda', 'Mercado Bom Preço', 'loja@exemplo.com.br', "
                              "'loja@exemplo.com.br', :PASSWORD, '127.0.0.1', '25', 'N', 'N')"),
               {{QStringLiteral("PASSWORD"), ProtectSecret(QStringLiteral("Mail-S3nha"))}});
    db.execute(QStringLiteral("INSERT INTO COUNTER (COU_ID, CIT_ID, COP_ID, COU_NAME, COU_EMAIL, COU_STATUS) "
                              "VALUES (1, 1, 1, 'Contábil Exata', 'contador@escritorio.com.br', 'A')"));
    db.execute(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (1, 'Administrador', 'ADMIN', 'A')"));
    db.execute(QStringLiteral("INSERT INTO USERS (USU_ID, USU_NAME, USU_LOGIN, USU_STATUS) VALUES (2, 'Caixa', 'CAIXA', 'A')"));
    // User 1 gets the SQL tool and user 2 only the backup form, which gives tests a user without
    // the tool's right.
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (1, 1, 'frmExecuteScript')"));
    db.execute(QStringLiteral("INSERT INTO USERSXOPTIONS (USO_ID, USU_ID, USO_LONGDESC) VALUES (2, 2, 'frmBackup')"));
    SeedSystemParameters(db);
    return path;
}

void ConnectShop()
{
    const QString path = ShopDatabase();
    // Written again on each call, so a test that changed the ini does not affect the next.
    WriteShopIni(path);
    EXPECT_TRUE(ConnectDataBase(path));
}
