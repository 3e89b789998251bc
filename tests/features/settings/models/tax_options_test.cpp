#include "features/settings/models/tax_options.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

const TaxOption& named(const QList<TaxOption>& options, const QString& name) {
  for (const TaxOption& o : options)
    if (o.name == name) return o;
  throw std::runtime_error("no such tax");
}

// Which option reads "Activated" for a stored text ("" for none, "-" for the
// disable row).
QString activeFor(const QString& stored) {
  if (isNoTaxActive(stored)) return QStringLiteral("-");
  for (const TaxOption& o : taxOptionsFor(stored))
    if (isTaxOptionActive(o, stored)) return o.name;
  return {};
}

TEST(TaxOptions, PrefillAndActivationFromTheStoredText) {
  const struct {
    QString stored;
    QString active;    // the block or row reading "Activated"
    QString changed;   // the option that leaves its starting values, if any
    TaxMode mode;
    QString rate;
  } cases[] = {
      {"-", "-", "", TaxMode::Enter, ""},
      {" - ", "-", "", TaxMode::Enter, ""},
      {"", "", "", TaxMode::Enter, ""},
      {"VAT (12.5%)", "VAT", "VAT", TaxMode::Enter, "12.5"},
      {"GST (18%)", "GST", "GST", TaxMode::Enter, "18"},  // leaves its starting "custom" mode
      {"CGST & SGST (Customized)", "CGST & SGST", "CGST & SGST", TaxMode::Custom, "18"},
      {"GST (customized)", "", "GST", TaxMode::Custom, "18"},  // the case differs from the stored form
      {"Service Tax  (7%%)", "", "Service Tax", TaxMode::Enter, "7"},
      {"Sales Tax (8%)", "", "", TaxMode::Enter, ""},  // a country preset's name is not among the six
      {"GST(18%)", "", "", TaxMode::Enter, ""},        // no blank before the parenthesis
      {"gst (18%)", "", "", TaxMode::Enter, ""},
      {"(", "", "", TaxMode::Enter, ""},
      {"GST ()", "", "", TaxMode::Enter, ""},
      {"VAT (5%) extra", "", "", TaxMode::Enter, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    const QList<TaxOption> options = taxOptionsFor(c.stored);
    EXPECT_EQ(activeFor(c.stored), c.active);
    for (const TaxOption& start : initialTaxOptions()) {
      const TaxOption& now = named(options, start.name);
      if (start.name != c.changed) {
        EXPECT_EQ(now, start) << start.name.toStdString();
        continue;
      }
      EXPECT_EQ(now.mode, c.mode);
      EXPECT_EQ(now.rate, c.rate);
    }
  }
}

TEST(TaxOptions, ChoiceTextsAreTheThreeStoredForms) {
  EXPECT_EQ(taxOptionText({"GST", TaxMode::Custom, "18"}), QStringLiteral("GST (Customized)"));
  EXPECT_EQ(taxOptionText({"VAT", TaxMode::Enter, " 12.5 "}), QStringLiteral("VAT (12.5%)"));
  EXPECT_EQ(taxOptionText({"VAT", TaxMode::Enter, ""}), QStringLiteral("VAT (%)"));
  // A typed rate flips the block: its text then matches the stored one.
  EXPECT_FALSE(isTaxOptionActive({"VAT", TaxMode::Enter, "1"}, "VAT (12%)"));
  EXPECT_TRUE(isTaxOptionActive({"VAT", TaxMode::Enter, "12"}, " VAT (12%) "));
}

TEST(TaxOptions, TextsOfAnySizeKeepOrFillTheOptions) {
  const QString texts[] = {QString(200000, QLatin1Char(' ')) + QStringLiteral("x"),
                           QStringLiteral("GST ") + QString(200000, QLatin1Char('(')),
                           QStringLiteral("VAT (") + QString(200000, QLatin1Char('9')) + QStringLiteral("%)"),
                           QString(100000, QLatin1Char('a')) + QString(100000, QLatin1Char(' ')) + QStringLiteral("(")};
  for (const QString& t : texts) {
    EXPECT_EQ(taxOptionsFor(t).size(), 6);
  }
  EXPECT_EQ(named(taxOptionsFor(texts[2]), "VAT").rate.size(), 200000);
}

}  // namespace
}  // namespace tallimor
