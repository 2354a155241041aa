/*
 * A small handle on one element, whose lookups return further handles. A lookup that finds nothing
 * returns a null handle, and reading that gives empty results, so a chain such as
 * child("a").text("b") needs no check between its steps.
 */
#pragma once
// Private: walking a parsed fiscal document element by element, reading texts,
// exact amounts and dates, for the document readers.

#include "platform/base/Money.h"
#include "platform/fiscal/ExactDecimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <libxml/tree.h>

#include <optional>
#include <vector>

namespace fiscal_detail {

// Borrows the node and frees nothing, so the parsed document must outlive the handle and its
// copies.
class XmlIn final
{
public:
    XmlIn() = default;
    explicit XmlIn(xmlNode* node) : m_node(node) {}

    bool isNull() const { return !m_node; }
    xmlNode* node() const { return m_node; }
    QString name() const;
    XmlIn child(const char* name) const;
    std::vector<XmlIn> children(const char* name = nullptr) const;
    QString text() const;
    QString text(const char* child) const { return this->child(child).text(); }
    QString attribute(const char* name) const;

    std::optional<Money> optMoney(const char* child) const;
    // An absent amount becomes Money(); use optMoney where absence matters.
    Money money(const char* child) const { return optMoney(child).value_or(Money()); }
    ExactDecimal exact(const char* child) const;
    QDateTime dateTime(const char* child) const;
    QDate date(const char* child) const;

private:
    xmlNode* m_node = nullptr;
};

} // namespace fiscal_detail
