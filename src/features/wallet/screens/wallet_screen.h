#pragma once

#include "features/customers/models/customer.h"
#include "features/wallet/models/wallet_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QListView;
class QListWidgetItem;
class QListWidget;
class QStandardItemModel;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace tallimor {

class Navigator;
class ProviderContainer;
class WalletScreen;
class WalletHoldersFilter;
class WalletHoldersModel;

// Opens the customer profile in wallet mode and completes when it closes.
using WalletProfileOpener = std::function<QCoro::Task<void>(Navigator&, Customer)>;

// The prepaid wallets: totals, a search that finds any customer, and the
// holders table whose rows open the refill, recharge QR, freeze and passbook.
class WalletScreen : public QWidget {
  Q_OBJECT
 public:
  WalletScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  // Where a chosen customer is sent to get an ID / roll number: the customer
  // profile in wallet mode unless a test puts its own here.
  static void setProfileOpener(WalletProfileOpener opener);

  QLineEdit* searchField() const { return search_; }
  QToolButton* clearButton() const { return clear_; }
  QListWidget* suggestionList() const { return suggestions_; }
  QTableView* table() const { return table_; }
  QWidget* statsArea() const { return stats_; }
  // "title|value" of each totals card.
  QStringList statTexts() const;
  // The text the holders area shows when it has no table (empty, error).
  QString bodyMessage() const;
  QWidget* retryButton() const { return retry_; }
  // The wallet holders now in the table, in its order.
  QList<WalletCustomer> shownHolders() const;
  // The cell of a holder's action button, "qr", "freeze", "history" or
  // "refill", in the table's own (filtered) rows.
  QModelIndex actionIndex(int row, const QString& action) const;
  bool isSearching() const { return searching_; }
  // Moves waiting on a person: refills without a clear answer, refunds owed
  // for bills given back, and moves the back end refused after the bill went
  // out. A row is picked, then a button.
  QListView* movesView() const { return movesView_; }
  QWidget* movesBanner() const { return movesBanner_; }
  QLabel* journalProblemLabel() const { return journalProblem_; }
  // "passbook", "applied", "sendAgain", "chargeAgain", "moveToCredit", "payRefund".
  QPushButton* moveButton(const QString& action) const;
  const QList<QJsonObject>& suggestions() const { return hits_; }
  // The last line under the suggestions when more matched than are listed.
  QString moreHitsText() const;

  void onSearchChanged(const QString& text);
  QCoro::Task<void> handleCustomerSelection(QJsonObject hit);
  QCoro::Task<void> showRefillDialog(WalletCustomer holder);
  void showRechargePortalDialog(std::optional<WalletCustomer> holder);
  QCoro::Task<void> toggleFreeze(WalletCustomer holder);
  void showTransactionHistory(const WalletCustomer& holder);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> search(QString text, quint64 ticket);
  void rebuild();
  void fillMoves();
  void updateMoveButtons();
  QCoro::Task<void> actOnMove(QString action);
  QCoro::Task<void> payRefund(QString ref, QJsonObject owed);
  // A refused refill, on the password asked again in the refill's own dialog.
  QCoro::Task<void> sendRefillAgain(QString key, QJsonObject refill);
  void showMoveResult(const QVariantMap& result, const QString& done);
  QString holderName(const QJsonObject& move) const;
  // Whose passbook "Open passbook" opens for a move; none when nothing names one.
  std::optional<WalletCustomer> passbookHolder(const QJsonObject& move) const;
  void showSuggestions();
  void fillTable(const QList<WalletCustomer>& all);
  void showFiltered();
  void fillStats(const QList<WalletCustomer>& all);
  QWidget* buildStatCard(const QString& title, const QString& value, const QString& icon, const QString& colour,
                         const QString& background);

  ProviderContainer& ref_;
  Navigator& nav_;
  QLineEdit* search_;
  QToolButton* clear_;
  QLabel* spinner_;
  QListWidget* suggestions_;
  QWidget* stats_;
  QBoxLayout* statsLayout_;
  QStackedWidget* body_;
  QLabel* bodyIcon_;
  QLabel* bodyTitle_;
  QLabel* bodyText_;
  QWidget* retry_;
  QWidget* messagePage_;
  QWidget* loadingPage_;
  QTableView* table_;
  WalletHoldersModel* holdersModel_;
  WalletHoldersFilter* holdersFilter_;
  QWidget* movesBanner_;
  QLabel* journalProblem_;
  QListView* movesView_;
  QStandardItemModel* movesModel_;
  QList<QPushButton*> moveButtons_;
  bool moveBusy_ = false;
  QList<QJsonObject> hits_;
  qsizetype moreHits_ = 0;
  QString filter_;
  bool searching_ = false;
  quint64 searchTicket_ = 0;
};

}  // namespace tallimor
