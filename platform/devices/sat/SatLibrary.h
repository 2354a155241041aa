#pragma once
// A SAT unit's library loaded by path (the terminal's PST_SATPATHDLL) with every
// function the point of sale calls resolved at once, so a library that lacks one is
// refused when it is loaded, not in the middle of a sale. Owns the handle and
// unloads it when destroyed; the functions may be called from one thread at a time.
// Throws SatError.

#include "platform/devices/sat/SatFunctions.h"

#include <QString>

class SatLibrary final
{
public:
    explicit SatLibrary(const QString& path);
    ~SatLibrary();
    SatLibrary(const SatLibrary&) = delete;
    SatLibrary& operator=(const SatLibrary&) = delete;

    const QString& path() const { return m_path; }

    SatAtivarFn AtivarSAT = nullptr;
    SatEnviarDadosVendaFn EnviarDadosVenda = nullptr;
    SatCancelarUltimaVendaFn CancelarUltimaVenda = nullptr;
    SatConsultarFn ConsultarSAT = nullptr;
    SatConsultarStatusOperacionalFn ConsultarStatusOperacional = nullptr;
    SatConsultarNumeroSessaoFn ConsultarNumeroSessao = nullptr;

private:
    QString m_path;
    void* m_handle = nullptr;
};
