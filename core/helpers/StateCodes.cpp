/*
 * Answers from two fixed tables, a list of state abbreviations in display order and a hash from
 * abbreviation to IBGE code. Both are built on the first call and reused afterwards.
 */
#include "core/helpers/StateCodes.h"

#include <QHash>

const QStringList& StateAbbreviations()
{
    // A function-local static is initialised once, even with several threads, so the returned
    // reference stays good until the program ends.
    static const QStringList states{
        QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM"), QStringLiteral("BA"),
        QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"), QStringLiteral("GO"), QStringLiteral("MA"),
        QStringLiteral("MT"), QStringLiteral("MS"), QStringLiteral("MG"), QStringLiteral("PA"), QStringLiteral("PB"),
        QStringLiteral("PR"), QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("RJ"), QStringLiteral("RN"),
        QStringLiteral("RS"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("SC"), QStringLiteral("SP"),
        QStringLiteral("SE"), QStringLiteral("TO"),
    };
    return states;
}

int IbgeStateCode(const QString& state)
{
    static const QHash<QString, int> codes{
        {"RO", 11}, {"AC", 12}, {"AM", 13}, {"RR", 14}, {"PA", 15}, {"AP", 16}, {"TO", 17},
        {"MA", 21}, {"PI", 22}, {"CE", 23}, {"RN", 24}, {"PB", 25}, {"PE", 26}, {"AL", 27},
        {"SE", 28}, {"BA", 29}, {"MG", 31}, {"ES", 32}, {"RJ", 33}, {"SP", 35}, {"PR", 41},
        {"SC", 42}, {"RS", 43}, {"MS", 50}, {"MT", 51}, {"GO", 52}, {"DF", 53},
    };
    // The keys are upper case, so the input is brought to that form first: " rj " finds 33. The 0
    // for a miss is no code in the table.
    return codes.value(state.trimmed().toUpper(), 0);
}
