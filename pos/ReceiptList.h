#pragma once
// The reprint list of Ctrl+M: the documented, uncancelled, unvoided sales of every
// terminal in a period, one row per sale (its value is what its payments took less
// its change, however many payments it had), filtered by series and sale when they
// are typed, in number order; the checks of its filter and its status-bar totals.
// QtCore.

#include "core/base/Outcome.h"
#include "platform/base/Money.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

// The list's statement: X (the tick, blank), PST_ID, POS_NUMBER, POS_SERIE,
// PEO_NAME, SYS_DATE, VALOR_TOTAL, POS_VLRRECEBIDO, POS_VLRRTROCO, POS_KEYACCESS,
// POS_ID, POS_CANCEL ("SIM"/"NAO").
extern const QString kReceiptListSql;

struct ReceiptListFilter {
    QDate start, end;
    QString sale;   // "Venda": a POS_ID, or empty
    QString series; // "Série", or empty
};

// The statement's parameters; Refused "Informe a Data Inicial !" (field dtStartEcf),
// "Informe a Data Final !" (dtEndEcf), or a sale (SALE) or series (SERIES) that is not a number.
OutcomeWith<QVariantMap> ReceiptListParams(const ReceiptListFilter& filter);

// "Valor Cancel: R$ 0,00   /    Valor Vendas: R$ 51,80   /   Venda Liquida: R$ 51,80".
QString ReceiptListTotalsText(Money sales, Money cancelled);
