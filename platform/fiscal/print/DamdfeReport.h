#pragma once
// The DAMDFE of an authorised MDF-e (model 58, road) declared on the report engine
// from the stored mdfeProc: portrait A4 with the issuer, the modal, the access key in
// groups of four and as a Code 128C bar code, the QR code of infMDFeSupl, the
// protocol, the vehicle with its owner, the drivers, the totals, the carried NF-e
// listed by unloading city (continued over pages) and the additional data; a
// document of the homologation environment is marked as without fiscal value on
// every page. Throws FiscalError when the XML is not an authorised MDF-e of its own
// protocol. Keep the object alive while printing.
#include "platform/fiscal/MdfeDocument.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include <QByteArray>

// The MDF-e of a stored mdfeProc, read only when its protocol names this document's
// key with status 100 (authorised) or 150 (authorised late).
MdfeDocument ReadAuthorisedMdfe(const QByteArray& mdfeProc);

class DamdfeReport final
{
public:
    explicit DamdfeReport(const QByteArray& mdfeProc);
    DamdfeReport(const DamdfeReport&) = delete;
    DamdfeReport& operator=(const DamdfeReport&) = delete;

    const Report& report() const { return m_report; }
    const MdfeDocument& document() const { return m_document; }
    const QString& accessKey() const { return m_key; }

private:
    void declare();

    MdfeDocument m_document;
    QString m_key;
    MemoryPipeline m_documents;
    Report m_report;
};
