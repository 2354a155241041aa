#pragma once
// Reads a whole sheet for a test's assertions.

#include "platform/spreadsheet/SheetReader.h"

#include <vector>

inline std::vector<SheetRow> ReadAllRows(const QString& path, const SheetLimits& limits = {})
{
    SheetReader reader(path, limits);
    std::vector<SheetRow> rows;
    SheetRow row;
    while (reader.next(row))
        rows.push_back(row);
    return rows;
}
