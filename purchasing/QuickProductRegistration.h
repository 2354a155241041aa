#pragma once
// "Cadastro Rápido" without its dialog: the classification, fiscal figure and prices
// that every marked product of the import's not-found list shares, with the
// dialog's defaults (the SESGRUSUB, FIGUREFISCAL, MARKUP and MARGEM parameters),
// its code lookups and its five checks; then each marked row registered through the
// product service (a new product with its supplier reference, or the product that
// already carries the item's bar code updated), each saved on its own. Also the
// product a row of the list stands for, for the product registration opened from
// the list. "SEM GTIN" is never looked up nor stored as a bar code, and a new
// product's genre is the NCM's chapter only when PRODUCTGENERO has it.
//
//     QuickProductRegistration quick(xml, products);
//     QuickProduct values = quick.Defaults();        // the dialog shows and edits them
//     if (quick.Check(values).ok())
//         for (const Outcome& failed : quick.RegisterMarked(values)) ...   // "Erro ao salvar cadastro rápido!"
//
// QtCore only; UI thread only; the import and the product service must outlive it.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QList>
#include <QString>

class ProductService;
class XmlPurchaseImport;

struct QuickProduct {
    QString section;   // SSP_ID
    QString group;     // GRP_ID, of the section
    QString subGroup;  // SBG_ID, of the group
    QString figure;    // FGA_ID
    Money salePrice;
    Money markup;
    Money margin;
};

class QuickProductRegistration final
{
public:
    QuickProductRegistration(XmlPurchaseImport& import, ProductService& products);

    enum class Code { Section, Group, SubGroup, Figure };
    // The field a code's refusal names: SSP_ID, GRP_ID, SBG_ID, FGA_ID.
    static QString FieldOf(Code code);

    // Nothing with an empty list; Refused "Produto(s) não selecionado(s)!" without a
    // marked row.
    Outcome CanStart() const;
    // The dialog as it opens.
    QuickProduct Defaults();
    // Enter in a filled code field: its description, or Refused with the field's
    // message ("O campo Sessão é inválido", ...).
    OutcomeWith<QString> CodeEntered(Code code, const QuickProduct& values);
    // "&Gravar": the checks in order, the first failure Refused with its field
    // (PRD_PRICESALE for the price).
    Outcome Check(const QuickProduct& values);
    // Every marked row registered in order; the rows that could not be saved come
    // back as Failed "Erro ao salvar cadastro rápido!" with the reason, the others
    // are saved whatever came before.
    QList<Outcome> RegisterMarked(const QuickProduct& values);

    // The product of the list's current row for the product registration: by bar
    // code (when the EAN names one), else by the supplier's reference (of the
    // document's supplier when `supplierOnly`); 0 when none.
    int ProductOfRow(bool supplierOnly);
    // A new product being inserted in `registration` filled from the current row, as
    // the registration opened from the list starts it; Refused when the NCM's genre
    // is missing (the product is filled all the same).
    Outcome FillNewProduct(ProductService& registration);

private:
    Outcome registerRow(const QuickProduct& values);
    Outcome fillFromRow(ProductService& registration);
    Outcome addReference(ProductService& registration);
    QString description(Code code, const QuickProduct& values);

    XmlPurchaseImport& m_import;
    ProductService& m_products;
};
