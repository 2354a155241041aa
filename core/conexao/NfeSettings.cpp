/*
 * Turns the stored layout name into the version enum by an exact, case-sensitive match, so "VE400"
 * returns false and the version stays.
 */
#include "core/conexao/NfeSettings.h"

bool NfeSettings::setVersion(const QString& text)
{
    static const struct {
        const char* text;
        LayoutVersion v;
    } names[] = {{"ve200", LayoutVersion::ve200}, {"ve300", LayoutVersion::ve300},
                 {"ve310", LayoutVersion::ve310}, {"ve400", LayoutVersion::ve400}};
    for (const auto& n : names) {
        if (text == QLatin1String(n.text)) {
            version = n.v;
            return true;
        }
    }
    return false;
}
