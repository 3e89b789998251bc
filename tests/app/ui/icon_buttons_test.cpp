// Buttons that show only a glyph, on the screens a newcomer meets first.
#include "features/bills/screens/bills_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "features/party_hall/screens/party_hall_booking_details_screen.h"
#include "features/settings/screens/online_menu_settings_screen.h"
#include "features/settings/screens/printer_settings_screen.h"
#include "support/till_app_test.h"

#include <QRegularExpression>
#include <QToolButton>
#include <functional>

namespace tallimor {
namespace {
namespace icon_buttons {

class IconButtonsTest : public test::TillAppTest {};

// A button showing only a glyph is told by its tip under the pointer and by
// its name to a screen reader.
TEST_F(IconButtonsTest, EveryGlyphButtonSaysWhatItDoes) {
  startSignedIn(1366, 800);
  using Open = std::function<QWidget*(Navigator&)>;
  const std::pair<const char*, Open> screens[] = {
      {"till", nullptr},
      {"Show Bills", [this](Navigator& n) -> QWidget* { return new BillsScreen(c(), n); }},
      {"Expense Bills", [this](Navigator& n) -> QWidget* { return new ExpenseBillsScreen(c(), n); }},
      {"Credit Settlement", [this](Navigator& n) -> QWidget* { return new CashFlowScreen(c(), n); }},
      {"Booking Details", [this](Navigator& n) -> QWidget* { return new PartyHallBookingDetailsScreen(c(), n); }},
      {"Printer Settings", [this](Navigator& n) -> QWidget* { return new PrinterSettingsScreen(c(), n); }},
      {"Online Menu", [this](Navigator& n) -> QWidget* { return new OnlineMenuSettingsScreen(c(), n); }},
      {"Loyalty", [this](Navigator& n) -> QWidget* { return new LoyaltyScreen(c(), n); }},
  };
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2}"));
  for (const auto& [name, open] : screens) {
    SCOPED_TRACE(name);
    if (open) nav().push(open);
    test::waitUntil([] { return false; }, 600);  // loaded and drawn
    int glyphs = 0;
    for (QToolButton* b : nav().top()->findChildren<QToolButton*>()) {
      // A field's leading glyph is a decoration, not a button.
      if (!b->isVisible() || b->text().contains(word) || b->inherits("QLineEditIconButton")) continue;
      ++glyphs;
      EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString() << " " << b->text().toStdString();
      EXPECT_FALSE(b->accessibleName().isEmpty()) << b->objectName().toStdString() << " " << b->text().toStdString();
    }
    EXPECT_GT(glyphs, 0);
    if (open) nav().pop();
  }
}

}  // namespace icon_buttons
}  // namespace
}  // namespace tallimor
