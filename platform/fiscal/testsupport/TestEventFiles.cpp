/*
 * Produces the stored file of a correction letter: the event is filled in, turned into XML and
 * signed, then joined as text with a ready-made answer accepting it. Only the event carries a
 * signature from the certificate; the answer is plain fixed text around the key and sequence.
 */
#include "platform/fiscal/testsupport/TestEventFiles.h"

#include "platform/fiscal/NfeEvent.h"
#include "platform/fiscal/XmlSigner.h"

#include <QTimeZone>

QByteArray TestEventFiles::correctionLetter(const SigningCertificate& certificate, const QString& key, int sequence,
                                            const QString& correction, const QString& cnpj)
{
    NfeEvent e;
    // The first two digits of the key are the issuer's state code, repeated in the answer below.
    e.cOrgao = key.left(2);
    e.CNPJ = cnpj;
    e.chNFe = key;
    e.dhEvento = QDateTime(QDate(2024, 3, 16), QTime(9, 0), QTimeZone(-3 * 3600));
    e.tpEvento = QString::fromLatin1(NfeEvent::CorrectionLetter);
    e.nSeqEvento = sequence;
    e.xCorrecao = correction;
    const QByteArray signedXml = XmlSigner(certificate).sign(e.toXml(), QStringLiteral("infEvento"));
    const QByteArray seq = QByteArray::number(sequence);
    // The signed XML is inserted byte for byte, since reformatting it could break its signature.
    // The sequence also ends the protocol number, so sequence 1 gives 135240000999901.
    return "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" + signedXml
         + "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>"
         + key.left(2).toLatin1() + "</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>"
         + key.toLatin1() + "</chNFe><tpEvento>110110</tpEvento><xEvento>Carta de Correcao registrada</xEvento><nSeqEvento>"
         + seq + "</nSeqEvento><dhRegEvento>2024-03-16T09:00:05-03:00</dhRegEvento><nProt>13524000099990" + seq
         + "</nProt></infEvento></retEvento></procEventoNFe>";
}
