/*
 * Builds the access key from the ide and emit groups; the issuer's CPF is used only when the CNPJ
 * is empty.
 */
#include "platform/fiscal/NfeDocument.h"

AccessKey NfeDocument::accessKey() const
{
    AccessKey::Parts p;
    p.cUF = ide.cUF;
    p.issued = ide.dhEmi.date();
    p.issuerDocument = emitente.CNPJ.isEmpty() ? emitente.CPF : emitente.CNPJ;
    p.model = ide.mod;
    p.series = ide.serie;
    p.number = ide.nNF;
    p.emissionType = ide.tpEmis.toInt();
    p.code = ide.cNF;
    return AccessKey::build(p);
}
