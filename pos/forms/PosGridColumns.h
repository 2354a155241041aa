#pragma once
// A grid column of the counter's lists by field, title and display format.

#include "platform/ui/DBGrid.h"

inline DBGridColumn PosGridColumn(const char* field, const char* title, const char* format = "")
{
    DBGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = QString::fromUtf8(title);
    c.displayFormat = QString::fromLatin1(format);
    return c;
}
