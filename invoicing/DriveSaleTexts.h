#pragma once
// The texts the sales invoice's fields and its printed invoice show: the display
// handlers of the invoice and item datasets and the texts of the printed invoice's
// components, as pure functions of the values they read (the supplier reference
// also reads the product's supplier rows). Never throw.
#include "platform/base/Money.h"
#include <QString>
#include <QVariant>

class DbConnection;

// Display handlers of cdsDriveSale and of both item datasets.
QString cdsDriveSalePEO_DOCGetText(const QString& document);     // CPF or CNPJ by length, else empty
QString cdsDriveSalePEO_CEPGetText(const QString& cep);          // "99999-999"
QString cdsDriveSalePEO_TELEPHONE1GetText(const QString& phone); // "(99)9999-9999"
// The item aggregates (TOTITEMGERAL, TOTBASECALC, ...): "#,0.00", empty when null.
QString ItemAggregateGetText(const QVariant& value);
QString cdsItemDriveSaleIDS_REPLASTPRICEGetText(const QString& flag); // "Sim" / "Não"
QString cdsItemDriveSalePRD_TYPEDISCOUNTGetText(const QString& kind); // "R$" / "%"

// The product's description with its supplier reference ("ARROZ - REF-9") when the
// company's SHOWREFENCE is "1": the first active supplier row's PDS_IDSUP; the
// description alone otherwise and on any error.
QString SupplierReferenceText(DbConnection& connection, const QString& showReference, int productId,
                              const QString& description);

// Texts of the printed invoice.
QString InvoiceNumberText(qint64 number);                  // 123 -> "000.000.123"
QString CompanyAddressText(const QString& address, const QString& number, const QString& neighbour);
QString CompanyCityText(const QString& cep, const QString& city, const QString& state);
// The mobile when there is one ("(99)99999-9999"), else the telephone
// ("(99)9999-9999"), after `prefix`; empty when neither.
QString PhoneText(const QString& mobile, const QString& telephone, const QString& prefix = {});
// Type 0 (a person): CPF mask and "ISENTO"; otherwise CNPJ and the state's mask.
QString DocumentByTypeText(int type, const QString& document);
QString StateRegistrationText(int type, const QString& registration, const QString& state);
// The recipient's address line, from the delivery address when the invoice has one.
QString RecipientAddressText(const QString& address, const QString& number, const QString& complement);
// DVS_HOURS when VISIBLEHOURS is "1" and it holds more than its separator.
QString HoursText(const QString& visibleHours, const QString& hours);
// ",0.000" when FORMATDECIMALNFE is "1", else ",0.00".
QString DecimalNfeText(const QString& formatDecimal, Money value);
QString PrepaidText(const QString& prepaid);               // "S" -> "1", else "0"
QString KeyAccessText(const QString& key);                 // "0000.0000. ... .0000"
// Under the Simples test (COP_REGEST "SI" or "LR") the CSOSN with a leading "0".
bool SimplesSituation(const QString& regEst);
QString SituationCaption(const QString& regEst);           // "CSOSN" / "CST"
QString SituationText(const QString& regEst, const QString& cst, const QString& csosn);
QString ProductCodeCaption(const QString& validatedBarcode); // "EAN" / "CÓDIGO"
QString ProductCodeText(const QString& validatedBarcode, const QString& barcode, const QString& fiscalCode);
// "Valor Aprox. dos Tributos: 12,34 Fonte IBPT." when the value is above zero.
QString ApproximateTaxText(Money value);
