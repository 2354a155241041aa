// The C functions of the emulated unit's library, with the published signatures,
// and one of its own to configure it. Each answer stays valid until the calling
// thread's next call; a configured delay is slept outside the unit's lock.

#include "platform/devices/sat/emulator/SatEmulatorUnit.h"

#include <QString>
#include <QThread>

#define SAT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* reply(const SatEmulatorUnit::Reply& r)
{
    static thread_local QByteArray text;
    if (r.delayMs > 0)
        QThread::msleep(r.delayMs);
    text = r.text;
    return text.constData();
}

QString in(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

} // namespace

SAT_EXPORT const char* AtivarSAT(int numeroSessao, int subComando, const char* codigoDeAtivacao, const char* cnpj, int cUF)
{
    return reply(TheSatEmulatorUnit().activate(numeroSessao, subComando, in(codigoDeAtivacao), in(cnpj), cUF));
}

SAT_EXPORT const char* EnviarDadosVenda(int numeroSessao, const char* codigoDeAtivacao, const char* dadosVenda)
{
    return reply(TheSatEmulatorUnit().sendSale(numeroSessao, in(codigoDeAtivacao), QByteArray(dadosVenda ? dadosVenda : "")));
}

SAT_EXPORT const char* CancelarUltimaVenda(int numeroSessao, const char* codigoDeAtivacao, const char* chave,
                                           const char* dadosCancelamento)
{
    return reply(TheSatEmulatorUnit().cancelLast(numeroSessao, in(codigoDeAtivacao), in(chave),
                                                 QByteArray(dadosCancelamento ? dadosCancelamento : "")));
}

SAT_EXPORT const char* ConsultarSAT(int numeroSessao)
{
    return reply(TheSatEmulatorUnit().consult(numeroSessao));
}

SAT_EXPORT const char* ConsultarStatusOperacional(int numeroSessao, const char* codigoDeAtivacao)
{
    return reply(TheSatEmulatorUnit().status(numeroSessao, in(codigoDeAtivacao)));
}

SAT_EXPORT const char* ConsultarNumeroSessao(int numeroSessao, const char* codigoDeAtivacao, int cNumeroDeSessao)
{
    return reply(TheSatEmulatorUnit().consultSession(numeroSessao, in(codigoDeAtivacao), cNumeroDeSessao));
}

// Setup lines (see SatEmulatorUnit.cpp); 0 when taken, -1 otherwise.
SAT_EXPORT int TivraSatEmulatorSetup(const char* lines)
{
    return TheSatEmulatorUnit().setup(in(lines)) ? 0 : -1;
}
