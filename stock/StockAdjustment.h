#pragma once
// Manual stock adjustments and the zeroing of stock, without a window: the movement
// browser's product search, the debit ("Ajuste de Estoque - Saída") written as a
// zero-valued sales invoice through TDmDriveSale, the credit ("Ajuste de Estoque -
// Entrada") as a zero-valued purchase invoice through TDmDriveBuy, both of status 'S'
// on the reserved rows 999999 with one item and one stock row, applied in one
// transaction; and SP_ZERASTOCK for one product or all of a company's.
//
//     StockAdjustRequest r{.direction = StockDirection::Debit, .companyText = "1",
//                          .date = today, .kind = 0, .productId = 7, .quantityText = "2"};
//     const Outcome o = PostStockAdjustment(db, r);   // Refused with its field, Failed, Done
//
// Every typed value is checked here and bound; the window asks the supervisor's
// password before ZeroStock. UI thread; the connection outlives each call.

#include "core/base/Outcome.h"
#include "purchasing/StockLedger.h"

#include <QDate>
#include <QString>

class DbConnection;

// The product key typed in the browser's code field: with `ean` the bar code (8, 12
// or 13 digits; 12 digits are tried with a leading "0" first, then as typed),
// otherwise the key itself. Refused with "Marque a Opção EAN para pesquisar pelo
// código de barra" when nothing numeric is found, NotFound for a key that names no
// product.
OutcomeWith<int> FindStockProduct(DbConnection& connection, const QString& typed, bool ean);

struct StockAdjustRequest {
    StockDirection direction = StockDirection::Debit;
    QString companyText;   // dbeIdCompany as typed
    QDate date;            // "Data do Ajuste"; the server's date when empty
    int kind = 0;          // PRS_TYPEADJUST, 0 "ACERTO" ... 6 "OUTROS"
    int productId = 0;
    QString description;   // the product's, for the item row
    QString quantityText;  // "Qtde" as typed, decimal comma or point
    int userId = 0;
    QString login;
};

// Field names of the refusals (the columns the dialogs' controls show).
inline constexpr const char* kAdjustCompanyField = "COP_ID";
inline constexpr const char* kAdjustQuantityField = "PRS_QTDE";
inline constexpr const char* kAdjustKindField = "PRS_TYPEADJUST";

// The quantity a stock column holds at most (NUMERIC(15,3) wide, four decimals here).
inline constexpr qint64 kMaxAdjustUnits = 999999999;

// "&Gravar" of either dialog: the checks in order (company empty, not a company,
// quantity empty, zero, negative or too large, kind outside 0-6, product unknown),
// then the document, its item and its stock row in one apply. A failed apply is
// Failed with "Erro ao Atualizar Estoque Saída"/"Entrada" and the database's words
// (also written to the day log); nothing is written then. Done carries the document
// key in `value`.
OutcomeWith<int> PostStockAdjustment(DbConnection& connection, const StockAdjustRequest& request);

// "Zerar Estoque": SP_ZERASTOCK(company, product or 0 for every product). Refused for
// a company that is not one or when the reserved customer 999999 cannot be had;
// Done "Estoque zerado com sucesso!" when the procedure ran, Failed with its error
// otherwise.
Outcome ZeroStock(DbConnection& connection, const QString& companyText, int productId);
