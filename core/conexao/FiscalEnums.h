#pragma once
// Choices shared by the NF-e and MF-e component settings, each set from a company
// column by its exact text; a text that names none leaves the choice as it was.

#include <QString>

enum class EmissionForm { Normal, Contingency, SvcAn, Dpec, FsDa };
enum class DanfeOrientation { Portrait, Landscape };
enum class WebEnvironment { Production, Homologation };

// "NORMAL", "CONTINGÊNCIA", "SVCAN", "DPEC", "FSDA".
bool SetEmissionForm(const QString& text, EmissionForm& form);
// "RETRATO", "PAISAGEM".
bool SetDanfeOrientation(const QString& text, DanfeOrientation& orientation);
