#pragma once
// The printed correction letter of an NF-e, declared on the report engine from its
// stored procEventoNFe: the NF-e's key (in groups of four and as a Code 128C bar
// code), the issuer, the letter's sequence, date and protocol, the correction text
// and the conditions of use the layout fixes; portrait A4, one page unless the text
// runs on. Throws FiscalError when the XML is no correction letter registered by the
// authority (status 135 or 136). Keep it alive while printing.
#include "platform/fiscal/NfeEvent.h"
#include "platform/report/Report.h"
#include <QByteArray>
#include <QString>

class CorrectionLetterReport final
{
public:
    // `issuerName`: the company's name, printed beside its CNPJ when given.
    explicit CorrectionLetterReport(const QByteArray& procEvento, const QString& issuerName = {});
    CorrectionLetterReport(const CorrectionLetterReport&) = delete;
    CorrectionLetterReport& operator=(const CorrectionLetterReport&) = delete;

    const Report& report() const { return m_report; }
    const NfeEvent& event() const { return m_event; }

private:
    NfeEvent m_event;
    Report m_report;
};
