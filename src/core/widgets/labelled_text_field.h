#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tallimor {

// A text field with its label above and its hint while empty, optionally
// followed by a check box (a "show this" choice that goes with the text).
// Single-line, or multi-line growing with its text up to `maxLines` lines
// (0: no limit) and taking line breaks.
class LabelledTextField : public QWidget {
  Q_OBJECT
 public:
  enum class Lines { Single, Multi };
  LabelledTextField(const QString& label, const QString& hint, Lines lines = Lines::Single, int maxLines = 0,
                    QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  void setLabel(const QString& label);
  QString label() const;
  void setHint(const QString& hint);
  // Lines the multi-line field spreads evenly across its width.
  void setJustified(bool justified);

  // Adds the check box under the field (once); its changes come as `checkToggled`.
  QCheckBox* addCheckBox(const QString& label);
  QCheckBox* checkBox() const { return check_; }

  QLineEdit* lineEdit() const { return line_; }
  QPlainTextEdit* textEdit() const { return multi_; }
  // The rows of text the multi-line field shows now.
  int visibleLines() const;

 signals:
  void checkToggled(bool on);

 private:
  void fitHeight();

  QLabel* label_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  QCheckBox* check_ = nullptr;
  int maxLines_ = 0;
};

}  // namespace tallimor
