#pragma once
// The DANFE of an authorised NF-e (model 55, layout 4.00) declared on the report
// engine from the stored nfeProc: portrait A4 with the receipt stub and its summary,
// the emitter with its logo, the access key in groups of four and as a Code 128C
// bar code, the protocol, recipient, invoice and duplicates, tax calculation,
// transport and volumes, the items with their taxes (continued over pages, a row
// never split), ISSQN, the additional data (continued on the next page when long)
// and "Página N de M"; a document of the homologation environment is marked as
// without fiscal value on every page. The report reads only what this object owns;
// keep it alive while printing. Throws FiscalError when the XML is not an
// authorised NF-e of its own protocol (see ReadAuthorisedNfe).
#include "platform/fiscal/NfeDocument.h"
#include "platform/report/MemoryPipeline.h"
#include "platform/report/Report.h"
#include <QByteArray>

struct DanfeOptions {
    // The company's picture (JPEG, PNG or BMP); empty or unreadable prints no logo.
    QByteArray logo;
    // The receipt stub names the issue date, the total and the recipient.
    bool stubSummary = true;
};

// The NF-e of a stored nfeProc, read only when its protocol authorises this very
// document: the protocol's key is the document's and its digest the signature's,
// with status 100 or 150. Throws FiscalError (XmlMalformed, DocumentInvalid,
// AccessKeyInvalid) with a message for the user otherwise.
NfeDocument ReadAuthorisedNfe(const QByteArray& nfeProc);

// "3524 0311 2223 ..." : the key's digits in groups of four.
QString GroupedAccessKey(const QString& key);

class DanfeReport final
{
public:
    explicit DanfeReport(const QByteArray& nfeProc, const DanfeOptions& options = {});
    DanfeReport(const DanfeReport&) = delete;
    DanfeReport& operator=(const DanfeReport&) = delete;

    const Report& report() const { return m_report; }
    const NfeDocument& document() const { return m_document; }
    // The key of the document, 44 digits.
    const QString& accessKey() const { return m_key; }

private:
    void declare(const DanfeOptions& options);
    double addEmitterBlock(ReportBand& band, double y, const DanfeOptions& options);
    double addItemHeader(ReportBand& band, double y);
    void fillItems();

    NfeDocument m_document;
    QString m_key;
    MemoryPipeline m_items;
    Report m_report;
};
