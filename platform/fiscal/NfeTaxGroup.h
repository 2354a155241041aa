#pragma once
// One tax group of an NF-e item (ICMS00 ... ICMSSN900, IPITrib/IPINT, PISAliq ...,
// COFINSAliq ..., PISST, COFINSST, II, ISSQN, ICMSUFDest): the group's name and its
// fields by their layout names, codes as text and amounts as exact Money. Which
// fields a group has, in which order and with how many places, is the layout's
// (NfeTaxLayout); the writer refuses a field the group does not have. Value type.

#include "platform/base/Money.h"

#include <QMap>
#include <QString>

#include <optional>

class NfeTaxGroup final
{
public:
    NfeTaxGroup() = default;
    explicit NfeTaxGroup(const QString& name) : m_name(name) {}

    // The ICMS group of a CST ("00" ... "90") with orig and CST set; of a CSOSN
    // ("101" ... "900") with orig and CSOSN set.
    static NfeTaxGroup icms(const QString& origin, const QString& cst);
    static NfeTaxGroup icmsSimples(const QString& origin, const QString& csosn);
    // IPITrib or IPINT by CST, with cEnq.
    static NfeTaxGroup ipi(const QString& cst, const QString& cEnq = QStringLiteral("999"));
    // PISAliq, PISQtde, PISNT or PISOutr by CST; the same for COFINS.
    static NfeTaxGroup pis(const QString& cst);
    static NfeTaxGroup cofins(const QString& cst);

    const QString& name() const { return m_name; }
    bool isEmpty() const { return m_name.isEmpty(); }

    NfeTaxGroup& set(const QString& field, const QString& text);
    NfeTaxGroup& set(const QString& field, Money value);

    QString text(const QString& field) const { return m_texts.value(field); }
    std::optional<Money> value(const QString& field) const;
    bool has(const QString& field) const { return m_texts.contains(field) || m_values.contains(field); }

    const QMap<QString, QString>& texts() const { return m_texts; }
    const QMap<QString, Money>& values() const { return m_values; }

    bool operator==(const NfeTaxGroup&) const = default;

private:
    QString m_name;
    QMap<QString, QString> m_texts;
    QMap<QString, Money> m_values;
};
