#pragma once
// Reads an NF-e back from XML: an NFe element (a supplier's file, our own signed
// document) or an nfeProc with the authority's protocol. Every group of NfeDocument
// is filled from what is present; elements the model does not hold are skipped.
// What is read is the infNFe a signature covers: a document holding more than one
// NFe or infNFe, or whose signature references another element, is refused, and so
// is a key whose check digit is wrong. The signature itself is the verifier's.
// Stateless; throws FiscalError (XmlMalformed; DocumentInvalid when the root is no
// NF-e, a number is not one or the document is refused as above; AccessKeyInvalid).

#include "platform/fiscal/NfeDocument.h"

#include <QByteArray>

class NfeXmlReader final
{
public:
    static NfeDocument read(const QByteArray& xml);
};
