#pragma once
// Writes an NfeDocument as the NFe element of layout 4.00: UTF-8, no insignificant
// whitespace, no XML declaration, infNFe's Id and cDV from the access key. The bytes
// are ready for XmlSigner. Stateless; throws FiscalError (DocumentInvalid naming
// the field, AccessKeyInvalid).

#include "platform/fiscal/NfeDocument.h"

#include <QByteArray>

class NfeXmlWriter final
{
public:
    static QByteArray write(const NfeDocument& document);
};
