/*
 * Builds the Id strings and event names from the request's facts, without checking them.
 */
#include "platform/fiscal/ws/NfeRequests.h"

QString EventRequest::id() const
{
    // Type 110111 with sequence 1 gives "ID110111", the 44-digit key and "01", 54 characters in
    // all.
    return QStringLiteral("ID") + QString::number(int(type)) + chNFe + QStringLiteral("%1").arg(sequence, 2, 10, QLatin1Char('0'));
}

QString EventRequest::description() const
{
    switch (type) {
    case CorrectionLetter: return QStringLiteral("Carta de Correcao");
    case Cancellation: return QStringLiteral("Cancelamento");
    case Confirmation: return QStringLiteral("Confirmacao da Operacao");
    case Awareness: return QStringLiteral("Ciencia da Operacao");
    case UnknownOperation: return QStringLiteral("Desconhecimento da Operacao");
    case NotCarriedOut: return QStringLiteral("Operacao nao Realizada");
    }
    return QString();
}

QString VoidingRequest::id(int cUF) const
{
    // Each arg fills the lowest placeholder left, so the call order is the Id's field order. The
    // remainder accepts 2024 and 24 alike, both giving "24"; a first number of 10 becomes
    // "000000010".
    return QStringLiteral("ID%1%2%3%4%5%6%7")
        .arg(cUF, 2, 10, QLatin1Char('0'))
        .arg(year % 100, 2, 10, QLatin1Char('0'))
        .arg(cnpj)
        .arg(model, 2, 10, QLatin1Char('0'))
        .arg(series, 3, 10, QLatin1Char('0'))
        .arg(first, 9, 10, QLatin1Char('0'))
        .arg(last, 9, 10, QLatin1Char('0'));
}
