#pragma once
// The life of one registration window through the form driver, as a clerk goes
// through it: a new record typed in and saved, loaded again by its code, found with
// F9, edited and saved, and deleted after the question (or, for a window that deletes
// nothing, no delete at all). Test programs list their windows as cases and run them
// on a fixture of their own.

#include "registrations/forms/tests/FormSteps.h"

#include "registrations/RegistrationModule.h"
#include "registrations/forms/TFrmRegistration.h"

#include <gtest/gtest.h>

#include <vector>

struct LifecycleCase {
    const char* name;
    const char* formClass;
    const char* table;
    const char* key;
    std::vector<FormStep> fill; // a valid new record
    FormStep change;            // an edit of a saved one
    const char* column;         // where the edit lands
    const char* changed;        // as stored
    const char* inactiveColumn = nullptr; // deleted logically: the row stays with 'I'
    const char* deleteQuestion = "Deseja excluir este Registro? ";
    bool deletes = true;        // false: the window offers no delete
};

template <class Fixture>
class FormLifecycleTest : public Fixture, public ::testing::WithParamInterface<LifecycleCase>
{
protected:
    void runLifecycle()
    {
        const LifecycleCase& c = this->GetParam();
        const QString table = QString::fromLatin1(c.table);
        const QString key = QString::fromLatin1(c.key);
        const int before = this->count(table);
        FormDriver f(QString::fromLatin1(c.formClass));
        auto* form = f.as<TFrmRegistration>();
        ASSERT_NE(form, nullptr);

        // New.
        ASSERT_TRUE(f.press("btnInsert"));
        EXPECT_FALSE(f.isEnabled("btnInsert"));
        EXPECT_TRUE(f.isEnabled("btnPost"));
        for (const FormStep& step : c.fill)
            Apply(f, step);
        ASSERT_TRUE(f.press("btnPost"));
        ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
        EXPECT_TRUE(f.isEnabled("btnInsert")) << "back to browsing";
        ASSERT_EQ(this->count(table), before + 1);
        const int id = this->value(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
        EXPECT_EQ(f.text("edtCodigo"), QString::number(id)) << "the code box shows the code saved";
        EXPECT_EQ(f.focused(), "edtCodigo") << "the focus stays in the form";

        // Load by code, then through the search.
        f.press("btnCancel");
        f.type("edtCodigo", QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
        ASSERT_TRUE(form->module()->HasRecord());
        EXPECT_EQ(form->module()->Field(key)->asInteger(), id);
        f.answerSearch(id);
        f.type("edtCodigo", QString());
        f.key("edtCodigo", Qt::Key_F9);
        EXPECT_EQ(f.dialogs().size(), 1);
        EXPECT_EQ(f.text("edtCodigo"), QString::number(id));
        f.key("edtCodigo", Qt::Key_Return);
        EXPECT_EQ(form->module()->Field(key)->asInteger(), id);

        // Edit.
        ASSERT_TRUE(f.press("btnEdit"));
        Apply(f, c.change);
        ASSERT_TRUE(f.press("btnPost"));
        ASSERT_TRUE(f.boxes().isEmpty()) << f.boxes().texts().join(" | ").toStdString();
        EXPECT_EQ(this->value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(QString::fromLatin1(c.column), table, key).arg(id))
                      .toString(),
                  QString::fromUtf8(c.changed));

        if (!c.deletes) {
            EXPECT_FALSE(f.press("btnDelete"));
            EXPECT_EQ(this->count(table), before + 1);
            return;
        }
        // Delete: No keeps the row, Yes removes it (or retires it).
        f.boxes().answer(mrNo);
        ASSERT_TRUE(f.press("btnDelete"));
        EXPECT_EQ(this->count(table), before + 1);
        ASSERT_TRUE(f.press("btnDelete"));
        const QString question = QString::fromUtf8(c.deleteQuestion);
        EXPECT_EQ(f.boxes().texts(), (QStringList{question, question}));
        if (c.inactiveColumn) {
            EXPECT_EQ(this->value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                      .arg(QString::fromLatin1(c.inactiveColumn), table, key)
                                      .arg(id))
                          .toString(),
                      "I");
        } else {
            EXPECT_EQ(this->count(table), before);
        }
        EXPECT_FALSE(form->module()->HasRecord());
        EXPECT_TRUE(f.isEnabled("btnInsert"));
        EXPECT_FALSE(f.isEnabled("btnPost"));
    }
};
