#pragma once
// The stock windows' tests on the seeded purchasing shop: the session works on the
// fixture's connection, MARIA's supervisor password is "SUP1", and the steps the
// tests share: the supervisor dialog answered, a grid cell read.

#include "core/base/Scramble.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/session/Session.h"
#include "purchasing/tests/PurchaseFixture.h"
#include "stock/forms/StockForms.h"

#include <QLineEdit>
#include <QTableWidget>

namespace purchasetest {

class StockWindowFixture : public PurchaseFixture
{
protected:
    static void SetUpTestSuite() { RegisterStockForms(); }
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        CurrentSession().setConnection(&db);
        exec(QStringLiteral("UPDATE USERS SET USU_PASSWORD = :P WHERE USU_ID = 1"),
             {{"P", EncodePassword(QStringLiteral("SUP1"))}});
    }
    void TearDown() override
    {
        CurrentSession().setConnection(nullptr);
        PurchaseFixture::TearDown();
    }
    // Puts products 1 and 2 in an active section, group and subgroup.
    void classify()
    {
        exec(QStringLiteral("INSERT INTO SUBGROUP (SBG_ID, SBG_DESCRIPTION, GRP_ID, SSP_ID, SBG_STATUS) VALUES (1, 'ARROZ', 1, 1, 'A')"));
        exec(QStringLiteral("UPDATE SESSIONPRODUCT SET SSP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE GROUPPRODUCT SET GRP_STATUS = 'A'"));
        exec(QStringLiteral("UPDATE PRODUCT SET SSP_ID = 1, SBG_ID = 1 WHERE PRD_ID IN (1, 2)"));
    }
    // The next supervisor dialog gets `typed`.
    static void password(FormDriver& f, const char* typed)
    {
        f.modals().then([typed](QWidget* m) {
            auto* d = qobject_cast<TFrmPasswordSup*>(m);
            ASSERT_NE(d, nullptr);
            d->edtSenha->setText(QString::fromLatin1(typed));
            d->BitBtn1->click();
        });
    }
    static QString cell(QTableWidget* grid, int row, int column)
    {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }
};

} // namespace purchasetest
