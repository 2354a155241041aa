/*
 * Checks the form search against small widget classes: a base form, one derived from it and an
 * unrelated one. The single test moves through its states in order, and each block destroys its
 * widgets at the end, so the next check starts with none open.
 */
#include "core/system/gui/FormHelpers.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

// Q_OBJECT gives the class a meta-object of its own; without it the search would use QWidget's,
// and any visible widget would match.
class TFrmTestProduct : public QWidget
{
    Q_OBJECT
};

class TFrmTestProductChild final : public TFrmTestProduct
{
    Q_OBJECT
};

class TFrmTestOther final : public QWidget
{
    Q_OBJECT
};

namespace {

TEST(IsFormOpen, VisibleFormOfTheClassOrADerivedOne)
{
    EXPECT_FALSE(IsFormOpen<TFrmTestProduct>());
    {
        TFrmTestOther other;
        other.show();
        EXPECT_FALSE(IsFormOpen<TFrmTestProduct>());
        TFrmTestProduct hidden;
        EXPECT_FALSE(IsFormOpen<TFrmTestProduct>()) << "created but never shown";
        TFrmTestProductChild child;
        child.show();
        EXPECT_TRUE(IsFormOpen<TFrmTestProduct>());
        EXPECT_TRUE(IsFormOpen<TFrmTestProductChild>());
        // Closing hides the widget without destroying it, so this shows that existence alone does
        // not count.
        child.close();
        EXPECT_FALSE(IsFormOpen<TFrmTestProduct>());
    }
    {
        // A form inside another window (an MDI child) counts as well.
        QWidget window;
        auto* inner = new TFrmTestProduct;
        // The window now owns the form and deletes it. Showing the window also shows the form,
        // which was never hidden explicitly.
        inner->setParent(&window);
        window.show();
        EXPECT_TRUE(IsFormOpen<TFrmTestProduct>());
    }
    EXPECT_FALSE(IsFormOpen<TFrmTestProduct>());
}

} // namespace

#include "test_forms.moc"
