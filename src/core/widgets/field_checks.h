#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QLabel;
class QWidget;

namespace tallimor {

class FormField;

// The checks a form runs before it saves. check() marks every field whose
// rule refuses its value with the reason and says whether the save may go
// on. From then on a marked field is checked again as the form changes: the
// reason follows what is typed and the mark goes as soon as the value
// passes. A field is never marked before a save was tried, so nobody is
// scolded for a field not yet reached.
class FieldChecks : public QObject {
  Q_OBJECT
 public:
  // Why the field's value cannot be saved; empty when it can.
  using Rule = std::function<QString()>;

  explicit FieldChecks(QObject* parent);

  // A FormField shows the mark on its own error line and border.
  void add(FormField* field, Rule rule);
  // Any other input (a line, a drop-down, a picker button): the mark shows on
  // `errorLine` (see errorLine()) and as the input's "invalid" property.
  void add(QWidget* input, QLabel* errorLine, Rule rule);

  // Runs every rule, marks or clears each field; true when none refused.
  // The first refused field that can take the focus gets it.
  bool check();
  // The form changed in a way no text signal tells (a time picked, a
  // strategy chosen): the marked fields are checked again.
  void recheck();
  // The reason `input` is marked with; empty when it is not.
  QString markOf(const QWidget* input) const;

  // A red line for a field's reason, hidden while it has none; its room is
  // kept, so the reason showing or going moves nothing.
  static QLabel* errorLine(QWidget* parent = nullptr);

 private:
  struct Entry {
    QPointer<QWidget> input;
    std::function<void(const QString&)> show;
    Rule rule;
    QString mark;
  };
  void watch(QWidget* input);
  static void setMark(Entry& e, const QString& reason);

  std::vector<Entry> entries_;
};

}  // namespace tallimor
