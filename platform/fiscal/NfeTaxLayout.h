#pragma once
// The layout 4.00 tax groups of an NF-e item as data: for each group its wrapper
// element, and its fields in the schema's order with their number format and
// whether the schema requires them. Read from the official schema once and kept
// here; the writer and the reader of documents walk it. Immutable.

#include <QString>

#include <vector>

enum class NfeFieldFormat {
    Text,
    Dec2,     // exactly two places (amounts)
    Dec2to4,  // two to four places (rates)
    Dec0to4,  // up to four places (quantities)
    Dec4,     // exactly four places
};

struct NfeTaxField {
    const char* name;
    NfeFieldFormat format;
    bool required;
};

struct NfeTaxGroupLayout {
    const char* wrapper; // "ICMS", "IPI", "PIS", "COFINS", or "" when the group is the element itself
    const char* name;
    std::vector<NfeTaxField> fields;
};

class NfeTaxLayout final
{
public:
    // nullptr for a name the layout does not have.
    static const NfeTaxGroupLayout* find(const QString& group);
    // The IPI group's own fields (CNPJProd, cSelo, qSelo, cEnq) before IPITrib/IPINT.
    static const NfeTaxGroupLayout& ipiHead();
};
