#pragma once
// What a TEF client asks of the program while a transaction runs: messages for the
// operator, the fiscal printer's commands around the vouchers, questions about the
// printer, the wait for the gateway, the keyboard block and the focus, and the news
// before a transaction is cancelled and after transactions are confirmed. The sale
// screen implements it (Part of the counter's TEF handling); the enumerations keep
// the order of the fiscal component they stand in for. Called on the client's
// thread; a handler may throw, and the client then gives up the step it was in.

#include "platform/base/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

class TefAnswer;

enum class TefMessageOp {
    opmOK,
    opmYesNo,
    opmExibirMsgOperador,
    opmRemoverMsgOperador,
    opmExibirMsgCliente,
    opmRemoverMsgCliente,
    opmDestaqueVia,
};

enum class TefEcfOp {
    opeAbreGerencial,
    opeFechaCupom,
    opeSubTotalizaCupom,
    opeCancelaCupom,
    opeFechaVinculado,
    opeFechaGerencial,
    opePulaLinhas,
    opeImprimePagamentos,
};

enum class TefReportKind { trGerencial, trVinculado };

enum class TefEcfQuestion { ineSubTotal, ineEstadoECF, ineTotalAPagar };

// The modal results a message box answers.
enum TefModalResult : int { TefNoResult = 0, TefResultOk = 1, TefResultYes = 6, TefResultNo = 7 };

class TefEvents
{
public:
    virtual ~TefEvents() = default;

    virtual int ExibeMsg(TefMessageOp operation, const QString& text) = 0;
    // The printer commands answer RetornoECF: 1 carried out, 0 not.
    virtual int ComandaECF(TefEcfOp operation) = 0;
    virtual int ComandaECFAbreVinculado(const QString& coo, const QString& paymentIndex, Money value) = 0;
    virtual int ComandaECFPagamento(const QString& paymentIndex, Money value) = 0;
    virtual int ComandaECFSubtotaliza(Money discountOrSurcharge) = 0;
    virtual int ComandaECFImprimeVia(TefReportKind kind, int copy, const QStringList& lines) = 0;
    virtual QString InfoECF(TefEcfQuestion question) = 0;
    // Called about every second while the gateway is awaited; `interrupt` stops the wait.
    virtual void AguardaResp(const QString& fileName, int secondsLeft, bool& interrupt) = 0;
    virtual void AntesCancelarTransacao(const TefAnswer& answer) = 0;
    virtual void DepoisConfirmarTransacoes(const QList<TefAnswer>& confirmed) = 0;
    // `handled` false lets the client block as well.
    virtual void BloqueiaMouseTeclado(bool block, bool& handled) = 0;
    virtual void RestauraFocoAplicacao(bool& handled) = 0;
    virtual void MudaEstadoReq(const QString& state) = 0;
};
