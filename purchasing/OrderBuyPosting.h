#pragma once
// "Gravar" and "Excluir" of a purchase order. Saving: the header's checks in order
// (each refusal names the field whose control takes the focus, nothing is written),
// the totals from the items, the payables split from the total to the cent (the
// instalments already paid are kept and the rest is split again), the stock credits
// rebuilt from the current items, every key the save needs drawn at once, one apply
// of the whole tree and the order loaded again. Cancelling: refused while any
// payable of the order is paid or closed, asked, then the order, its stock rows,
// price rows and payables voided in one apply; a failure leaves the order as it was.
//
//     OrderBuyPosting posting(entry);
//     const Outcome r = posting.Post();   // refused: warn and focus r.field; failed: the database's words
//
// A failed apply leaves the order in edit with everything typed, so "Gravar" can be
// pressed again; the keys drawn for it are spent. QtCore only; UI thread only; never
// throws: database and dataset failures come back as Failed.

#include "core/base/Outcome.h"
#include "core/helpers/Instalments.h"

#include <QList>

class OrderBuyEntry;
class TDmOrderBuy;

class OrderBuyPosting final
{
public:
    explicit OrderBuyPosting(OrderBuyEntry& entry);

    // Done and the order loaded again; Refused with its field; Failed with the reason.
    Outcome Post();
    // The saved order's key (after Done).
    int OrderId() const { return m_orderId; }

    // Confirm "Deseja Excluir este Pedido ?" unless `confirmed`; Done with the notice
    // "Pedido de compra cancelada com sucesso!!" and the order closed.
    Outcome Cancel(bool confirmed);

private:
    Outcome check();
    void totals();
    Outcome splitPayables();
    Outcome drawKeys();
    void payables();
    void stock();

    OrderBuyEntry& m_entry;
    TDmOrderBuy& m_dm;
    int m_orderId = 0;
    QList<Instalment> m_parts;
    struct Keys {
        int order = 0;
        int items = 0;
        int prices = 0;
        int payables = 0;
        int stock = 0;
    } m_next;
};
