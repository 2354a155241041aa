// Forms registered under their class name are found ignoring case and created with
// their class recorded and their menu name as object name.
#include "platform/ui/FormRegistry.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {
class TFrmSample : public QWidget
{
    Q_OBJECT
};
class TFrmNamed : public QWidget
{
    Q_OBJECT

public:
    TFrmNamed() { setObjectName("Custom"); }
};

// What a forms library's registration function does; a program may call it twice.
void RegisterSampleForms()
{
    FormRegistry::add<TFrmSample>();
    FormRegistry::add<TFrmNamed>();
}
} // namespace

TEST(FormRegistry, FindsAndCreatesClassesIgnoringCase)
{
    RegisterSampleForms();
    RegisterSampleForms();
    EXPECT_EQ(FormRegistry::find("tfrmsample"), "TFrmSample");
    EXPECT_EQ(FormRegistry::find("TFRMSAMPLE"), "TFrmSample");
    EXPECT_TRUE(FormRegistry::find("TFrmMissing").isEmpty());
    EXPECT_EQ(FormRegistry::create("TFrmMissing"), nullptr);

    std::unique_ptr<QWidget> form(FormRegistry::create("tfrmSAMPLE"));
    ASSERT_NE(form, nullptr);
    EXPECT_NE(dynamic_cast<TFrmSample*>(form.get()), nullptr);
    EXPECT_EQ(form->objectName(), "FrmSample");
    EXPECT_EQ(FormRegistry::classOf(form.get()), "TFrmSample");

    std::unique_ptr<QWidget> named(FormRegistry::create("TFrmNamed"));
    EXPECT_EQ(named->objectName(), "Custom") << "a name the form gave itself is kept";
}

TEST(FormRegistry, ASecondClassOfTheSameNameInAnyCaseIsRefused)
{
    RegisterSampleForms();
    EXPECT_FALSE(FormRegistry::add("TFRMSAMPLE", [] { return new QWidget; }));
    std::unique_ptr<QWidget> form(FormRegistry::create("TFrmSample"));
    EXPECT_NE(dynamic_cast<TFrmSample*>(form.get()), nullptr) << "the first registration stays";

    EXPECT_TRUE(FormRegistry::add("TFrmLater", [] { return new QWidget; }));
    EXPECT_TRUE(FormRegistry::classes().contains("TFrmLater"));
    FormRegistry::remove("tfrmlater");
    EXPECT_FALSE(FormRegistry::classes().contains("TFrmLater"));
}

#include "test_form_registry.moc"
