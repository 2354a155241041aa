#pragma once
// Sales an invoice covers that were recorded elsewhere: sales orders of the back
// office without an NF-e, and counter sales the customer now wants one for. The
// picker's list (SalePicker: an in-memory dataset with its run-time fields, marks and
// totals) is filled from the invoice's customer (and, for counter sales, its
// payment); every marked sale becomes a link row of the invoice and its items are
// copied into the invoice through the item editor's rules (ItemDriveSaleEntry). A
// sale whose items cannot all be copied is left out whole, its link and items
// undone, and named with each refused item's reason in the import's report; the
// others go on. Nothing reaches the database until the invoice is saved. QtCore only;
// UI thread only; dataset calls throw DataSetError, statements DbError.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ClientDataSet;
class TDmDriveSale;

enum class SaleImportKind {
    Orders,       // "Pedido de Venda"
    CounterSales, // "Cupom Fiscal"
};

// The picker's list. Owned by its QObject parent; UI thread only.
class SalePicker final : public QObject
{
    Q_OBJECT
public:
    explicit SalePicker(QObject* parent = nullptr);

    // X, Codigo, Data Venda, Valor, Terminal, Pagamento, Desconto, VlrDscto, VlrUnit,
    // and the counter sale's key (POS_ID), defined at run time.
    ClientDataSet* cdsSaleOrderxEcf;

    // Clears the list, defining its fields the first time.
    void DefineSaleOrderxEcfFields();
    // The current row's mark toggled; the totals follow.
    void ToggleCurrent();
    // "Marcar Todos" ticked or not: every row marked or none; false (nothing done) for
    // an empty list, whose box goes back to unticked. The current row is kept.
    bool MarkAll(bool on);
    // The first row whose Codigo begins with `code`; false when none.
    bool Locate(const QString& code);

    Money Total() const { return m_total; }        // rcVlrTot
    Money MarkedTotal() const { return m_marked; } // rcTotMarcado
    int MarkedCount() const { return m_markedCount; }
    // "&Importar": Done when a row is marked, else Refused "Não há registro(s) marcado!".
    Outcome Accept() const;

    // Fills the list (LoadSaleOrderxEcf does), the rows unmarked.
    void AppendSale(int code, const QVariant& date, Money value, const QVariant& terminal, const QVariant& payment,
                    Money discount, Money productsValue, const QVariant& saleId);
    void Finish();

signals:
    void totalsChanged();

private:
    Money m_total;
    Money m_marked;
    int m_markedCount = 0;
};

// The checks both buttons make before the picker opens, in order: the customer, the
// payment, an operation that generates neither receivables nor stock, and for counter
// sales one that allows CFOP 5929 or 6929. Refused with the field to focus.
Outcome CheckSaleImport(TDmDriveSale& module, SaleImportKind kind);

// Fills the picker: the customer's orders without an active link and not carried by a
// counter sale (newest first), or the customer's counter sales paid with the
// invoice's payment and not linked yet, their value the sum of the items not
// cancelled; sales already among the invoice's links are left out. Failed with
// "Erro ao carregar Pedido(s)" / "Erro ao carregar venda(s) ECF" when the list
// cannot be read.
Outcome LoadSaleOrderxEcf(TDmDriveSale& module, SaleImportKind kind, SalePicker& picker);

// What an import did.
struct SaleImportReport {
    int sales = 0;       // sales linked
    int items = 0;       // items copied
    QStringList refused; // one line per refused item: the sale, the product and the reason

    // The summary shown when something was refused.
    QString text() const;
};

// The marked sales of `picker` into the invoice (in edit). Orders: the invoice takes
// the payment of the order on the picker's current row, the items that are no
// services are copied in import mode (the order's discounts accepted as they are) and
// the order's discount is added to the invoice's. Counter sales: the items not
// cancelled, `progress` told the position of each row. Done with the report (a
// Notice when something was refused).
OutcomeWith<SaleImportReport> ImportSales(TDmDriveSale& module, SaleImportKind kind, SalePicker& picker,
                                          const std::function<void(int position)>& progress = {});
