#pragma once
// The order file a supplier sends, or the product export writes: semicolon-separated
// text, the first line a heading that is never a record, then one record of twelve
// fields per line in a fixed order (Pedido, Data, Codigo, Descricao, EAN, NCM,
// Quantidade, Und, ValorCompra, ValorVenda, ValorDesconto, ValorTotal). A field runs
// up to the next ";" or control character (a tab ends it too); there is no quoting,
// so quote characters and blanks belong to the field; a value longer than its width
// is cut. Numbers have a decimal comma; a thousands point is taken where it groups
// the whole part by three ("1.234,50"). Lines end in LF or CR LF; empty lines are
// passed over. The bytes are Windows-1252, or UTF-8 when the file is valid UTF-8 or
// starts with its byte-order mark.
//
// A record that cannot be read (fewer than twelve fields, a number that is no
// number, a quantity not above zero, a negative value) is reported with its line and
// field, and a file with any such record gives no records at all, so nothing is
// built from half a file. Pure QtCore; any thread; never throws.

#include "platform/base/Money.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

enum class OrderFileField {
    Pedido,
    Data,
    Codigo,
    Descricao,
    Ean,
    Ncm,
    Quantidade,
    Und,
    ValorCompra,
    ValorVenda,
    ValorDesconto,
    ValorTotal,
};
inline constexpr int kOrderFileFields = 12;

// The field's name as the file's heading and the messages write it, and its width.
QString OrderFileFieldName(OrderFileField field);
int OrderFileFieldWidth(OrderFileField field);

// One record; its fields are views of the file's text, which OrderFile keeps.
struct OrderFileRecord {
    int line = 0; // in the file, from 1 (the heading)
    std::array<QStringView, kOrderFileFields> fields;
    Money quantity;
    Money purchaseValue; // ValorCompra, 0 when empty
    Money saleValue;     // ValorVenda, 0 when empty
    Money discountValue;
    Money totalValue;

    QStringView text(OrderFileField field) const { return fields[size_t(field)]; }
    // The unit value of the item: ValorCompra, or ValorVenda when that is empty or 0.
    Money unitValue() const { return purchaseValue.isZero() ? saleValue : purchaseValue; }
};

// Moves, never copies: the records point into `source`.
struct OrderFile {
    OrderFile() = default;
    OrderFile(OrderFile&&) = default;
    OrderFile& operator=(OrderFile&&) = default;
    OrderFile(const OrderFile&) = delete;
    OrderFile& operator=(const OrderFile&) = delete;

    QString source; // the file's text, decoded
    std::vector<OrderFileRecord> records;
    // "Linha 7, campo Quantidade: ..." for every record that could not be read.
    QStringList problems;
    // The file itself could not be read.
    QString error;
    bool ok() const { return error.isEmpty() && problems.isEmpty(); }
};

OrderFile ReadOrderFile(const QString& path);
OrderFile ParseOrderFile(const QByteArray& bytes);

// A number of the file: decimal comma, thousands points only where they group by
// three, an optional sign; nullopt for anything else, empty text included.
std::optional<Money> ParseOrderNumber(QStringView text);
