#pragma once
// The goods-exchange voucher without its window: the returned products listed by
// bar code or code (each once, with its quantity), the voucher recorded through the
// purchase-order module as a purchase order of the shop itself (the reserved
// supplier and payment, the exchange operation) with its items, exchange links,
// price rows and stock credits in one apply, and the open vouchers found, marked and
// printed one receipt each. A voucher made while a pre-sale is keyed goes straight
// to it; one made alone is announced and offered for printing. Borrows both data
// modules and owns its product list; QtCore only; UI thread only. Steps answer an
// Outcome; statements are bound; nothing throws out of a step.

#include "core/base/Outcome.h"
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
    ClientDataSet* ProductList() const { return m_list.get(); }

    // The voucher made next goes to the pre-sale being keyed.
    void ForPreSale() { m_exchangeId = kForPreSale; }
    // The voucher made (0 before), and what it is worth.
    int ExchangeId() const { return m_exchangeId == kForPreSale ? 0 : m_exchangeId; }
    Money ExchangeValue() const { return m_exchangeValue; }
    int CompanyId() const { return m_companyId; }
    QString CompanyName() const { return m_companyName; }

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
    // Del on the current line, after "Deseja apagar o produto [...]". Nothing when
    // the list is empty.
    Outcome RemoveCurrentLine(const Confirmations& answers = {});
    // The quantity and value dialog's OK on the current line.
    void ChangeCurrentLine(Money quantity, Money unitValue);

    // "Gerar Troca". Done when made: for the pre-sale being keyed (ExchangeId and
    // ExchangeValue set), or alone, announced in its message ("Troca / Vale Presente
    // Nro [...] gerado com sucesso!") with the list emptied and the voucher searched.
    // Refused or failed otherwise, the list kept; Nothing without a company.
    Outcome Generate();
    bool MadeForPreSale() const { return m_madeForPreSale; }

    // "Pesquisar" on the print page: the open vouchers (that one only when a number
    // is typed) into the module's cdsPrintTrade.
    void SearchVouchers(const QString& number);
    // Double click or Space on a voucher row.
    void ToggleMark();
    // "&Imprimir": one receipt per marked voucher; Done with the number printed, or
    // refused with what the printer said and "Impressora não configurada!" when a
    // receipt could not be printed (the others are).
    OutcomeWith<int> PrintMarked();

private:
    static constexpr int kForPreSale = 99999;

    std::unique_ptr<ClientDataSet> m_list;
    TDmOrderSale& m_sale;
    TDmOrderBuy& m_buy;
    int m_userId;
    int m_exchangeId = 0;
    Money m_exchangeValue;
    int m_companyId = 0;
    QString m_companyName;
    bool m_madeForPreSale = false;
};
