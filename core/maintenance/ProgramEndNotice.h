#pragma once
// Added to the box that comes right before the program ends on its own (after a
// backup, after the stored procedures were recreated), so that the user does not take
// the closing window for a crash.

#include <QString>

inline const QString kProgramEndsNotice =
    QStringLiteral("\n\nO programa será fechado agora. Abra-o novamente para continuar.");
