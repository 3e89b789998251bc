/*
 * The look depends on two dynamic properties, variant and busy, that a style sheet can match.
 */
#include "core/widgets/app_button.h"

#include <QStyle>

namespace tallimor {

AppButton::AppButton(const QString& text, Variant variant, QWidget* parent) : QPushButton(text, parent), label_(text) {
  setObjectName(QStringLiteral("AppButton"));
  const char* name = variant == Variant::Primary ? "primary" : variant == Variant::Secondary ? "secondary" : "text";
  setProperty("variant", QString::fromLatin1(name));
  setCursor(Qt::PointingHandCursor);
  // A target a finger or a hurried pointer still hits.
  setMinimumHeight(40);
}

void AppButton::setBusy(bool busy) {
  if (busy == busy_) return;
  // Read afresh, so a text set since construction comes back afterwards.
  if (busy) label_ = text();
  busy_ = busy;
  setEnabled(!busy);
  setText(busy ? label_ + QStringLiteral(" \u2026") : label_);
  setProperty("busy", busy);
  // Qt does not re-evaluate property selectors on its own, so the style is applied again.
  style()->unpolish(this);
  style()->polish(this);
}

}  // namespace tallimor
