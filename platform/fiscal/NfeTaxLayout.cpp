/*
 * Holds the layout's item tax groups as one constant table and answers two questions about it:
 * which fields a named group has, and which fields stand at the head of the IPI element. The table
 * is built on first use; find puts a hash of pointers over it, while ipiHead scans it directly.
 * Group names made by NfeTaxGroup are the keys, so the two must agree letter for letter. Callers
 * such as TaxLayoutHas get a pointer or reference into the table, not a copy, and a name without a
 * row is reported as null, not as an error.
 */
#include "platform/fiscal/NfeTaxLayout.h"

#include <QHash>

namespace {

using F = NfeFieldFormat;

// From leiauteNFe_v4.00.xsd (PL_009_V4): every field of every item tax group in
// schema order; fields inside optional sequences and choices are not required.
const std::vector<NfeTaxGroupLayout>& Groups()
{
    // A row is the enclosing element (empty for a group directly under the item's taxes), the
    // group's name and its fields; a field is its name, its format and whether it is required.
    // Field order is part of the data, as the schema has sequences, and it differs between similar
    // groups: ICMS20 has pRedBC before vBC, ICMS90 after it. Formats differ too: qBCProd is Dec4
    // in PISST but Dec0to4 in PISQtde. Take a new row from the schema, then, not from a neighbour.
    // The order of the rows themselves does not matter to the lookups below.
    static const std::vector<NfeTaxGroupLayout> groups = {
        {"ICMS", "ICMS00", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, true}, {"vBC", F::Dec2, true}, {"pICMS", F::Dec2to4, true}, {"vICMS", F::Dec2, true}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}}},
        {"ICMS", "ICMS02", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"qBCMono", F::Dec0to4, false}, {"adRemICMS", F::Dec2to4, true}, {"vICMSMono", F::Dec2, true}}},
        {"ICMS", "ICMS10", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, true}, {"vBC", F::Dec2, true}, {"pICMS", F::Dec2to4, true}, {"vICMS", F::Dec2, true}, {"vBCFCP", F::Dec2, false}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"vICMSSTDeson", F::Dec2, false}, {"motDesICMSST", F::Text, false}}},
        {"ICMS", "ICMS15", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"qBCMono", F::Dec0to4, false}, {"adRemICMS", F::Dec2to4, true}, {"vICMSMono", F::Dec2, true}, {"qBCMonoReten", F::Dec0to4, false}, {"adRemICMSReten", F::Dec2to4, true}, {"vICMSMonoReten", F::Dec2, true}, {"pRedAdRem", F::Dec2, false}, {"motRedAdRem", F::Text, false}}},
        {"ICMS", "ICMS20", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, true}, {"pRedBC", F::Dec2to4, true}, {"vBC", F::Dec2, true}, {"pICMS", F::Dec2to4, true}, {"vICMS", F::Dec2, true}, {"vBCFCP", F::Dec2, false}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}, {"vICMSDeson", F::Dec2, false}, {"motDesICMS", F::Text, false}, {"indDeduzDeson", F::Text, false}}},
        {"ICMS", "ICMS30", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"vICMSDeson", F::Dec2, false}, {"motDesICMS", F::Text, false}, {"indDeduzDeson", F::Text, false}}},
        {"ICMS", "ICMS40", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"vICMSDeson", F::Dec2, false}, {"motDesICMS", F::Text, false}, {"indDeduzDeson", F::Text, false}}},
        {"ICMS", "ICMS51", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, false}, {"pRedBC", F::Dec2to4, false}, {"cBenefRBC", F::Text, false}, {"vBC", F::Dec2, false}, {"pICMS", F::Dec2to4, false}, {"vICMSOp", F::Dec2, false}, {"pDif", F::Dec2to4, false}, {"vICMSDif", F::Dec2, false}, {"vICMS", F::Dec2, false}, {"vBCFCP", F::Dec2, false}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}, {"pFCPDif", F::Dec2to4, false}, {"vFCPDif", F::Dec2, false}, {"vFCPEfet", F::Dec2, false}}},
        {"ICMS", "ICMS53", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"qBCMono", F::Dec0to4, false}, {"adRemICMS", F::Dec2to4, false}, {"vICMSMonoOp", F::Dec2, false}, {"pDif", F::Dec2to4, false}, {"vICMSMonoDif", F::Dec2, false}, {"vICMSMono", F::Dec2, false}, {"qBCMonoDif", F::Dec0to4, false}, {"adRemICMSDif", F::Dec2to4, false}}},
        {"ICMS", "ICMS60", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"vBCSTRet", F::Dec2, false}, {"pST", F::Dec2to4, false}, {"vICMSSubstituto", F::Dec2, false}, {"vICMSSTRet", F::Dec2, false}, {"vBCFCPSTRet", F::Dec2, false}, {"pFCPSTRet", F::Dec2to4, false}, {"vFCPSTRet", F::Dec2, false}, {"pRedBCEfet", F::Dec2to4, false}, {"vBCEfet", F::Dec2, false}, {"pICMSEfet", F::Dec2to4, false}, {"vICMSEfet", F::Dec2, false}}},
        {"ICMS", "ICMS61", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"qBCMonoRet", F::Dec0to4, false}, {"adRemICMSRet", F::Dec2to4, true}, {"vICMSMonoRet", F::Dec2, true}}},
        {"ICMS", "ICMS70", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, true}, {"pRedBC", F::Dec2to4, true}, {"vBC", F::Dec2, true}, {"pICMS", F::Dec2to4, true}, {"vICMS", F::Dec2, true}, {"vBCFCP", F::Dec2, false}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"vICMSDeson", F::Dec2, false}, {"motDesICMS", F::Text, false}, {"indDeduzDeson", F::Text, false}, {"vICMSSTDeson", F::Dec2, false}, {"motDesICMSST", F::Text, false}}},
        {"ICMS", "ICMS90", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, false}, {"vBC", F::Dec2, false}, {"pRedBC", F::Dec2to4, false}, {"pICMS", F::Dec2to4, false}, {"vICMS", F::Dec2, false}, {"vBCFCP", F::Dec2, false}, {"pFCP", F::Dec2to4, false}, {"vFCP", F::Dec2, false}, {"modBCST", F::Text, false}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, false}, {"pICMSST", F::Dec2to4, false}, {"vICMSST", F::Dec2, false}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"vICMSDeson", F::Dec2, false}, {"motDesICMS", F::Text, false}, {"indDeduzDeson", F::Text, false}, {"vICMSSTDeson", F::Dec2, false}, {"motDesICMSST", F::Text, false}}},
        {"ICMS", "ICMSPart", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"modBC", F::Text, true}, {"vBC", F::Dec2, true}, {"pRedBC", F::Dec2to4, false}, {"pICMS", F::Dec2to4, true}, {"vICMS", F::Dec2, true}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"pBCOp", F::Dec2to4, true}, {"UFST", F::Text, true}}},
        {"ICMS", "ICMSST", {{"orig", F::Text, true}, {"CST", F::Text, true}, {"vBCSTRet", F::Dec2, true}, {"pST", F::Dec2to4, false}, {"vICMSSubstituto", F::Dec2, false}, {"vICMSSTRet", F::Dec2, true}, {"vBCFCPSTRet", F::Dec2, false}, {"pFCPSTRet", F::Dec2to4, false}, {"vFCPSTRet", F::Dec2, false}, {"vBCSTDest", F::Dec2, true}, {"vICMSSTDest", F::Dec2, true}, {"pRedBCEfet", F::Dec2to4, false}, {"vBCEfet", F::Dec2, false}, {"pICMSEfet", F::Dec2to4, false}, {"vICMSEfet", F::Dec2, false}}},
        {"ICMS", "ICMSSN101", {{"orig", F::Text, true}, {"CSOSN", F::Text, true}, {"pCredSN", F::Dec2to4, true}, {"vCredICMSSN", F::Dec2, true}}},
        {"ICMS", "ICMSSN102", {{"orig", F::Text, false}, {"CSOSN", F::Text, true}}},
        {"ICMS", "ICMSSN201", {{"orig", F::Text, true}, {"CSOSN", F::Text, true}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"pCredSN", F::Dec2to4, true}, {"vCredICMSSN", F::Dec2, true}}},
        {"ICMS", "ICMSSN202", {{"orig", F::Text, true}, {"CSOSN", F::Text, true}, {"modBCST", F::Text, true}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, true}, {"pICMSST", F::Dec2to4, true}, {"vICMSST", F::Dec2, true}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}}},
        {"ICMS", "ICMSSN500", {{"orig", F::Text, true}, {"CSOSN", F::Text, true}, {"vBCSTRet", F::Dec2, false}, {"pST", F::Dec2to4, false}, {"vICMSSubstituto", F::Dec2, false}, {"vICMSSTRet", F::Dec2, false}, {"vBCFCPSTRet", F::Dec2, false}, {"pFCPSTRet", F::Dec2to4, false}, {"vFCPSTRet", F::Dec2, false}, {"pRedBCEfet", F::Dec2to4, false}, {"vBCEfet", F::Dec2, false}, {"pICMSEfet", F::Dec2to4, false}, {"vICMSEfet", F::Dec2, false}}},
        {"ICMS", "ICMSSN900", {{"orig", F::Text, false}, {"CSOSN", F::Text, true}, {"modBC", F::Text, false}, {"vBC", F::Dec2, false}, {"pRedBC", F::Dec2to4, false}, {"pICMS", F::Dec2to4, false}, {"vICMS", F::Dec2, false}, {"modBCST", F::Text, false}, {"pMVAST", F::Dec2to4, false}, {"pRedBCST", F::Dec2to4, false}, {"vBCST", F::Dec2, false}, {"pICMSST", F::Dec2to4, false}, {"vICMSST", F::Dec2, false}, {"vBCFCPST", F::Dec2, false}, {"pFCPST", F::Dec2to4, false}, {"vFCPST", F::Dec2, false}, {"pCredSN", F::Dec2to4, false}, {"vCredICMSSN", F::Dec2, false}}},
        {"IPI", "IPI", {{"CNPJProd", F::Text, false}, {"cSelo", F::Text, false}, {"qSelo", F::Text, false}, {"cEnq", F::Text, true}}},
        {"IPI", "IPITrib", {{"CST", F::Text, true}, {"vBC", F::Dec2, false}, {"pIPI", F::Dec2to4, false}, {"qUnid", F::Dec0to4, false}, {"vUnid", F::Dec4, false}, {"vIPI", F::Dec2, true}}},
        {"IPI", "IPINT", {{"CST", F::Text, true}}},
        {"", "II", {{"vBC", F::Dec2, true}, {"vDespAdu", F::Dec2, true}, {"vII", F::Dec2, true}, {"vIOF", F::Dec2, true}}},
        {"", "ISSQN", {{"vBC", F::Dec2, true}, {"vAliq", F::Dec2to4, true}, {"vISSQN", F::Dec2, true}, {"cMunFG", F::Text, true}, {"cListServ", F::Text, true}, {"vDeducao", F::Dec2, false}, {"vOutro", F::Dec2, false}, {"vDescIncond", F::Dec2, false}, {"vDescCond", F::Dec2, false}, {"vISSRet", F::Dec2, false}, {"indISS", F::Text, true}, {"cServico", F::Text, false}, {"cMun", F::Text, false}, {"cPais", F::Text, false}, {"nProcesso", F::Text, false}, {"indIncentivo", F::Text, true}}},
        {"", "PISST", {{"vBC", F::Dec2, false}, {"pPIS", F::Dec2to4, false}, {"qBCProd", F::Dec4, false}, {"vAliqProd", F::Dec4, false}, {"vPIS", F::Dec2, true}, {"indSomaPISST", F::Text, false}}},
        {"", "COFINSST", {{"vBC", F::Dec2, false}, {"pCOFINS", F::Dec2to4, false}, {"qBCProd", F::Dec4, false}, {"vAliqProd", F::Dec4, false}, {"vCOFINS", F::Dec2, true}, {"indSomaCOFINSST", F::Text, false}}},
        {"", "ICMSUFDest", {{"vBCUFDest", F::Dec2, true}, {"vBCFCPUFDest", F::Dec2, false}, {"pFCPUFDest", F::Dec2to4, false}, {"pICMSUFDest", F::Dec2to4, true}, {"pICMSInter", F::Dec2, true}, {"pICMSInterPart", F::Dec2to4, true}, {"vFCPUFDest", F::Dec2, false}, {"vICMSUFDest", F::Dec2, true}, {"vICMSUFRemet", F::Dec2, true}}},
        {"PIS", "PISAliq", {{"CST", F::Text, true}, {"vBC", F::Dec2, true}, {"pPIS", F::Dec2to4, true}, {"vPIS", F::Dec2, true}}},
        {"PIS", "PISQtde", {{"CST", F::Text, true}, {"qBCProd", F::Dec0to4, true}, {"vAliqProd", F::Dec0to4, true}, {"vPIS", F::Dec2, true}}},
        {"PIS", "PISNT", {{"CST", F::Text, true}}},
        {"PIS", "PISOutr", {{"CST", F::Text, true}, {"vBC", F::Dec2, false}, {"pPIS", F::Dec2to4, false}, {"qBCProd", F::Dec0to4, false}, {"vAliqProd", F::Dec0to4, false}, {"vPIS", F::Dec2, true}}},
        {"COFINS", "COFINSAliq", {{"CST", F::Text, true}, {"vBC", F::Dec2, true}, {"pCOFINS", F::Dec2to4, true}, {"vCOFINS", F::Dec2, true}}},
        {"COFINS", "COFINSQtde", {{"CST", F::Text, true}, {"qBCProd", F::Dec0to4, true}, {"vAliqProd", F::Dec0to4, true}, {"vCOFINS", F::Dec2, true}}},
        {"COFINS", "COFINSNT", {{"CST", F::Text, true}}},
        {"COFINS", "COFINSOutr", {{"CST", F::Text, true}, {"vBC", F::Dec2, false}, {"pCOFINS", F::Dec2to4, false}, {"qBCProd", F::Dec0to4, false}, {"vAliqProd", F::Dec0to4, false}, {"vCOFINS", F::Dec2, true}}},
    };
    // The vector is a function-local static, constant after its first use, so addresses of its
    // elements stay valid for the callers that keep them. Returning it by value would leave those
    // pointers dangling.
    return groups;
}

} // namespace

