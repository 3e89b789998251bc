/*
 * Shows the form for one party hall and sends what it holds to the service. The constructor builds
 * the fields, fills them when a hall was given and then takes a snapshot of them; a hall that is
 * present means editing, an absent one means creating. Saving validates, reads the fields back
 * through shownHall() and sends either the whole hall or just the difference from the snapshot.
 * Saving and deleting share the saving_ flag against double presses and both end in finish(),
 * which closes the dialog or leaves it open with the error.
 */
#include "features/party_hall/dialogs/create_party_hall_dialog.h"

#include "features/party_hall/logic/edit_changes.h"

#include "core/utils/number_text.h"
#include "core/utils/json_read.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/form_field.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Runs parallel to kPrefixes and items_: entry i of all three is the same decoration. Reordering
// one list alone would save a price under another decoration's key.
const QStringList kLabels{"Balloons Price", "Hanging Per Photo Price", "Floor Balloons Price",
                          "Happy Birthday Banner Price", "Foil One Letter Price"};
// The order matters, as the constructor preselects index 2, the 60 minutes that are also used when
// a hall has no stored value.
const QList<QPair<QString, int>> kFreeTimes{{"None", 0}, {"30 mins", 30}, {"1 hour", 60}, {"1.5 hours", 90},
                                            {"2 hours", 120}};

// Makes a two-state button that starts checked and swaps its caption with its state. The lambda
// copies both captions, since it runs long after the arguments are gone, and has the button as its
// context, so the connection ends with it.
QToolButton* toggle(const QString& on, const QString& off, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setCheckable(true);
  b->setChecked(true);
  b->setText(on);
  b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #BDBDBD; border-radius: 6px; padding: 4px 8px;"
                                  " color: #616161; background: white; }"
                                  "QToolButton:checked { background: #E3F2FD; color: #1565C0; border-color: #1565C0; }"));
  QObject::connect(b, &QToolButton::toggled, b, [b, on, off](bool c) { b->setText(c ? on : off); });
  keepWidthFor(b, {on, off});
  return b;
}

// The second argument is the fallback, so text that cannot be read as a number counts as 0.
double realOf(const QLineEdit* e) { return json::readReal(QJsonValue(e->text()), 0); }

QString textOf(const QJsonObject& o, const QString& key) {
  return json::readText(o.value(key)).value_or(QString());
}

// Needs a row whose widgets priceRow() has already made. The setChecked calls also update the
// captions, through the toggled handler set up in toggle().
void fill(CreatePartyHallDialog::PriceTax& row, const QString& price, const QString& tax, bool percentage,
          bool inclusive) {
  row.price->setText(price);
  row.tax->setText(tax);
  row.percentage->setChecked(percentage);
  row.inclusive->setChecked(inclusive);
}

// Builds the keys from the prefix: "balloons" gives balloonsPrice, balloonsTax,
// balloonsIsPercentage and balloonsIsInclusive. The constructor reads the same four back, and the
// booking charges look up the Price one by its full name, so a changed suffix has to change there
// too.
void saveRow(QJsonObject& s, const QString& prefix, const CreatePartyHallDialog::PriceTax& row) {
  s.insert(prefix + QStringLiteral("Price"), realOf(row.price));
  s.insert(prefix + QStringLiteral("Tax"), realOf(row.tax));
  s.insert(prefix + QStringLiteral("IsPercentage"), row.percentage->isChecked());
  s.insert(prefix + QStringLiteral("IsInclusive"), row.inclusive->isChecked());
}

}  // namespace

// These are parts of stored keys, not display text. Renaming one would leave the prices of halls
// already saved unread.
const QStringList CreatePartyHallDialog::kPrefixes{"balloons", "hangingPhotos", "floorBalloons", "banner",
                                                   "foilLetter"};

