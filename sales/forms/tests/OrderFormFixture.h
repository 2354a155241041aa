#pragma once
// The order window on the seeded shop of SalesFixture: the program's shop connection
// and session point at the test's copy (user MARIA, a supervisor, unless a test logs
// on as JOSE), the connection module is up for the company's mail and print settings,
// the receipt printer writes to the "capture:order" port, and the helpers below do
// what a clerk does on the window: open it, key an order's header and items through
// the item dialog, save it and load it back by its number.

#include "core/conexao/TDmConexao.h"
#include "core/forms/testsupport/FormDriver.h"
#include "sales/tests/SalesFixture.h"

#include <QStringList>

#include <memory>
#include <vector>

class TFrmOrderSale;

namespace salestest {

// Focuses a control of a modal dialog (run from a ModalDriver step) and types into it
// as FormDriver::type does; Enter when `enter`.
void TypeInto(QWidget* dialog, const char* control, const QString& text, bool enter = false);
// Clicks a button of a modal dialog.
void Click(QWidget* dialog, const char* button);

struct ItemKeys {
    int product;
    const char* quantity = "1";
    const char* discount = "";
};

class OrderFormFixture : public SalesFixture
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Logs on as that user (1 MARIA, supervisor; 2 JOSE, clerk).
    void logOnAs(int user);

    TFrmOrderSale* window() const;
    // "&Novo" and the header keyed with Enter after each code.
    void keyHeader(int typeOperation, int customer = kAna, int payment = kCash);
    // The next modal window is the item dialog: the product code with Enter, the
    // quantity and discount typed, "&Gravar". Its message boxes land in f->boxes().
    void queueItem(const ItemKeys& item);
    // "Incluir" with the item dialog answered as queueItem does.
    void addItemOnForm(const ItemKeys& item);
    // "Gravar", the print question answered No; the saved order's number (0 when the
    // save was refused).
    int save();
    // The order number typed into the code field with Enter.
    void load(int orderId);
    // A whole order keyed and saved on the window.
    int enterOrder(int typeOperation, const std::vector<ItemKeys>& items, int payment = kCash);

    int rows(const char* table, int orderId, const char* where = "1 = 1");

    std::unique_ptr<FormDriver> f;
    std::unique_ptr<TDmConexao> conexao;
};

} // namespace salestest
