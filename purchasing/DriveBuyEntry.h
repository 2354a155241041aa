#pragma once
// What the purchase invoice window does besides showing it: load an invoice by its
// code, start a new one of the issuer kind chosen, edit, cancel the edit, check the
// header's codes as Enter does, turn a customer into the issuer of a document of the
// shop's own, keep the item rows and their price rows, the referenced documents,
// delete an outside document, and the status texts. Posting is DriveBuyPosting.
//
//     DriveBuyEntry entry(dm, DmSupplier());
//     entry.NewInvoice(IssuerKind::Third);
//     dm.cdsDriveBuy->FieldByName("SUP_ID")->setAsInteger(7);
//     if (const Outcome r = entry.HeaderEntered(HeaderKind::Issuer); !r.ok()) ...   // warn, focus r.field
//
// Every answer is an Outcome; the fields it names are columns of the invoice (or
// "ITEMS" for the item list). QtCore only; UI thread only; dataset calls throw
// DataSetError, statements DbError.

#include "core/base/Outcome.h"
#include "purchasing/DriveBuyHeader.h"

#include <QDate>
#include <QString>

class ItemDriveBuyEntry;
class TDmDriveBuy;
class TDmSupplier;

enum class IssuerKind {
    Third = 0, // "Terceiro": a document of the supplier or another party ('T')
    Own = 1,   // "Própria": a document the shop issues for the entry ('P')
};

class DriveBuyEntry final
{
public:
    DriveBuyEntry(TDmDriveBuy& module, TDmSupplier& suppliers);

    TDmDriveBuy& module() const { return m_dm; }

    // The company of the invoice last picked in the search; 0 until then, when the
    // shop's COMPANY parameter is taken.
    int SearchCompanyId = 0;
    // The supplier XML file the import chose; moved away after the save.
    QString ImportedXmlPath;
    // Set by the XML import: leaving the operation type recalculates the items.
    bool ItemsImported = false;

    int Company();
    bool OutsideDocument() const;

    // Enter in the code field: the invoice of that code and company. Nothing for an
    // empty code or while an invoice is being edited; NotFound for none.
    Outcome Load(const QString& code);
    // "&Novo" after the issuer dialog: a new invoice dated today (the server's day),
    // open, of the logged-on user and the shop's company, its totals 0.
    Outcome NewInvoice(IssuerKind kind);
    // "&Alterar": refused for a cancelled, denied or deleted invoice, for one already
    // settled whose operation generates payables, and while any of its payables is
    // paid; Nothing without an invoice.
    Outcome StartEdit();
    // "&Cancelar": every unapplied change dropped, the invoice closed.
    void CancelEdit();

    // Enter in a header code field: the lookup with the field's message when it fails.
    Outcome HeaderEntered(HeaderKind kind);
    // The customer picked as the issuer of an own document, as its supplier.
    Outcome CustomerChosen(int peopleId);
    // Leaving "Data do 1º Vencto": refused before the issue date.
    Outcome DueDateLeft();

    // The XML import's items once the operation type changed: each price row gets
    // the invoice's supplier, states, validity and cost, and each item its
    // reference, CFOP and fiscal data again. Nothing unless `imported`; Refused
    // "Referência do Fornecedor inválida!" at the first item without its reference.
    Outcome RecalcImportedItems(ItemDriveBuyEntry& items, bool imported);

    // Item "Incluir": a new item and its price row, Nothing until company, operation
    // type and issuer are set. "Alterar": the current item and its price row in
    // edit. "Excluir": the current item and its product's price row go.
    Outcome StartItemInsert();
    Outcome StartItemEdit();
    void DeleteItem();

    // Referenced documents: "Incluir" appends an NF-e row, "Excluir" retires the
    // current one (listed no more once the invoice is saved and loaded again).
    void StartReturnInsert();
    void RemoveReturn();
    // The referenced-document dialog: its model picked (0 ECF, 1 NF-e, 2 SAT), its
    // "Gravar" (the checks in order, each Refused with its field) and "Cancelar".
    void ReturnModelChosen(int model);
    Outcome SaveReturn();
    void CancelReturn();

    // "&Excluir" of an outside document, and of an own one still open: asks "Deseja
    // Excluir ?" (Confirm) unless `confirmed`; refused once settled or while any
    // payable is paid. Every price, stock and payable row is retired with it.
    Outcome Delete(bool confirmed);

    // "Situação: " and the status text of the letter.
    static QString StatusText(const QString& letter);
    // The status bar's panels for the open invoice.
    QString StatusPanel() const;
    QString EntryDatePanel() const;
    QString EnvironmentPanel() const;

private:
    bool paidPayable() const;
    void retirePayables();

    TDmDriveBuy& m_dm;
    TDmSupplier& m_suppliers;
};
