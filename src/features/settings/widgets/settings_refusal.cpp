#include "features/settings/widgets/settings_refusal.h"

#include "core/providers/settings_record.h"
#include "core/widgets/snack_bar.h"

#include <QWidget>

namespace tallimor {

SettingsRefusalNotice::SettingsRefusalNotice(QWidget* form, SettingsRecord& record, QString what,
                                             std::function<void()> keepTyped)
    : QObject(form), form_(form), what_(std::move(what)), keepTyped_(std::move(keepTyped)) {
  connect(&record, &SettingsRecord::editRefused, this, [this](const QString& words) {
    if (keepTyped_) keepTyped_();
    if (held_) waiting_ = words;
    else say(words);
  });
}

void SettingsRefusalNotice::release() {
  held_ = false;
  if (const std::optional<QString> words = std::exchange(waiting_, std::nullopt)) say(*words);
}

void SettingsRefusalNotice::say(const QString& words) {
  SnackBar::show(form_, what_ + QStringLiteral(" not saved: ") + words, SnackBar::Kind::Error, 6000);
}

}  // namespace tallimor
