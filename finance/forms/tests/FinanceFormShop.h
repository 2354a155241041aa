#pragma once
// The finance shop for the window tests: the finance forms registered, the back
// office's connection open on the shop's copy with its connection module, and the
// settings put back afterwards. Header only; the form tests' own fixtures derive.

#include "finance/forms/FinanceForms.h"
#include "finance/tests/FinanceShop.h"

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/logonforms/TFrmPasswordSup.h"
#include "core/sql/SqlConnections.h"
#include "platform/ui/ModalDriver.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace financetest {

class FinanceFormShop : public FinanceShop
{
protected:
    static void SetUpTestSuite() { RegisterFinanceForms(); }

    void SetUp() override
    {
        FinanceShop::SetUp();
        parameter("COMPANY", QStringLiteral("1"));
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
    }

    void TearDown() override
    {
        conexao.reset();
        SqlConection().close();
        Config() = TConfig();
        FinanceShop::TearDown();
    }

    // The next supervisor's password dialog gets `typed` and OK.
    static void supervisorPassword(ModalDriver& modals, const char* typed)
    {
        modals.then([typed](QWidget* m) {
            auto* d = qobject_cast<TFrmPasswordSup*>(m);
            ASSERT_NE(d, nullptr);
            d->edtSenha->setText(QString::fromLatin1(typed));
            d->BitBtn1->click();
        });
    }

    std::unique_ptr<TDmConexao> conexao;
};

} // namespace financetest
