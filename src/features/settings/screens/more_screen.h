#pragma once

#include "core/widgets/navigator.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QScrollArea;

namespace tallimor {

class PartyHallBookingsNotifier;
class ProviderContainer;

// The screens the More page opens. Each starts as a placeholder; the shell
// puts the real screens in as they exist.
struct MoreLinks {
  ScreenBuilder dailyOrders, onlineMenu, loyalty, expenseBills, attendance, payroll, customers, wallet, lowStock,
      inventory, offers, partyHall, clients;

  static MoreLinks placeholders();
};

// One tile of the More page: a large line, a small line, an optional badge.
class MoreTile : public QFrame {
  Q_OBJECT
 public:
  MoreTile(const QString& title, const QString& subtitle, const QColor& titleColor, bool isNew, QWidget* parent = nullptr);
  QString title() const;
  QString subtitle() const;
  bool isNew() const { return isNew_; }

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QLabel* title_;
  QLabel* subtitle_;
  bool isNew_;
};

// The fifth page of the home screen: a grid of tiles for the shop's
// management screens, several with a live count.
class MoreScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 8;

  MoreScreen(ProviderContainer& ref, Navigator& nav, MoreLinks links = MoreLinks::placeholders(), QWidget* parent = nullptr);
  ~MoreScreen() override;

  QList<MoreTile*> tiles() const { return tiles_; }
  int columns() const { return columns_; }
  // True once the counts of the latest fetch are in.
  bool countsFetched() const { return fetched_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TileEntry {
    QString title, subtitle;
    bool warn = false;
    bool isNew = false;
    QString permission;
    ScreenBuilder open;
    bool refetchAfter = false;
  };

  QList<TileEntry> entries();
  void rebuild();
  void place();
  void tap(const TileEntry& entry);
  void fetchCounts();

  ProviderContainer& ref_;
  Navigator& nav_;
  MoreLinks links_;
  QPointer<PartyHallBookingsNotifier> bookings_;
  QScrollArea* scroll_;
  QWidget* grid_;
  QGridLayout* layout_;
  QList<MoreTile*> tiles_;
  int columns_ = 0;
  // Nothing until counted: a count not known is not a count of none.
  std::optional<int> customerCount_;
  std::optional<int> bookingCount_;
  bool fetched_ = false;
};

}  // namespace tallimor
