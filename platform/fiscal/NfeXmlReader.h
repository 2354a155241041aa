#pragma once
// Reads an NF-e back from XML: an NFe element (a supplier's file, our own signed
// document) or an nfeProc with the authority's protocol. Every group of NfeDocument
// is filled from what is present; elements the model does not hold are skipped.
// Stateless; throws FiscalError (XmlMalformed, DocumentInvalid when the root is no
// NF-e or a number is not one).

#include "platform/fiscal/NfeDocument.h"

#include <QByteArray>

class NfeXmlReader final
{
public:
    static NfeDocument read(const QByteArray& xml);
};
