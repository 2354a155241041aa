#pragma once
// Reads an NF-e back from XML: an NFe element (a supplier's file, our own signed
// document) or an nfeProc with the authority's protocol. Every group of NfeDocument
// is filled from what is present; elements the model does not hold are skipped.
// What is read is the infNFe a signature covers: a document holding more than one
// NFe or infNFe, or whose signature references another element, is refused, and so
// is a key whose check digit is wrong. The signature itself is the verifier's.
// Stateless; throws FiscalError (XmlMalformed; DocumentInvalid when the root is no
// NF-e, a number is not one or the document is refused as above; AccessKeyInvalid).
//
// readSupplier reads a file a supplier sent, a text from outside: only the fields a
// purchase takes (SupplierNfe), from an NFe or nfeProc of the NF-e namespace (under
// its default namespace or a prefix), in the encoding the file declares. Besides
// the refusals above it refuses, each with its own message: a file over
// SupplierNfe::MaxBytes, nested deeper than the layout or with more than
// SupplierNfe::MaxItems items (the parse stops there), anything but model 55, a key
// that disagrees with the document's state, issuer, model, series or number (or
// with its protocol), a quantity or value that is not an unsigned number of the
// layout's size, a date that is no date.

#include "platform/fiscal/NfeDocument.h"
#include "platform/fiscal/SupplierNfe.h"

#include <QByteArray>

class NfeXmlReader final
{
public:
    static NfeDocument read(const QByteArray& xml);
    static SupplierNfe readSupplier(const QByteArray& xml);
};
