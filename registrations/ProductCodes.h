#pragma once
// The fixed lists and codes of the product registration and its nested rows, and the
// bar-code rules: the packaging lists, the origin, therapeutic-class and item-type
// lists with the codes they store, the texts the stored codes show as, the GTIN check
// and the EAN the shop generates for its own articles. Pure functions and constant
// tables; nothing here touches the database or throws.

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// A list entry that shows a caption and stores a short code.
struct CodedEntry {
    QString caption;
    QString code;
};

// The product's purchase and sale packaging (22 entries, in list order).
const QStringList& ProductPackagings();
// A supplier's packaging of a reference (the first 20 of the product's).
const QStringList& ReferencePackagings();
// "NACIONAL" NC, "ESTRANGEIRA IMP. DIRETA" ID, ...: the list position gives the code.
const QList<CodedEntry>& ProductOrigins();
// 'A' "Antibiótico", 'P' "Psicotrópico".
const QList<CodedEntry>& TherapeuticClasses();
// "MERCADORIA PARA REVENDA" MB ... "OUTRAS" OU.
const QList<CodedEntry>& TaxItemTypes();
// The 27 UF codes and "EX" of the ANP state list; the price row's state lists use the
// first 27.
const QStringList& AnpStates();
const QStringList& PriceStates();

QStringList Captions(const QList<CodedEntry>& entries);
QStringList Codes(const QList<CodedEntry>& entries);

// The federal tax regime of a company as the tax grid shows it: "SIMPLES NACIONAL"
// (stored "SI", or "SN" as some rows hold it), "LUCRO REAL", "LUCRO PRESUMIDO",
// "ISENTO IMUNE"; empty for anything else.
QString FederalRegimeText(const QString& stored);
// The PIS/COFINS incidence a price row takes from its company's regime: 'A' for "LR",
// 'S' for "LP", 'N' for "SI" and "II"; a null character leaves the row's value.
QChar IncidenceOfRegime(const QString& stored);

// A supplier reference's status as shown: "ATIVO" for 'A' (or a row that holds the
// word), "INATIVO" for 'I'; what the row holds otherwise.
QString ReferenceStatusText(const QString& stored);

// A GTIN the tax documents accept: 8, 12, 13 or 14 digits whose last is the check
// digit of the others.
bool IsValidGtin(const QString& code);
// The bar code a product may carry: empty, the word "SEM GTIN" the supplier
// documents use, or a valid GTIN. The text is taken trimmed.
bool IsAcceptedProductBarcode(const QString& code);

// The shop's own EAN-13 of an article: characters 8 to 14 of the company's CNPJ
// (digits only) followed by the fiscal code, zero-filled on the left to twelve digits,
// and the check digit of those twelve. Empty, with `refusal` set, when no valid code
// can be made: the fiscal code holds anything but digits, or prefix and code need more
// than twelve digits.
QString GenerateProductEan(const QString& companyDocument, const QString& fiscalCode, QString* refusal = nullptr);

// The NCM as it is kept: trimmed, a seven-digit code with its lost leading zero put
// back.
QString NormalizedNcm(const QString& typed);
// Eight digits, as the tax tables hold an NCM.
bool IsWellFormedNcm(const QString& ncm);
