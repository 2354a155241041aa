#include "pos/SaleEmission.h"

// The NFC-e branch of the dispatch. Until the NFC-e emission is built here, an NFC-e
// terminal's sale is refused with a clear message and left as it was: completed,
// not transmitted.
void EmitConsumerNfeSale(SaleEmission&, const SaleToEmit&, SaleEmissionReport& report)
{
    report.boxes << Outcome::Refusal(QString(), QStringLiteral("A emissão de NFC-e ainda não está disponível nesta versão."));
    report.end = EmissionEnd::NotStored;
}
