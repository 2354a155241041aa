#pragma once
// The duplicates of the marked titles of the receivables search ("&Cobrança " with
// "Outros"): one trade duplicate per marked row in grid order, filled to 14 goods
// lines, the company's document, state registration and telephone masked. A title
// whose amount is below 0,01 cannot be written in words: it is left out and named,
// the others print. QtCore; statement failures throw DbError.

#include <QStringList>

class TDmAccReceivable;

struct DuplicateBuild {
    int filled = 0;
    QStringList leftOut; // "Título 12: ..."
};

DuplicateBuild BuildDuplicates(TDmAccReceivable& dm);
