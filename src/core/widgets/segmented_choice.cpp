/*
 * Builds one button per option and fills boxes_ in the order of options_, so one index serves both
 * lists. A click only emits chosen with the box's value; the highlight moves when setCurrent is
 * called. That highlight is kept in each button's "current" property, which the style sheet
 * selects on and highlighted() reads back.
 */
#include "core/widgets/segmented_choice.h"

#include "core/theme/app_theme.h"
#include "core/widgets/finger_target.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

namespace tallimor {

SegmentedChoice::SegmentedChoice(const QList<Option>& options, QWidget* parent) : QFrame(parent), options_(options) {
  setObjectName(QStringLiteral("SegmentedChoice"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const QString red = AppTheme::brandRed.name();
  const QString grey = AppTheme::grey600.name();
  const QString line = AppTheme::grey400.name();
  setStyleSheet(QStringLiteral("QPushButton#SegmentBox { background: white; color: %2; border: 1px solid %3;"
                               " border-radius: 10px; padding: 10px 4px; font-weight: bold; }"
                               "QPushButton#SegmentBox[current=\"true\"] { background: %1; color: white;"
                               " border-color: %1; }")
                    .arg(red, grey, line));
  // By reference, so the filled-in value stays in options_: with label "80mm" and no value, a
  // click reports "80mm" and setCurrent matches the same text.
  for (Option& o : options_) {
    if (o.value.isEmpty()) o.value = o.label;
    auto* b = new QPushButton(o.glyph.isEmpty() ? o.label : o.glyph + QLatin1Char('\n') + o.label, this);
    b->setObjectName(QStringLiteral("SegmentBox"));
    b->setAccessibleName(o.label);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sizeForFinger(b);
    row->addWidget(b, 1);
    boxes_.append(b);
    const QString value = o.value;
    connect(b, &QPushButton::clicked, this, [this, value] { emit chosen(value); });
  }
}

void SegmentedChoice::setCurrent(const QString& value) {
  for (qsizetype i = 0; i < boxes_.size(); ++i) {
    const bool on = options_[i].value.compare(value, Qt::CaseInsensitive) == 0;
    // A box never highlighted has no such property, which reads as false, so it is skipped until
    // it matches.
    if (boxes_[i]->property("current").toBool() == on) continue;
    boxes_[i]->setProperty("current", on);
    // Qt does not apply property selectors again when a dynamic property changes; without this
    // pair the box would keep its old colours.
    boxes_[i]->style()->unpolish(boxes_[i]);
    boxes_[i]->style()->polish(boxes_[i]);
  }
}

QString SegmentedChoice::highlighted() const {
  for (qsizetype i = 0; i < boxes_.size(); ++i)
    if (boxes_[i]->property("current").toBool()) return options_[i].label;
  return {};
}

QPushButton* SegmentedChoice::box(const QString& label) const {
  for (qsizetype i = 0; i < boxes_.size(); ++i)
    if (options_[i].label == label) return boxes_[i];
  return nullptr;
}

QStringList SegmentedChoice::labels() const {
  QStringList out;
  for (const Option& o : options_) out << o.label;
  return out;
}

}  // namespace tallimor
