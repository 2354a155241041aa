#pragma once
// The printed boleto on the band reports: one page per boleto with the payer's
// receipt and the compensation slip (beneficiary, payer, guarantor, instructions,
// place of payment, the digitable line and the Interleaved 2 of 5 bars). The bank's
// logo is the picture "<bank>.png" (or ".bmp", ".jpg") of the logo folder when there
// is one, else the bank's name. QtCore: the caller prints it with PrintReport.

#include "core/bank/Boleto.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"

#include <vector>

class BoletoPrint final
{
public:
    BoletoPrint(const BoletoBank& bank, const std::vector<Boleto>& boletos, const QString& logoFolder);
    BoletoPrint(const BoletoPrint&) = delete;
    BoletoPrint& operator=(const BoletoPrint&) = delete;

    Report& report() { return m_report; }
    const Report& report() const { return m_report; }
    // The logo picture found, empty when the bank's name is printed in its place.
    const QString& logoFile() const { return m_logo; }

private:
    MemoryPipeline m_rows;
    Report m_report;
    QString m_logo;
};

// "001-9", "104-0", "756-0".
QString BankCodeText(const BankProfile& profile);
