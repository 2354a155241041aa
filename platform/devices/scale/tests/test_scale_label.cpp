#include "platform/devices/scale/ScaleLabel.h"

#include "platform/testsupport/QtTestPrinters.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// value x 10^-decimals, exactly.
std::optional<Money> exact(qint64 value, int decimals)
{
    return Money::fromScaled(value, decimals);
}

TEST(ScaleLabel, ReadsTheFieldsTheLayoutMarks)
{
    const std::optional<Money> none;
    const struct {
        const char* name;
        const char* layout;
        const char* code;
        const char* product;
        std::optional<Money> weight;
        std::optional<Money> total;
    } cases[] = {
        {"total_price_label", "2CCCC0TTTTTTX", "2012300015002", "123", none, exact(1500, 2)},
        {"weight_label_in_grams", "2CCCCCPPPPPPX", "2000120012509", "12", exact(1250, 3), none},
        {"six_digit_code_leading_zeros_dropped", "2CCCCCCTTTTTX", "2000045019997", "45", none, exact(1999, 2)},
        {"weight_and_total_on_one_label", "2CCCCPPPTTTTX", "2123400101509", "1234", exact(1, 3), exact(150, 2)},
        {"all_zero_code_is_zero", "2CCCC0TTTTTTX", "2000000000008", "0", none, exact(0, 2)},
        {"long_code_keeps_every_digit", "CCCCCCCCCCCCCCCCCCCX", "01234567890123456789", "123456789012345678", none, none},
        {"layout_letters_in_lower_case", "2cccc0ttttttx", "2012300015002", "123", none, exact(1500, 2)},
        {"blanks_around_layout_and_code", " 2CCCC0TTTTTTX  ", " 2012300015002 ", "123", none, exact(1500, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const std::optional<ScaleLabel> label = DecodeScaleLabel(QString::fromUtf8(c.layout), QString::fromUtf8(c.code), &error);
        ASSERT_TRUE(label.has_value()) << error.toStdString();
        EXPECT_EQ(label->productCode, QString::fromUtf8(c.product));
        EXPECT_EQ(label->weight, c.weight);
        EXPECT_EQ(label->total, c.total);
    }
}

// The callers compute the quantity from the total only when it is above zero.
TEST(ScaleLabel, ZeroTotalIsNoTotal)
{
    const auto priced = DecodeScaleLabel(QStringLiteral("2CCCC0TTTTTTX"), QStringLiteral("2012300015002"));
    const auto zero = DecodeScaleLabel(QStringLiteral("2CCCC0TTTTTTX"), QStringLiteral("2000000000008"));
    const auto weighed = DecodeScaleLabel(QStringLiteral("2CCCCCPPPPPPX"), QStringLiteral("2000120012509"));
    ASSERT_TRUE(priced && zero && weighed);
    EXPECT_TRUE(priced->hasTotal());
    EXPECT_FALSE(zero->hasTotal());
    EXPECT_FALSE(weighed->hasTotal());
}

TEST(ScaleLabel, RefusesWhatItCannotRead)
{
    const struct {
        const char* name;
        const char* layout;
        const char* code;
        const char* reason;
    } cases[] = {
        {"no_layout", "", "2012300015002", "Codificação da etiqueta de balança inválida"},
        {"layout_of_twelve", "2CCCC0TTTTTT", "2012300015002", "ao menos 13 posições"},
        {"layout_without_product_code", "20000TTTTTTTX", "2012300015002", "sem as posições do código do produto"},
        {"code_of_twelve", "2CCCC0TTTTTTX", "201230001500", "Código de barras com menos de 13 dígitos"},
        {"empty_code", "2CCCC0TTTTTTX", "", "Código de barras com menos de 13 dígitos"},
        {"code_with_a_letter", "2CCCC0TTTTTTX", "20123000150A2", "Código de barras inválido"},
        {"wrong_check_digit", "2CCCC0TTTTTTX", "2012300015003", "Dígito verificador do código de barras inválido"},
        {"code_shorter_than_layout", "2CCCC0TTTTTTXX", "2012300015002", "menor que a codificação"},
        {"total_too_long_for_an_amount", "CTTTTTTTTTTTTTTTTX", "000000000000000000", "mais de 15 posições"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(DecodeScaleLabel(QString::fromUtf8(c.layout), QString::fromUtf8(c.code), &error).has_value());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
    }
}

} // namespace
