#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QListView;
class QPushButton;
class QStandardItemModel;

namespace tallimor {

// The changes of some queues that the back end refused for good, each with
// the back end's reason, and the two ways a person resolves one: send it
// again (back into its queue) or let it go. Hidden while there are none.
class NotDeliveredPanel : public QWidget {
  Q_OBJECT
 public:
  // `sendAgain(queue, key)` puts the entry back in its queue and takes it off
  // the list; false when it could not be queued (the entry stays).
  using SendAgain = std::function<bool(const QString& queue, const QString& key)>;
  // `letGo(queue, key)` takes the entry off the list with whatever it kept for
  // its sending; false when the list could not be written (the entry stays).
  using LetGo = std::function<bool(const QString& queue, const QString& key)>;

  NotDeliveredPanel(QStringList queues, SendAgain sendAgain, QWidget* parent = nullptr);

  // The panel of one queue whose entry is resolved by its store as a whole
  // (a list posted whole): the entry's key plays no part.
  static NotDeliveredPanel* ofOne(QString queue, std::function<bool()> sendAgain, std::function<bool()> letGo,
                                  QWidget* parent);

  // "Send again" for a list whose entries each hold a change of the list queue
  // under `queueKey` as it was sent.
  static SendAgain intoQueue(QString queueKey);

  // Reads the list again.
  void refresh();
  // "Let go" for lists whose entries keep something besides (a password in
  // the secret store, say); by default the entry only leaves the list.
  void setLetGo(LetGo letGo) { letGo_ = std::move(letGo); }

  // For tests.
  QListView* list() const { return list_; }
  QPushButton* sendAgainButton() const { return sendAgainButton_; }
  QPushButton* letGoButton() const { return letGoButton_; }

 signals:
  // An entry went back in its queue.
  void sentAgain();

 private:
  void resolveSelected(bool send);

  QStringList queues_;
  SendAgain sendAgain_;
  LetGo letGo_;
  QStandardItemModel* model_;
  QListView* list_;
  QPushButton* sendAgainButton_;
  QPushButton* letGoButton_;
};

}  // namespace tallimor
