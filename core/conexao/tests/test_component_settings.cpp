// The fiscal components' choices set by name: exact names apply, anything else
// (another letter case included) keeps the previous value.
#include "core/conexao/FiscalEnums.h"
#include "core/conexao/NfeSettings.h"
#include "core/conexao/SecurityLibraries.h"

#include <gtest/gtest.h>

// Checks that setting texts become library, emission form, orientation and layout choices by exact
// match. An unmatched text is tried against a value set beforehand, so a kept choice can be told
// from a fresh default. Setters that answer a bool must also report whether the text applied.
TEST(SecurityLibraries, ExactNamesApplyAndOthersKeepThePreviousChoice)
{
    SecurityLibraries libs;
    libs.setAll("libOpenSSL", "cryWinCrypt", "httpIndy", "xsLibXml2", "LT_TLSv1_2");
    EXPECT_EQ(libs.sslLib, SecurityLibraries::libOpenSSL);
    EXPECT_EQ(libs.cryptLib, SecurityLibraries::cryWinCrypt);
    EXPECT_EQ(libs.httpLib, SecurityLibraries::httpIndy);
    EXPECT_EQ(libs.xmlSign, SecurityLibraries::xsLibXml2);
    EXPECT_EQ(libs.sslType, SecurityLibraries::LT_TLSv1_2);

    // Same object as above, so the values expected below are those left by the first call.
    libs.setAll("libopenssl", "", "HTTPINDY", "xsMsXml ", "TLSv1");
    EXPECT_EQ(libs.sslLib, SecurityLibraries::libOpenSSL) << "wrong case";
    EXPECT_EQ(libs.cryptLib, SecurityLibraries::cryWinCrypt) << "empty";
    EXPECT_EQ(libs.httpLib, SecurityLibraries::httpIndy);
    EXPECT_EQ(libs.xmlSign, SecurityLibraries::xsLibXml2) << "trailing blank";
    EXPECT_EQ(libs.sslType, SecurityLibraries::LT_TLSv1_2);

    // sslLibName and setSslLib must be inverses over this range; a name changed in one of them and
    // not in the other fails here.
    for (int v = SecurityLibraries::libNone; v <= SecurityLibraries::libCustom; ++v) {
        SecurityLibraries other;
        EXPECT_TRUE(other.setSslLib(SecurityLibraries::sslLibName(SecurityLibraries::SslLib(v))));
        EXPECT_EQ(other.sslLib, v);
    }
}

TEST(FiscalChoices, EmissionFormOrientationAndVersionByText)
{
    const struct {
        const char* text;
        bool applies;
        EmissionForm expected;
    } forms[] = {
        {"NORMAL", true, EmissionForm::Normal},    {"CONTINGÊNCIA", true, EmissionForm::Contingency},
        {"SVCAN", true, EmissionForm::SvcAn},      {"DPEC", true, EmissionForm::Dpec},
        {"FSDA", true, EmissionForm::FsDa},        {"CONTINGENCIA", false, EmissionForm::Dpec},
        {"normal", false, EmissionForm::Dpec},
    };
    // Starting from Dpec makes a rejected text visible: "CONTINGENCIA" without its accent must
    // answer false and leave Dpec.
    for (const auto& c : forms) {
        EmissionForm f = EmissionForm::Dpec;
        EXPECT_EQ(SetEmissionForm(QString::fromUtf8(c.text), f), c.applies) << c.text;
        EXPECT_EQ(f, c.expected) << c.text;
    }

    DanfeOrientation o = DanfeOrientation::Portrait;
    EXPECT_TRUE(SetDanfeOrientation("PAISAGEM", o));
    EXPECT_EQ(o, DanfeOrientation::Landscape);
    EXPECT_FALSE(SetDanfeOrientation("Retrato", o));
    EXPECT_EQ(o, DanfeOrientation::Landscape);

    NfeSettings nfe;
    EXPECT_TRUE(nfe.setVersion("ve310"));
    EXPECT_EQ(nfe.version, NfeSettings::LayoutVersion::ve310);
    // The names are those of the enumerators, so the dotted "4.00" is refused and ve310 stays.
    EXPECT_FALSE(nfe.setVersion("4.00"));
    EXPECT_EQ(nfe.version, NfeSettings::LayoutVersion::ve310);
}