// The order of the steps counts: the rows must exist before they are filled, and the snapshot in
// opened_ must come after the last field is set. The body reads hall_ and not hall, which has been
// moved from by then.
CreatePartyHallDialog::CreatePartyHallDialog(std::function<void()> onSaved, std::optional<PartyHall> hall,
                                             QWidget* parent)
    : InWindowDialog(parent), onSaved_(std::move(onSaved)), hall_(std::move(hall)) {
  setObjectName(QStringLiteral("CreatePartyHallDialog"));
  setModal(true);
  resize(620, 720);
  setStyleSheet(QStringLiteral("QDialog#CreatePartyHallDialog { background: white; }"));
  auto* outer = new QVBoxLayout(this);
  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(hall_ ? QStringLiteral("Edit Party Hall") : QStringLiteral("Create Party Hall"), this);
  title->setObjectName(QStringLiteral("hallDialogTitle"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  titleRow->addWidget(title, 1);
  // A new hall has nothing to delete, so deleteButton_ stays null when creating; setSaving() tests
  // for that.
  if (hall_) {
    deleteButton_ = new QToolButton(this);
    deleteButton_->setObjectName(QStringLiteral("deleteHall"));
    deleteButton_->setText(QStringLiteral("\U0001F5D1"));
    deleteButton_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    connect(deleteButton_, &QToolButton::clicked, this, [this] { deleteHall(); });
    titleRow->addWidget(deleteButton_);
  }
  outer->addLayout(titleRow);
  auto* lead = new QLabel(hall_ ? QStringLiteral("Update the settings for this party hall.")
                                : QStringLiteral("Add a Party Hall before you can create bookings."),
                          this);
  lead->setStyleSheet(QStringLiteral("color: #616161;"));
  outer->addWidget(lead);

  QWidget* page = addScrollPage(outer, this);
  auto* form = new QVBoxLayout(page);

  name_ = new QLineEdit(page);
  name_->setObjectName(QStringLiteral("hallName"));
  name_->setPlaceholderText(QStringLiteral("Hall Name (e.g. Main Hall)"));
  nameError_ = new QLabel(QStringLiteral("Required"), page);
  nameError_->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
  keepLineRoom(nameError_);
  nameError_->hide();
  capacity_ = new QLineEdit(page);
  capacity_->setObjectName(QStringLiteral("hallCapacity"));
  capacity_->setPlaceholderText(QStringLiteral("Capacity (e.g. 100)"));
  capacity_->setInputMethodHints(Qt::ImhDigitsOnly);
  auto caption = [page](const QString& text) {
    auto* l = new QLabel(text, page);
    l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    return l;
  };
  form->addWidget(caption(QStringLiteral("Hall Name (e.g. Main Hall)")));
  form->addWidget(name_);
  form->addWidget(nameError_);
  form->addWidget(caption(QStringLiteral("Capacity (e.g. 100)")));
  form->addWidget(capacity_);
  // The hourly row is the one built as required, which gives it the error label that validate()
  // uses without a null check.
  form->addWidget(priceRow(QStringLiteral("Price Per Hour"), hourly_, true, page));

  auto* freeHeading = new QLabel(QStringLiteral("Free Party Hall Timing:"), page);
  freeHeading->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
  form->addWidget(freeHeading);
  freeTime_ = new QComboBox(page);
  freeTime_->setObjectName(QStringLiteral("freeTime"));
  // A drop-down's entries are not relabelled as the shown language changes:
  // each is written in it here; the minutes are what is kept.
  for (const auto& [label, minutes] : kFreeTimes) freeTime_->addItem(shownText(label), minutes);
  form->addWidget(freeTime_);

  auto* decoHeading = new QLabel(QStringLiteral("Decoration Prices:"), page);
  decoHeading->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
  form->addWidget(decoHeading);
  // The rows must exist before the loop, because priceRow() writes its widgets into items_[i] by
  // reference.
  items_.resize(kPrefixes.size());
  for (int i = 0; i < kPrefixes.size(); ++i) form->addWidget(priceRow(kLabels[i], items_[i], false, page));

  auto* customRow = new QHBoxLayout;
  auto* customHeading = new QLabel(QStringLiteral("Custom Decorations:"), page);
  customHeading->setStyleSheet(QStringLiteral("font-weight: 700; margin-top: 6px;"));
  auto* add = new QToolButton(page);
  add->setObjectName(QStringLiteral("addDecoration"));
  add->setText(QStringLiteral("+"));
  connect(add, &QToolButton::clicked, this, &CreatePartyHallDialog::addCustomDecoration);
  customRow->addWidget(customHeading, 1);
  customRow->addWidget(add);
  form->addLayout(customRow);
  customBox_ = new QVBoxLayout;
  form->addLayout(customBox_);
  form->addStretch(1);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("cancelHall"));
  mainButton_ = new AppButton(hall_ ? QStringLiteral("Save Changes") : QStringLiteral("Create"),
                              AppButton::Variant::Primary, this);
  mainButton_->setObjectName(QStringLiteral("saveHall"));
  actions->addWidget(cancelButton_);
  actions->addWidget(mainButton_);
  outer->addLayout(actions);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(mainButton_, &QPushButton::clicked, this, [this] { save(); });

  // Filling for an edit.
  freeTime_->setCurrentIndex(2);
  if (hall_) {
    const QJsonObject& s = hall_->settings;
    name_->setText(hall_->name);
    capacity_->setText(QString::number(hall_->capacity));
    const QJsonValue free = s.value(QLatin1String("freeTimeMins"));
    // A hall without this key shows 60 minutes, the same default that freeMinutes() charges by.
    const int minutes = int(json::readWhole(free, 60));
    const int at = freeTime_->findData(minutes);
    // A stored value the list does not offer still shows, so a save keeps it.
    if (at >= 0) {
      freeTime_->setCurrentIndex(at);
    } else {
      // With 45 stored, findData gives -1, so an entry for 45 is added at the end and selected,
      // and settingsFromFields() writes 45 back.
      freeTime_->addItem(countText(minutes, QStringLiteral("min"), QStringLiteral("mins")), minutes);
      freeTime_->setCurrentIndex(freeTime_->count() - 1);
    }
    // The hourly price is a field of the hall itself, while its tax and flags live in the settings
    // map. Flags that are missing count as true, which shows "%" and "Inc Tax", the state a fresh
    // row starts in.
    fill(hourly_, hall_booking_view::advanceText(hall_->pricePerHour), textOf(s, "pricePerHourTax"),
         json::readFlag(s.value(QLatin1String("pricePerHourIsPercentage")), true),
         json::readFlag(s.value(QLatin1String("pricePerHourIsInclusive")), true));
    for (int i = 0; i < kPrefixes.size(); ++i) {
      const QString& p = kPrefixes[i];
      fill(items_[i], textOf(s, p + "Price"), textOf(s, p + "Tax"),
           json::readFlag(s.value(p + QStringLiteral("IsPercentage")), true),
           json::readFlag(s.value(p + QStringLiteral("IsInclusive")), true));
    }
    for (const QJsonValue& v : s.value(QLatin1String("customDecorations")).toArray()) {
      const QJsonObject e = v.toObject();
      addCustomDecoration();
      // addCustomDecoration() appends, so the last entry is the one just made. The reference holds
      // only until the next append, which may move the list's storage.
      Custom& c = customs_.last();
      c.name->setText(textOf(e, "name"));
      fill(c.price, textOf(e, "price"), textOf(e, "tax"), json::readFlag(e.value(QLatin1String("isPercentage")), true),
           json::readFlag(e.value(QLatin1String("isInclusive")), true));
    }
    // Taken from the filled fields and not from hall_, so that both sides of the later comparison
    // have gone through the same parsing. A tax missing from the settings, for example, reads as 0
    // now and as 0 at the save, and so does not count as a change.
    opened_ = shownHall();
  }
}

// Builds one price line and hands its widgets back through row. The row is written during this
// call only and no connection refers to it, so it may be copied afterwards, as
// addCustomDecoration() does with its local entry.
QWidget* CreatePartyHallDialog::priceRow(const QString& label, PriceTax& row, bool required, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(label);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* caption = new QLabel(label, w);
  caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
  column->addWidget(caption);
  auto* line = new QHBoxLayout;
  row.price = new QLineEdit(w);
  row.price->setObjectName(QStringLiteral("price"));
  row.price->setPlaceholderText(label);
  row.price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  row.tax = new QLineEdit(w);
  row.tax->setObjectName(QStringLiteral("tax"));
  row.tax->setPlaceholderText(QStringLiteral("Tax"));
  row.tax->setFixedWidth(80);
  row.percentage = toggle(QStringLiteral("%"), QStringLiteral("Rate"), w);
  row.inclusive = toggle(QStringLiteral("Inc Tax"), QStringLiteral("Exc Tax"), w);
  line->addWidget(row.price, 1);
  line->addWidget(row.tax);
  line->addWidget(row.percentage);
  line->addWidget(row.inclusive);
  column->addLayout(line);
  // For other rows error stays null, so it may be used on a required row only.
  if (required) {
    row.error = new QLabel(QStringLiteral("Required"), w);
    row.error->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
    keepLineRoom(row.error);
    row.error->hide();
    column->addWidget(row.error);
  }
  return w;
}

// Adds one empty block at the end, both on screen and in customs_. It serves the "+" button as
// well as the filling of an edit, where the caller then sets the fields of the new last entry.
void CreatePartyHallDialog::addCustomDecoration() {
  Custom c;
  c.block = new QWidget(this);
  auto* column = new QVBoxLayout(c.block);
  column->setContentsMargins(0, 4, 0, 4);
  auto* top = new QHBoxLayout;
  c.name = new QLineEdit(c.block);
  c.name->setObjectName(QStringLiteral("decorationName"));
  c.name->setPlaceholderText(QStringLiteral("Decoration Name"));
  auto* remove = new QToolButton(c.block);
  remove->setObjectName(QStringLiteral("removeDecoration"));
  remove->setText(QStringLiteral("\u2715"));
  top->addWidget(c.name, 1);
  top->addWidget(remove);
  column->addLayout(top);
  c.nameError = new QLabel(QStringLiteral("Required"), c.block);
  c.nameError->setStyleSheet(QStringLiteral("color: #D32F2F; font-size: 12px;"));
  keepLineRoom(c.nameError);
  c.nameError->hide();
  column->addWidget(c.nameError);
  column->addWidget(priceRow(QStringLiteral("Price"), c.price, false, c.block));
  QWidget* block = c.block;
  // The handler remembers the block and not its index, because removals shift the entries: once
  // entry 0 of three is gone, the former entry 2 is at index 1. Each block is in the list once, so
  // at most one entry matches.
  connect(remove, &QToolButton::clicked, this, [this, block] {
    for (int i = 0; i < customs_.size(); ++i)
      if (customs_[i].block == block) removeCustomDecoration(i);
  });
  customBox_->addWidget(c.block);
  customs_.append(c);
}

// An index outside the list is ignored. The entry leaves customs_ at once, so a save or validation
// right after no longer sees it.
void CreatePartyHallDialog::removeCustomDecoration(int index) {
  if (index < 0 || index >= customs_.size()) return;
  // The click that leads here can come from the remove button inside this very block. Deleting it
  // directly would destroy the button while its signal is still being delivered, so the deletion
  // waits for the event loop.
  customs_[index].block->deleteLater();
  customs_.removeAt(index);
}

// Collects everything but the name, the capacity and the hourly price, which shownHall() puts
// beside this map. Keys the form does not know are not carried over from the opened hall.
QJsonObject CreatePartyHallDialog::settingsFromFields() const {
  QJsonObject s;
  s.insert(QStringLiteral("freeTimeMins"), freeTime_->currentData().isValid() ? freeTime_->currentData().toInt() : 60);
  s.insert(QStringLiteral("pricePerHourTax"), realOf(hourly_.tax));
  s.insert(QStringLiteral("pricePerHourIsPercentage"), hourly_.percentage->isChecked());
  s.insert(QStringLiteral("pricePerHourIsInclusive"), hourly_.inclusive->isChecked());
  QJsonArray custom;
  // The custom decorations are written in the order of the list, with their names trimmed; the
  // booking charges later find them by that name.
  for (const Custom& c : customs_) {
    custom.append(QJsonObject{{QStringLiteral("name"), c.name->text().trimmed()},
                              {QStringLiteral("price"), realOf(c.price.price)},
                              {QStringLiteral("tax"), realOf(c.price.tax)},
                              {QStringLiteral("isPercentage"), c.price.percentage->isChecked()},
                              {QStringLiteral("isInclusive"), c.price.inclusive->isChecked()}});
  }
  s.insert(QStringLiteral("customDecorations"), custom);
  for (int i = 0; i < kPrefixes.size(); ++i) saveRow(s, kPrefixes[i], items_[i]);
  return s;
}

// The one reading of the form that both the snapshot and a save use. A change in how a field is
// parsed here therefore affects both sides of the comparison alike.
QJsonObject CreatePartyHallDialog::shownHall() const {
  bool ok = false;
  qint64 capacity = capacity_->text().toLongLong(&ok);
  // Text that is not a whole number, such as an empty field or "12.5", is saved as 50; "120" stays
  // 120.
  if (!ok) capacity = 50;
  return {{QStringLiteral("name"), name_->text().trimmed()},
          {QStringLiteral("capacity"), capacity},
          {QStringLiteral("price_per_hour"), realOf(hourly_.price)},
          {QStringLiteral("settings"), settingsFromFields()}};
}

QJsonObject CreatePartyHallDialog::changesSinceOpened() const { return edit_changes::since(opened_, shownHall()); }

// Goes through all checks without stopping at the first miss, so that each empty field shows its
// message at the same press and a message goes away once its field is filled.
bool CreatePartyHallDialog::validate() {
  const bool noName = name_->text().isEmpty();
  const bool noPrice = hourly_.price->text().isEmpty();
  nameError_->setVisible(noName);
  hourly_.error->setVisible(noPrice);
  bool ok = !noName && !noPrice;
  for (const Custom& c : customs_) {
    const bool blank = c.name->text().trimmed().isEmpty();
    // Set before ok is updated and whatever ok already is, so a later blank name is still marked
    // after an earlier one has failed.
    c.nameError->setVisible(blank);
    ok = ok && !blank;
  }
  return ok;
}

// Keeps the flag and the buttons in step. The flag is what save() and deleteHall() test on entry,
// so it also stops calls that do not come through a button.
void CreatePartyHallDialog::setSaving(bool on) {
  saving_ = on;
  mainButton_->setBusy(on);
  cancelButton_->setEnabled(!on);
  if (deleteButton_) deleteButton_->setEnabled(!on);
}

void CreatePartyHallDialog::finish(const std::optional<QString>& failure) {
  if (!failure) {
    // Copied out before accept(), so the call after it needs no member of a dialog that closing
    // may have ended. The callback may be empty, hence the test.
    auto done = onSaved_;
    accept();
    if (done) done();
    return;
  }
  // Whatever went wrong, the entries stay for another try.
  SnackBar::show(this, QStringLiteral("Error: ") + failure->left(200), SnackBar::Kind::Error, 4000);
  setSaving(false);
}

// Runs in the order guard, validate, lock, send, finish. The lock comes after validation, so a
// form with missing entries stays usable, and finish() releases it again on a failure.
QCoro::Task<void> CreatePartyHallDialog::save() {
  if (saving_) co_return;
  QPointer<CreatePartyHallDialog> self(this);
  if (!validate()) co_return;
  setSaving(true);
  std::optional<QString> failure;
  if (hall_) {
    // Only what this edit changed goes, over the hall as saved at the press;
    // with nothing changed nothing is sent.
    const QJsonObject changes = changesSinceOpened();
    // With no changes failure stays empty, which finish() takes as success: the dialog closes and
    // the callback still runs.
    if (!changes.isEmpty()) failure = co_await service_.updatePartyHall(hall_->id, changes);
  } else {
    // A new hall has no snapshot to compare with, so all of its values are sent.
    const QJsonObject shown = shownHall();
    failure = co_await service_.createPartyHall(shown.value(QLatin1String("name")).toString(),
                                                shown.value(QLatin1String("capacity")).toInteger(),
                                                shown.value(QLatin1String("price_per_hour")).toDouble(),
                                                shown.value(QLatin1String("settings")).toObject());
  }
  // The dialog may have been destroyed during the request. No member, finish() included, may be
  // touched before this test.
  if (!self) co_return;
  finish(failure);
}

// Does nothing for a hall that is not saved yet or while a request is running. A successful delete
// ends like a save, with the dialog closed and the callback run.
QCoro::Task<void> CreatePartyHallDialog::deleteHall() {
  if (saving_ || !hall_) co_return;
  QPointer<CreatePartyHallDialog> self(this);
  auto* ask = new AppDialog(this, QStringLiteral("Delete Hall"),
                            QStringLiteral("Are you sure you want to delete this party hall?"));
  ask->setObjectName(QStringLiteral("deleteHallDialog"));
  ask->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  ask->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  const int answer = co_await openAndWait(ask);
  // Saying no leaves the form as it was; the buttons are locked only after this point, so there is
  // nothing to undo.
  if (!self || answer != QDialog::Accepted) co_return;
  setSaving(true);
  const std::optional<QString> failure = co_await service_.deletePartyHall(hall_->id);
  if (!self) co_return;
  finish(failure);
}

}  // namespace tallimor
