#pragma once
// Private: the byte builder the document writers share, UTF-8 without any
// insignificant whitespace, with the layout's number and date forms. Failures are
// FiscalErrors (DocumentInvalid) naming the field's path.

#include "platform/base/Money.h"
#include "platform/fiscal/ExactDecimal.h"
#include "platform/fiscal/NfeTaxLayout.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace fiscal_detail {

class XmlOut final
{
public:
    void open(const char* name, const QByteArray& attributes = {});
    void close(const char* name);
    // The element with the text trimmed and control characters as blanks; empty
    // texts are left out unless `always`.
    void text(const char* name, const QString& value, bool always = false);
    void money(const char* name, Money value, NfeFieldFormat format = NfeFieldFormat::Dec2);
    void money(const char* name, const std::optional<Money>& value, NfeFieldFormat format = NfeFieldFormat::Dec2);
    void places(const char* name, Money value, int places);
    void unitValue(const char* name, const ExactDecimal& value);
    void dateTime(const char* name, const QDateTime& value, bool always = false);
    void date(const char* name, const QDate& value, bool always = false);
    void raw(const QByteArray& bytes) { m_buf += bytes; }

    // The element path written to, for messages ("det[2]/prod").
    QString path() const;
    void setItem(int n) { m_item = n; }

    QByteArray take() { return std::move(m_buf); }

    static QString clean(const QString& text);
    static QString formatDateTime(const QDateTime& value);
    // The value in the format; throws when it has more places than the format takes.
    QString format(const char* name, Money value, NfeFieldFormat format) const;

private:
    [[noreturn]] void fail(const char* name, const QString& why) const;
    void element(const char* name, const QByteArray& utf8);
    // Exact places of an amount as text, no rounding: the caller checked them.
    void appendAmount(Money value, int places);
    QByteArray m_buf;
    std::vector<const char*> m_path; // the open elements' names, which are literals
    int m_item = 0;
};

} // namespace fiscal_detail
