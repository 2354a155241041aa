#pragma once
// The system parameters a document reads while it is keyed and saved, each company's
// codes read in one question the first time one of them is asked and kept until
// clear() (a new document, a new save). A code without an active row reads as empty
// text, as GetSystemParameter answers; without a company (0) each code is the lowest
// company's row. A failed read is written to the day log and reads as empty. Runs
// its question through the caller's LookupStatements, which must outlive it; UI thread
// only; never throws.

#include <QHash>
#include <QString>

class LookupStatements;

class CompanyParameters final
{
public:
    explicit CompanyParameters(LookupStatements& lookups) : m_lookups(lookups) {}

    QString value(const QString& code, int companyId = 0);
    void clear() { m_values.clear(); }

private:
    LookupStatements& m_lookups;
    QHash<QString, QString> m_values; // "CODE|company" -> value; "|company" marks a company read
};
