#pragma once
// The goods-exchange voucher without its window: the returned products listed by
// bar code or code (each once, with its quantity), the voucher recorded through the
// purchase-order module as a purchase order of the shop itself (the reserved
// supplier and payment, the exchange operation) with its items, exchange links,
// price rows and stock credits in one apply, and the open vouchers found, marked and
// printed one receipt each. A voucher made while a pre-sale is keyed goes straight
// to it; one made alone is announced and offered for printing. Borrows both data
// modules; QtCore only; UI thread only. Refusals are warning boxes; statements are
// bound; nothing throws out of a step.

#include "platform/base/Money.h"
#include "platform/dataset/ClientDataSet.h"

#include <QString>

#include <memory>

class TDmOrderBuy;
class TDmOrderSale;

class TradeVoucher final
{
public:
    TradeVoucher(TDmOrderSale& sale, TDmOrderBuy& buy, int userId);
    ~TradeVoucher();
    TradeVoucher(const TradeVoucher&) = delete;
    TradeVoucher& operator=(const TradeVoucher&) = delete;

    TDmOrderSale& sale() const { return m_sale; }

    // The product list: PRD_ID, PRD_BARCODE, PRD_DESCRIPTION, IOS_QUANTIDY and
    // IOS_VALUEUNIT as texts, IOS_VALUETOT.
    ClientDataSet* cdsProductTrade;

    // 99999 when a pre-sale is being keyed; the new voucher's key afterwards.
    int ExchangeId = 0;
    Money ExchangeValue;
    int CompanyId = 0;
    QString CompanyName;

    // On opening: the company of the parameter COMPANY, looked up.
    void Open();
    // Enter in the company: its name; false (and an empty name) when none.
    bool CompanyEntered(int companyId);

    // "Pesquisar" or leaving the EAN or code: the active products of that bar code
    // (a 12-digit one with its leading zero) and/or code, each added to the list.
    // The number added.
    int SearchProducts(const QString& ean, const QString& code);
    // A product already listed is counted once more; a new one comes in with one.
    // Valued at its promotion price when it has one, else its sale price.
    void AddTradeProduct(int productId, const QString& barcode, const QString& description, Money salePrice,
                         Money promotionPrice);
    // Del on the current line, after "Deseja apagar o produto [...]".
    bool RemoveCurrentLine();
    // The quantity and value dialog's OK on the current line.
    void ChangeCurrentLine(Money quantity, Money unitValue);

    enum class Outcome {
        NotMade,      // refused or failed; the list stays
        ForPreSale,   // made for the pre-sale being keyed: ExchangeId and ExchangeValue are set
        Announced,    // made alone: announced, the list emptied, the voucher searched
    };
    // "Gerar Troca".
    Outcome Generate();

    // "Pesquisar" on the print page: the open vouchers (that one only when a number
    // is typed) into the module's cdsPrintTrade.
    void SearchVouchers(const QString& number);
    // Double click or Space on a voucher row.
    void ToggleMark();
    // "&Imprimir": one receipt per marked voucher; the number printed.
    int PrintMarked();

private:
    TDmOrderSale& m_sale;
    TDmOrderBuy& m_buy;
    int m_userId;
};