// Looks a group up by its exact, case-sensitive name and gives null when there is no row.
// "PISAliq" is found; "PIS" is not, being only the enclosing element of its rows; "ICMS41" is not
// either, because CST 41 is written in ICMS40 and NfeTaxGroup::icms already names it so. A
// default-made group has an empty name and also gives null, which is why TaxLayoutHas answers
// false for it and PutTaxField then stores nothing.
const NfeTaxGroupLayout* NfeTaxLayout::find(const QString& group)
{
    // Filled once, on the first call, by the lambda that is run on the spot; C++ makes this
    // initialisation of a local static happen once even when threads arrive together. Later calls
    // only read. The values are pointers into the table of Groups(), which is constant, so the
    // hash neither owns nor frees them, and a row added to the table is found without any change
    // here.
    static const QHash<QString, const NfeTaxGroupLayout*> byName = [] {
        QHash<QString, const NfeTaxGroupLayout*> out;
        // The loop variable has to be a reference: with a copy, &g would be the address of a local
        // that is gone after each turn. Names must be unique among the rows, since a second insert
        // under the same key replaces the first.
        for (const auto& g : Groups())
            out.insert(QString::fromLatin1(g.name), &g);
        return out;
    }();
    // The table does have a row named "IPI", but it lists the fields that come before the choice
    // of IPITrib or IPINT and is no group an item can carry by itself. Without this test a group
    // named "IPI" would pass as a complete one. Those fields are reached through ipiHead instead,
    // so asking IPITrib for cEnq finds nothing.
    if (group == QLatin1String("IPI"))
        return nullptr;
    // For a key that is not in the hash, value gives a default-made pointer, which is null, and
    // adds no entry; operator[] on a hash that is not constant would add one.
    return byName.value(group);
}

// Gives the fields an IPI element has whichever of IPITrib and IPINT follows: three optional ones
// and the required cEnq. NfeTaxGroup::ipi keeps cEnq in the same group object as CST, so whoever
// checks or writes such a group needs this row as well as the one from find.
const NfeTaxGroupLayout& NfeTaxLayout::ipiHead()
{
    // The match is on the group's own name, not on the enclosing element, which is "IPI" for
    // IPITrib and IPINT too. qstrcmp compares whole strings, so those longer names do not match.
    for (const auto& g : Groups())
        if (qstrcmp(g.name, "IPI") == 0)
            return g;
    // Holds only as long as the table keeps its "IPI" row. Q_UNREACHABLE is a promise to the
    // compiler, not a check: if that row were removed or renamed, getting here would be undefined
    // behaviour, not a clean failure.
    Q_UNREACHABLE();
}
