#pragma once
// The C functions every SAT unit's library exports, with the published signatures:
// each takes the session number the caller drew and answers a text of fields
// separated by '|', owned by the library and valid until its next call. Models 1
// (cdecl) and 2 (stdcall) are one calling convention on this platform. Shared by
// the client that loads a unit's library and by the emulator that stands in for one.

extern "C" {
using SatAtivarFn = const char* (*)(int numeroSessao, int subComando, const char* codigoDeAtivacao,
                                     const char* cnpj, int cUF);
using SatEnviarDadosVendaFn = const char* (*)(int numeroSessao, const char* codigoDeAtivacao,
                                               const char* dadosVenda);
using SatCancelarUltimaVendaFn = const char* (*)(int numeroSessao, const char* codigoDeAtivacao,
                                                  const char* chave, const char* dadosCancelamento);
using SatConsultarFn = const char* (*)(int numeroSessao);
using SatConsultarStatusOperacionalFn = const char* (*)(int numeroSessao, const char* codigoDeAtivacao);
using SatConsultarNumeroSessaoFn = const char* (*)(int numeroSessao, const char* codigoDeAtivacao,
                                                    int cNumeroDeSessao);
}
