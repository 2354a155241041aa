#pragma once
// The document browsers' windows on the seeded shop of InvoiceFixture: the program's
// shop connection, the connection module and the session (user MARIA of company 1)
// point at the test's copy; `f` drives the window a test opens.

#include "core/base/Config.h"
#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "core/session/Session.h"
#include "core/sql/SqlConnections.h"
#include "invoicing/forms/InvoicingForms.h"
#include "invoicing/tests/InvoiceFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace invoicetest {

class BrowserFixture : public InvoiceFixture
{
protected:
    static void SetUpTestSuite() { RegisterInvoicingForms(); }

    void SetUp() override
    {
        InvoiceFixture::SetUp();
        Config() = TConfig();
        Config().User_Name = QStringLiteral("SYSDBA");
        ASSERT_TRUE(ConnectDataBase(path));
        conexao = std::make_unique<TDmConexao>();
        CurrentSession().logOn(path, {kUser, QStringLiteral("MARIA"), QStringLiteral("MARIA"), 1},
                               {kCompany, QStringLiteral("11222333000181")});
    }

    void TearDown() override
    {
        f.reset();
        conexao.reset();
        CurrentSession().clear();
        SqlConection().close();
        Config() = TConfig();
        InvoiceFixture::TearDown();
    }

    // The boxes shown since the last call.
    QStringList shown()
    {
        const QStringList t = f->boxes().texts();
        f->boxes().clear();
        return t;
    }

    std::unique_ptr<TDmConexao> conexao;
    std::unique_ptr<FormDriver> f;
};

} // namespace invoicetest
