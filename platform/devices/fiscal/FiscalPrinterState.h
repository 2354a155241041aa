#pragma once
// The states a fiscal printer reports, in the order of the fiscal component the
// point of sale's rules are written against (its state answers are these ordinals).

#include <QString>

enum class FiscalPrinterState {
    estNaoInicializada,
    estDesconhecido,
    estLivre,
    estVenda,
    estPagamento,
    estRelatorio,
    estBloqueada,
    estRequerZ,
    estRequerX,
    estNaoFiscal,
};

QString FiscalPrinterStateName(FiscalPrinterState state);
