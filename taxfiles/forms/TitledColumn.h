#pragma once
// A grid column of a field under its own title, the rest as the grid chooses.

#include "platform/ui/DBGrid.h"

inline DBGridColumn TitledColumn(const char* field, const char* title)
{
    DBGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    return c;
}
