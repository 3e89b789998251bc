#pragma once

#include <QLabel>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace tallimor {

class SettingsRecord;

// The back end's words when it refused an edit for good, on the form the
// person made it on. A snack bar is gone before a person who looked away looks
// back; this stays until the next edit or Save. Its room is kept while it says
// nothing, so no control of the form moves when it speaks (only words longer
// than its two lines make it taller).
class RefusalLine : public QLabel {
  Q_OBJECT
 public:
  explicit RefusalLine(QWidget* parent = nullptr);

  void say(const QString& words);
  void takeBack();
  bool isSaying() const { return !text().isEmpty(); }

  // From now on every edit a person makes in `form` takes the line away:
  // typing, a switch, a check box, a choice in a list or row of options.
  void takeBackOnEditsIn(QWidget* form);
  // A Save press takes it away too: the save's own answer speaks next.
  void takeBackOn(QAbstractButton* save);
};

// Says on `line`, while its form is open, each refusal for good of an edit of
// `record`, in the back end's words ("<what> not saved: <words>"). Such an
// edit waits nowhere to be sent again and the stored record is the shop's copy
// again; the form stays open with what was typed, for the person to mend.
// `keepTyped`, when given, runs as the refusal comes: it puts back into a form
// that follows the stored record what was typed there.
class SettingsRefusalNotice : public QObject {
  Q_OBJECT
 public:
  SettingsRefusalNotice(RefusalLine* line, SettingsRecord& record, QString what, std::function<void()> keepTyped = {});

  // While the form shows a wait of its own for the answer, the words wait
  // too, to be said once it is over (release), where they are seen.
  void hold() { held_ = true; }
  void release();

 private:
  void say(const QString& words);

  RefusalLine* line_;
  QString what_;
  std::function<void()> keepTyped_;
  bool held_ = false;
  std::optional<QString> waiting_;
};

}  // namespace tallimor
