#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tallimor {

class SettingsRecord;

// Says on its form, while the form is open, each refusal for good of an edit
// of `record`, in the back end's words ("<what> not saved: <words>"). Such an
// edit waits nowhere to be sent again and the stored record is the shop's copy
// again; the form stays open with what was typed, for the person to mend.
// `keepTyped`, when given, runs as the refusal comes: it puts back into a form
// that follows the stored record what was typed there.
class SettingsRefusalNotice : public QObject {
  Q_OBJECT
 public:
  SettingsRefusalNotice(QWidget* form, SettingsRecord& record, QString what, std::function<void()> keepTyped = {});

  // While the form shows a wait of its own for the answer, the words wait
  // too, to be said once it is over (release), where they are seen.
  void hold() { held_ = true; }
  void release();

 private:
  void say(const QString& words);

  QWidget* form_;
  QString what_;
  std::function<void()> keepTyped_;
  bool held_ = false;
  std::optional<QString> waiting_;
};

}  // namespace tallimor
