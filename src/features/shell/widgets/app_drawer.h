#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tallimor {

class DrawerHost;
class Navigator;
class ProviderContainer;

// The home screen's side drawer: the shop's header, the account actions,
// the management and settings destinations, support, the item grid choice,
// the update check and the troubleshooting restart. Entries of optional
// areas follow the module switches; restricted ones ask the permission gate
// first and, on refusal, the drawer stays open.
class AppDrawer : public QWidget {
  Q_OBJECT
 public:
  AppDrawer(ProviderContainer& ref, Navigator& nav, DrawerHost& host, QWidget* parent = nullptr);

  // The row of `entry` (its English label), or nullptr when not shown.
  QWidget* row(const QString& entry) const;
  QStringList shownEntries() const;
  QComboBox* gridChoice() const { return grid_; }
  // The support row's chip: "ONLINE" or "OFFLINE", as the back end is reached.
  QLabel* connectionChip() const { return reach_; }

  // The logout of the "Logout" row: warns about undelivered data first.
  QCoro::Task<void> logout();
  // Sends a web back-office session token for approval.
  QCoro::Task<void> approveWebSession(QString token);

 private:
  void rebuild();
  void buildHeader(QVBoxLayout* col);
  QWidget* addRow(QVBoxLayout* col, const QString& entry, const QString& key, std::function<void()> action,
                  const QString& subtitle = {}, QWidget* trailing = nullptr, bool danger = false);
  void addSection(QVBoxLayout* col, const QString& title);
  void addDivider(QVBoxLayout* col);
  void showReach();
  // The opening rule: the gate first (drawer open), then close and push.
  void open(const QString& key, std::function<QWidget*(Navigator&)> screen);
  void selectRestaurant();
  void loginRow();
  void webBackOffice();
  void feedback();
  QString t(const QString& label) const;

  ProviderContainer& ref_;
  Navigator& nav_;
  DrawerHost& host_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QComboBox* grid_ = nullptr;
  QLabel* reach_ = nullptr;
  bool accountOpen_ = false;
  bool loggingOut_ = false;
};

}  // namespace tallimor
