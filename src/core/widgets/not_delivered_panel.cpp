/*
 * Lists the refused entries of the given queues and lets a person resolve the selected one. Both
 * buttons go through `resolveSelected`, which calls the matching callback with the entry's queue
 * and key, reports a failure in a snack bar, and otherwise reads the list again. The stored list
 * is the source of truth: the model is only a copy, rebuilt by `refresh` after each resolution and
 * whenever the preferences key of the list changes.
 */
#include "core/widgets/not_delivered_panel.h"

#include "core/network/not_delivered.h"
#include "core/platform/preferences_store.h"
#include "core/widgets/plain_label.h"
#include "core/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Each row carries its entry's queue and key under these roles, since the text shown cannot
// identify the entry.
constexpr int kQueueRole = Qt::UserRole + 1;
constexpr int kKeyRole = Qt::UserRole + 2;

// The amount is split into whole units and two padded digits: 1205 gives 12.05, and 5 gives 0.05.
// An amount of zero or less is left out.
QString entryText(const NotDelivered& e) {
  QString text = e.what;
  if (e.amountCents > 0)
    text += QStringLiteral(" \u00B7 %1.%2").arg(e.amountCents / 100).arg(e.amountCents % 100, 2, 10, QLatin1Char('0'));
  return text + QStringLiteral(" \u2014 ") + e.reason;
}

}  // namespace

NotDeliveredPanel::NotDeliveredPanel(QStringList queues, SendAgain sendAgain, QWidget* parent)
    : QWidget(parent), queues_(std::move(queues)), sendAgain_(std::move(sendAgain)) {
  setObjectName(QStringLiteral("NotDeliveredPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 4, 12, 4);
  column->addWidget(plainLabel(QStringLiteral("Not delivered"), QStringLiteral("font-weight:600;color:#C62828")));
  model_ = new QStandardItemModel(this);
  list_ = new QListView(this);
  list_->setModel(model_);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMaximumHeight(fontMetrics().height() * 6);
  column->addWidget(list_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  sendAgainButton_ = new QPushButton(QStringLiteral("Send again"), this);
  letGoButton_ = new QPushButton(QStringLiteral("Let go"), this);
  row->addWidget(sendAgainButton_);
  row->addWidget(letGoButton_);
  column->addLayout(row);
  connect(sendAgainButton_, &QPushButton::clicked, this, [this] { resolveSelected(true); });
  connect(letGoButton_, &QPushButton::clicked, this, [this] { resolveSelected(false); });
  // A refusal met while the screen is open shows at once: the person may be
  // editing what was refused.
  connect(PreferencesStore::instance().get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key == not_delivered::kKey) refresh();
  });
  refresh();
}

// Wraps the two callbacks in ones that drop the queue and key, so the panel's usual path serves a
// store that resolves its entry whole.
NotDeliveredPanel* NotDeliveredPanel::ofOne(QString queue, std::function<bool()> sendAgain, std::function<bool()> letGo,
                                            QWidget* parent) {
  auto* panel = new NotDeliveredPanel({std::move(queue)},
                                      [sendAgain = std::move(sendAgain)](const QString&, const QString&) { return sendAgain(); },
                                      parent);
  panel->setLetGo([letGo = std::move(letGo)](const QString&, const QString&) { return letGo(); });
  return panel;
}

// Looks the entry up when the button is pressed, not when the panel is built, so the body sent is
// the one stored now. An entry that is gone counts as success, and the refresh that follows drops
// its row.
NotDeliveredPanel::SendAgain NotDeliveredPanel::intoQueue(QString queueKey) {
  return [queueKey](const QString& queue, const QString& key) {
    for (const NotDelivered& e : not_delivered::all(queue))
      if (e.key == key) return not_delivered::sendAgainInto(queueKey, queue, key, e.body);
    return true;  // resolved meanwhile
  };
}

// Rebuilds all rows, so an earlier selection is lost and the first row becomes current. That gives
// both buttons an entry to act on whenever the panel is shown; with no rows the panel hides
// itself.
void NotDeliveredPanel::refresh() {
  model_->clear();
  for (const QString& queue : std::as_const(queues_)) {
    for (const NotDelivered& e : not_delivered::all(queue)) {
      auto* item = new QStandardItem(entryText(e));
      item->setData(e.queue, kQueueRole);
      item->setData(e.key, kKeyRole);
      model_->appendRow(item);
    }
  }
  if (model_->rowCount() > 0) list_->setCurrentIndex(model_->index(0, 0));
  setVisible(model_->rowCount() > 0);
}

void NotDeliveredPanel::resolveSelected(bool send) {
  const QModelIndex at = list_->currentIndex();
  if (!at.isValid()) return;
  // The queue and key are copied out before any callback runs: a callback that writes the list can
  // set off `refresh`, which clears the model and leaves the index stale.
  const QString queue = at.data(kQueueRole).toString();
  const QString key = at.data(kKeyRole).toString();
  if (send) {
    if (!sendAgain_ || !sendAgain_(queue, key)) {
      // Every way back into a queue is a preferences write and answers no
      // only when one was refused, so the store's error is that refusal's
      // reason (a write that went through after it leaves none to show).
      const QString why = PreferencesStore::instance()->lastError();
      QString text = QStringLiteral("Could not queue it again on this device");
      if (!why.isEmpty()) text += QStringLiteral(": ") + why;
      SnackBar::show(this, text, SnackBar::Kind::Error, 4000);
      // Returning here keeps the row and its selection, so the person can try again.
      return;
    }
    SnackBar::show(this, QStringLiteral("Saved on this device; will sync when online."), SnackBar::Kind::Info, 3000);
    // Announced only after the callback has succeeded; letting an entry go emits nothing.
    emit sentAgain();
  } else if (!(letGo_ ? letGo_(queue, key) : not_delivered::resolve(queue, key))) {
    // The list is one preferences write: its refusal is the store's last error.
    SnackBar::show(this,
                   QStringLiteral("Could not change the list on this device: ") + PreferencesStore::instance()->lastError(),
                   SnackBar::Kind::Error, 4000);
    return;
  }
  refresh();
}

}  // namespace tallimor
