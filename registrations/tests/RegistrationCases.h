#pragma once
// Tables of cases for the registrations' module tests: a registration (its table, how
// its module is made, a valid new record), a case of its checks (one change to that
// record, then the warning expected with the field it focuses, or a save), and the
// test that walks such a table on any fixture with `newRecord(registration, values)`
// and `fill(module, values)`.

#include "registrations/RegistrationModule.h"

#include <QList>
#include <QPair>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

class TDmBasic;

using RegistrationValues = QList<QPair<const char*, QVariant>>;
using RegistrationFactory = std::unique_ptr<RegistrationModule> (*)(TDmBasic&);

// The module of a registration declared on DmBasic (a factory for the tables).
template <RegistrationDeclaration (*Declare)(TDmBasic&)>
std::unique_ptr<RegistrationModule> make(TDmBasic& basic)
{
    return std::make_unique<RegistrationModule>(Declare(basic));
}

struct Registration {
    const char* table;
    RegistrationFactory factory;
    RegistrationValues valid;
};

struct CheckCase {
    const char* name;
    const Registration* registration;
    RegistrationValues change;
    const char* message; // empty: the record is saved
    const char* field;
};

template <class Fixture>
class RegistrationChecksTest : public Fixture, public ::testing::WithParamInterface<CheckCase>
{
protected:
    void runChecks()
    {
        const CheckCase& c = this->GetParam();
        const QString table = QString::fromLatin1(c.registration->table);
        const int before = this->count(table);
        std::unique_ptr<RegistrationModule> m = this->newRecord(*c.registration, c.registration->valid);
        this->fill(*m, c.change);
        const RegistrationResult r = m->Save();
        if (*c.message == 0) {
            ASSERT_EQ(r.kind, RegistrationResult::Done) << r.text().toStdString();
            EXPECT_EQ(this->count(table), before + 1);
            return;
        }
        EXPECT_EQ(r.kind, RegistrationResult::Refused);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, QString::fromLatin1(c.field));
        EXPECT_TRUE(m->IsEditing()) << "what was typed stays for another try";
        EXPECT_EQ(this->count(table), before);
    }
};
