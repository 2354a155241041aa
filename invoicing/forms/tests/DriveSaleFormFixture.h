#pragma once
// The invoice window on the seeded shop of InvoiceFixture: the program's shop
// connection and session point at the test's copy (user MARIA), the connection module
// is up for the cash days, and the helpers below do what a clerk does on the window:
// key an invoice's header, add items through the item dialog, save it and load it
// back by its number.

#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "invoicing/tests/InvoiceFixture.h"

#include <memory>
#include <vector>

class TFrmDriveSale;

namespace invoicetest {

struct ItemKeys {
    int product;
    const char* quantity = "1";
    const char* discount = "";
};

class DriveSaleFormFixture : public InvoiceFixture
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    TFrmDriveSale* window() const;
    TDmDriveSale& module() const;
    // "&Novo" and the header keyed with Enter after each code.
    void keyHeader(int typeOperation, int customer = kAna, int payment = kCash);
    // "Incluir" with the item dialog answered: the product with Enter, the quantity
    // and the discount typed, "&Gravar" (a refusal gives up with "&Cancelar").
    void addItemOnForm(const ItemKeys& item);
    // "Gravar", "Deseja Processar NF-E ?" answered No; the saved invoice's key (0 when
    // the save was refused).
    int save();
    // The invoice's key typed into the code field with Enter.
    void load(int invoiceId);
    int enterInvoice(int typeOperation, const std::vector<ItemKeys>& items, int customer = kAna, int payment = kCash);

    std::unique_ptr<FormDriver> f;
    std::unique_ptr<TDmConexao> conexao;
};

} // namespace invoicetest
