#pragma once

#include "core/widgets/card.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDebug>
#include <QLabel>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLayout;
class QPushButton;

namespace tallimor {

// A card that reports a press anywhere on it.
class TappableCard : public Card {
  Q_OBJECT
 public:
  explicit TappableCard(QWidget* parent = nullptr);
 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// A text that reports a press (a date box, a period bar).
class TappableLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TappableLabel(QWidget* parent = nullptr);
 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

namespace staff_ui {

QLabel* label(const QString& text, const QString& style, QWidget* parent, const QString& name = {});
// A small outlined or filled button with a glyph before its text.
QPushButton* smallButton(const QString& text, const QString& colour, bool filled, QWidget* parent,
                         const QString& name = {});
// Runs a coroutine lambda with its captures copied into the coroutine's own
// frame. A lambda coroutine reads its captures from the lambda object, and a
// connection (a closed dialog, a deleted button) destroys that object while
// the coroutine may still be waiting.
template <typename F>
QCoro::Task<void> spawn(F body) {
  co_await body();
}
// A slot that starts `body` that way.
template <typename F>
auto detached(F body) {
  return [body](auto&&...) { spawn(body); };
}

// "◀ day ▶": the arrows choose the day before or after `shown`; tapping
// `day` picks one from 1 January 2020 to a year after today.
QHBoxLayout* dayStepper(QWidget* parent, TappableLabel* day, std::function<QDate()> shown,
                        std::function<void(QDate)> choose);

// A load whose failure leaves the screen showing what it had: the error is
// logged after `failureText` and nothing comes back.
template <typename T>
QCoro::Task<std::optional<T>> loadOrLog(QCoro::Task<T> load, QString failureText) {
  try {
    co_return co_await std::move(load);
  } catch (const std::exception& e) {
    qDebug().noquote() << failureText + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

// Empties `layout`, deleting its widgets; `later` hides them and deletes them
// once control is back in the event loop (one of them may be the button whose
// press led here).
void clearLayout(QLayout* layout, bool later = false);
// A small caption above its value.
QWidget* figure(const QString& caption, const QString& value, QWidget* parent, const QString& name);
// The attendance figures of a day or a period in `summary`'s row: "Full Day",
// "Absent", "Undertime" and "Overtime", hours with one decimal.
void showTally(QWidget* summary, int fullDays, int absentDays, double undertime, double overtime);

// "2.5", "3", "0.75": a number as a person writes it.
QString plainNumber(double v);

}  // namespace staff_ui
}  // namespace tallimor
