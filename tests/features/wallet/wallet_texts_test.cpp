// The addresses a parent is sent to: the recharge page with the holder's
// roll number, and the messaging service's share address with the message.
#include "features/wallet/models/wallet_texts.h"

#include "support/app_test.h"

#include <QUrlQuery>

namespace tallimor {
namespace {

// SetUp stores both base addresses before each test, so the expected links can be spelled out in
// full.
class WalletLinksTest : public test::AppTest {
 protected:
  void SetUp() override {
    test::AppTest::SetUp();
    // This base ends in a slash and the share base below does not. The expected results have
    // exactly one slash before recharge.php and before send, so both forms must join cleanly.
    prefs().setString(QStringLiteral("recharge_page_base_url"), QStringLiteral("https://pay.example.com/"));
    prefs().setString(QStringLiteral("share_link_base_url"), QStringLiteral("https://share.example.com"));
  }
};

// An empty roll number gives the bare page with no id key at all. Otherwise each reserved
// character is percent-encoded: "7&x=1" becomes 7%26x%3D1, which decodes to one id value, and an
// unencoded # would start the fragment and cut off the "2" of "A/B#2".
TEST_F(WalletLinksTest, TheRollNumberIsOneQueryValueWhateverItHolds) {
  const struct {
    const char* idNo;
    const char* link;
  } cases[] = {
      {"", "https://pay.example.com/recharge.php"},
      {"R 12", "https://pay.example.com/recharge.php?id=R%2012"},
      {"7&x=1", "https://pay.example.com/recharge.php?id=7%26x%3D1"},  // cannot add a second key
      {"A/B#2", "https://pay.example.com/recharge.php?id=A%2FB%232"},
      {"STU-0042", "https://pay.example.com/recharge.php?id=STU-0042"},
  };
  for (const auto& c : cases) EXPECT_EQ(rechargeLink(QString::fromUtf8(c.idNo)), c.link) << c.idNo;
}

TEST_F(WalletLinksTest, TheSharedMessageArrivesWhole) {
  WalletCustomer holder;
  // The & and # would split the query or start a fragment if they reached the share address
  // unencoded.
  holder.customerName = QStringLiteral("Asha & Ravi's #1");
  holder.idNo = QStringLiteral("R 12");
  const QString link = rechargeLink(holder.idNo);
  const QString forHolder = rechargeShareMessage(link, &holder);
  EXPECT_EQ(forHolder, QStringLiteral("Dear Parent, recharge your child's canteen wallet online via UPI / Cards here for "
                                      "Asha & Ravi's #1 (Roll No: R 12):\nhttps://pay.example.com/recharge.php?id=R%2012"
                                      "\n\n- School Canteen Management"));
  const QString general = rechargeShareMessage(rechargeLink(), nullptr);
  EXPECT_FALSE(general.contains(QStringLiteral(" for ")));
  EXPECT_FALSE(general.contains(QStringLiteral("Roll No")));

  for (const QString& message : {forHolder, general}) {
    const QUrl url = rechargeShareUrl(message);
    ASSERT_TRUE(url.isValid()) << url.errorString().toStdString();
    EXPECT_EQ(url.host(), "share.example.com");
    EXPECT_EQ(url.path(), "/send");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1) << "the message's own & and = stay inside it";
    // The holder's message already contains "R%2012" from its link. It only comes back unchanged
    // if that percent sign was itself encoded as %25; otherwise full decoding would turn %20 into
    // a space.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), message);
    EXPECT_FALSE(url.toEncoded().contains(' '));
  }
}

}  // namespace
}  // namespace tallimor
