#pragma once
// What the caller asks of the national distribution: the documents of interest to
// a CNPJ or CPF after a sequence number (NSU), at one NSU, or one document by its
// key. Plain value type.

#include <QString>

struct DistributionRequest {
    enum class Mode { AfterNsu, AtNsu, ByKey };
    Mode mode = Mode::AfterNsu;
    int authorUf = 0;      // cUFAutor, the IBGE code of the interested party's state
    QString interestedDoc; // CNPJ or CPF
    QString value;         // the NSU (up to 15 digits) or the key
};
