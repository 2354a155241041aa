/*
 * Matches a company column's text against fixed names and writes the choice through the reference
 * argument, with the result telling whether a name matched.
 */
#include "core/conexao/FiscalEnums.h"

bool SetEmissionForm(const QString& text, EmissionForm& form)
{
    static const struct {
        const char* text;
        EmissionForm form;
    } names[] = {{"NORMAL", EmissionForm::Normal}, {"CONTINGÊNCIA", EmissionForm::Contingency},
                 {"SVCAN", EmissionForm::SvcAn},   {"DPEC", EmissionForm::Dpec},
                 {"FSDA", EmissionForm::FsDa}};
    for (const auto& n : names) {
        // The table holds UTF-8 bytes and CONTINGÊNCIA has a letter outside ASCII, so a Latin-1
        // comparison would not match it.
        if (text == QString::fromUtf8(n.text)) {
            form = n.form;
            return true;
        }
    }
    return false;
}

bool SetDanfeOrientation(const QString& text, DanfeOrientation& orientation)
{
    if (text == QLatin1String("RETRATO")) {
        orientation = DanfeOrientation::Portrait;
        return true;
    }
    if (text == QLatin1String("PAISAGEM")) {
        orientation = DanfeOrientation::Landscape;
        return true;
    }
    return false;
}
