/*
 * Shows the offers as cards with a delete button each, and a bottom sheet with the form for a new
 * one. The screen rebuilds its cards from the state of offersProvider, so the form and the delete
 * buttons leave the list alone: they call the notifier, which reloads, and the watch redraws. The
 * form keeps the fields of its strategies in a stack and saves only once FieldChecks accepts them.
 * The offer type held as the combo box's item data decides the page shown, the checks that count
 * and the type saved.
 */
#include "features/offers/screens/offers_screen.h"

#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/offers/providers/offers_provider.h"
#include "core/widgets/plain_label.h"
#include "core/widgets/shown_texts.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "features/receipts/logic/bill_charges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {
namespace {

// A field with its label above and, when the form checks it, its error line below.
QWidget* labelled(const QString& label, QWidget* field, QLabel* error = nullptr) {
  auto* w = new QWidget;
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  if (!label.isEmpty()) col->addWidget(plainLabel(label, QStringLiteral("color:#546e7a; font-size:12px;")));
  col->addWidget(field);
  if (error) col->addWidget(error);
  // The stretch takes up spare height, so neighbours in a row stay aligned at the top when only
  // one of them shows an error line.
  col->addStretch();
  return w;
}

// Why a count typed for a "Buy X Get Y" offer cannot be saved; empty when it can.
QString countRefusal(const QString& text, const QString& what) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QStringLiteral("Enter how many ") + what;
  bool ok = false;
  const qint64 n = t.toLongLong(&ok);
  // "2.5" and numbers too large for 64 bits fail to parse, while "0" and "-3" parse but are not
  // above 0; all of them get the same message.
  return ok && n > 0 ? QString() : QStringLiteral("Enter how many ") + what + QStringLiteral(" as a whole number above 0");
}

// Why a typed amount cannot be saved; empty when it can.
QString amountRefusal(const QString& text, const QString& field, const QString& missing) {
  // The order matters: an empty field gets the caller's own wording, an unreadable one the
  // parser's error, and value() is asked only after ok().
  const TypedAmount typed = readTypedAmount(text, field);
  if (typed.empty) return missing;
  if (!typed.ok()) return typed.error;
  return typed.value() > 0 ? QString() : QStringLiteral("Enter %1 above 0").arg(field);
}

}  // namespace

// The offer type selects the wording, and an unknown type gives an empty subtitle. The times
// appear exactly as stored, not in the local format that the form's buttons use.
QString offerSubtitle(const OfferModel& offer, const QString& currencySymbol) {
  const QString amount = offer.isPercentage ? percentText(offer.discountValue) + QLatin1Char('%')
                                            : currencySymbol + moneyAmountText(offer.discountValue);
  // A value the offer lacks is said to be missing, so the gap shows in the list.
  if (offer.offerType == OfferModel::kHappyHour) {
    const QString head = QStringLiteral("Happy Hour (") + amount + QStringLiteral(" off)");
    if (!offer.startTime || !offer.endTime) return head + QStringLiteral(", hours not set");
    return head + QStringLiteral(" from ") + *offer.startTime + QStringLiteral(" to ") + *offer.endTime;
  }
  if (offer.offerType == OfferModel::kBogo) {
    if (!offer.buyQuantity || !offer.getQuantity)
      return QStringLiteral("Buy and get (") + amount + QStringLiteral(" off), quantities not set");
    return QStringLiteral("Buy ") + QString::number(*offer.buyQuantity) + QStringLiteral(", Get ") +
           QString::number(*offer.getQuantity) + QStringLiteral(" (") + amount + QStringLiteral(" off)");
  }
  if (offer.offerType == OfferModel::kThreshold) {
    if (!offer.minOrderValue) return amount + QStringLiteral(" off, minimum order not set");
    return amount + QStringLiteral(" off on orders above ") + currencySymbol + moneyAmountText(*offer.minOrderValue);
  }
  return {};
}

// ---------------------------------------------------------------- sheet

AddOfferForm::AddOfferForm(ProviderContainer& ref, AppBottomSheet* sheet, QWidget* parent)
    : QWidget(parent), ref_(ref), sheet_(sheet) {
  setObjectName(QStringLiteral("AddOfferForm"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 8, 20, 20);
  col->setSpacing(12);
  col->addWidget(plainLabel(QStringLiteral("Create New Offer"), QStringLiteral("font-size:22px; font-weight:700;")));
  strategy_ = new QComboBox;
  strategy_->setObjectName(QStringLiteral("offerStrategy"));
  // The item data carries the type that is stored and compared; the visible wording can change
  // without touching saved offers or the checks.
  strategy_->addItem(shownText(QStringLiteral("Happy Hour (Time-Based)")), OfferModel::kHappyHour);
  strategy_->addItem(shownText(QStringLiteral("Buy X Get Y (Volume)")), OfferModel::kBogo);
  strategy_->addItem(shownText(QStringLiteral("Threshold (Min Spend)")), OfferModel::kThreshold);
  col->addWidget(labelled(QStringLiteral("Offer Strategy"), strategy_));
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("offerTitle"));
  auto* titleError = FieldChecks::errorLine();
  col->addWidget(labelled(QStringLiteral("Offer Title"), title_, titleError));
  auto* row = new QHBoxLayout;
  discount_ = new QLineEdit;
  discount_->setObjectName(QStringLiteral("discountValue"));
  discount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  auto* discountError = FieldChecks::errorLine();
  row->addWidget(labelled(QStringLiteral("Discount Value"), discount_, discountError), 1);
  percent_ = new FingerCheckBox;
  percent_->setObjectName(QStringLiteral("isPercentage"));
  row->addWidget(labelled(QStringLiteral("Is Percentage?"), percent_));
  col->addLayout(row);

  happyHour_ = new QWidget;
  auto* hh = new QHBoxLayout(happyHour_);
  hh->setContentsMargins(0, 0, 0, 0);
  start_ = new QPushButton(QStringLiteral("Select Start Time"));
  start_->setObjectName(QStringLiteral("startTime"));
  end_ = new QPushButton(QStringLiteral("Select End Time"));
  end_->setObjectName(QStringLiteral("endTime"));
  // Both buttons share pickTime(); the flag tells which time and which button it updates.
  connect(start_, &QPushButton::clicked, this, [this] { pickTime(true); });
  connect(end_, &QPushButton::clicked, this, [this] { pickTime(false); });
  auto* startError = FieldChecks::errorLine();
  auto* endError = FieldChecks::errorLine();
  hh->addWidget(labelled({}, start_, startError));
  hh->addWidget(labelled({}, end_, endError));

  bogo_ = new QWidget;
  auto* bg = new QHBoxLayout(bogo_);
  bg->setContentsMargins(0, 0, 0, 0);
  buy_ = new QLineEdit;
  buy_->setObjectName(QStringLiteral("buyQty"));
  get_ = new QLineEdit;
  get_->setObjectName(QStringLiteral("getQty"));
  auto* buyError = FieldChecks::errorLine();
  auto* getError = FieldChecks::errorLine();
  bg->addWidget(labelled(QStringLiteral("Buy Qty"), buy_, buyError));
  bg->addWidget(labelled(QStringLiteral("Get Qty"), get_, getError));

  threshold_ = new QWidget;
  auto* th = new QVBoxLayout(threshold_);
  th->setContentsMargins(0, 0, 0, 0);
  th->setSpacing(4);
  minimumLabel_ = plainLabel({}, QStringLiteral("color:#546e7a; font-size:12px;"));
  setShownText(minimumLabel_, QStringLiteral("Minimum Spend (%1)"), {activeCurrencySymbol});
  minimum_ = new QLineEdit;
  minimum_->setObjectName(QStringLiteral("minimumSpend"));
  th->addWidget(minimumLabel_);
  th->addWidget(minimum_);
  auto* minimumError = FieldChecks::errorLine();
  th->addWidget(minimumError);
  // One room for the three strategies' fields, the tallest's: picking another
  // strategy moves neither the fields above nor the save below.
  sections_ = new QStackedWidget;
  // Pages that are not current are hidden, not destroyed, so texts typed under one strategy
  // survive a switch to another and are still there when saveOffer() reads them.
  sections_->addWidget(happyHour_);
  sections_->addWidget(bogo_);
  sections_->addWidget(threshold_);
  col->addWidget(sections_);

  save_ = new AppButton(QStringLiteral("Save Offer"));
  save_->setObjectName(QStringLiteral("saveOffer"));
  save_->setFixedHeight(50);
  connect(save_, &QPushButton::clicked, this, [this] { saveOffer(); });
  col->addWidget(save_);
  connect(strategy_, &QComboBox::currentIndexChanged, this, [this] { showStrategy(); });
  // The first entry was selected while the items were added, before the connection above existed,
  // so the matching page has to be set by hand once.
  showStrategy();
  // Every field and picker a finger's target, whatever its mark: a field
  // marked refused draws a border of its own and would grow by it, lifting
  // the sheet's fields above it.
  for (QWidget* w : std::initializer_list<QWidget*>{strategy_, title_, discount_, start_, end_, buy_, get_, minimum_})
    sizeForFinger(w);

  // An offer saved without what triggers it would never apply at the counter.
  checks_ = new FieldChecks(this);
  // Holds nothing but the this pointer and is copied into the checks below, so it stays usable
  // after the constructor returns.
  const auto is = [this](const QString& strategy) { return strategy_->currentData().toString() == strategy; };
  // A check returns an empty text when its field is acceptable. Title and discount count for every
  // strategy; the checks after them return empty unless their own strategy is chosen, so a field
  // on a hidden page cannot block the save.
  checks_->add(title_, titleError, [this] {
    return title_->text().trimmed().isEmpty() ? QStringLiteral("Enter the offer's title") : QString();
  });
  checks_->add(discount_, discountError, [this] {
    return amountRefusal(discount_->text(), QStringLiteral("the discount"), QStringLiteral("Enter the discount"));
  });
  checks_->add(start_, startError, [this, is] {
    return is(OfferModel::kHappyHour) && !startTime_ ? QStringLiteral("Choose when the offer starts") : QString();
  });
  checks_->add(end_, endError, [this, is] {
    if (!is(OfferModel::kHappyHour)) return QString();
    if (!endTime_) return QStringLiteral("Choose when the offer ends");
    // offerAppliesNow() counts both ends, so equal times would cover a single minute. A start
    // later than the end passes, because such an offer runs over midnight.
    return startTime_ && *startTime_ == *endTime_ ? QStringLiteral("Choose an end other than the start") : QString();
  });
  checks_->add(buy_, buyError, [this, is] {
    return is(OfferModel::kBogo) ? countRefusal(buy_->text(), QStringLiteral("to buy")) : QString();
  });
  checks_->add(get_, getError, [this, is] {
    return is(OfferModel::kBogo) ? countRefusal(get_->text(), QStringLiteral("are free")) : QString();
  });
  checks_->add(minimum_, minimumError, [this, is] {
    return is(OfferModel::kThreshold)
               ? amountRefusal(minimum_->text(), QStringLiteral("the minimum spend"), QStringLiteral("Enter the minimum spend"))
               : QString();
  });
  // What counts as missing depends on the strategy, so a switch has to run the checks again. Qt
  // calls slots in the order of connection, so showStrategy() has changed the page by then.
  connect(strategy_, &QComboBox::currentIndexChanged, checks_, &FieldChecks::recheck);
}

void AddOfferForm::showStrategy() {
  const QString s = strategy_->currentData().toString();
  // The happy hour page is the fallback for a type that is neither of the other two.
  sections_->setCurrentWidget(s == OfferModel::kBogo ? bogo_ : s == OfferModel::kThreshold ? threshold_ : happyHour_);
}

// Waits for the time picker and stores the result for the start or the end. The picker opens at
// the current time, even when a time was chosen before.
QCoro::Task<void> AddOfferForm::pickTime(bool start) {
  QPointer<AddOfferForm> self(this);
  const std::optional<QTime> picked =
      co_await TimePickerDialog::pick(this, start ? QStringLiteral("Select Start Time") : QStringLiteral("Select End Time"),
                                      QTime::currentTime());
  // The form may be gone by the time the picker closes, so self is tested first. Without a picked
  // time the earlier choice and the button's text stay as they were.
  if (!self || !picked) co_return;
  (start ? startTime_ : endTime_) = *picked;
  (start ? start_ : end_)->setText(QLocale().toString(*picked, QLocale::ShortFormat));
  // A button sends no signal when its text changes, so the checks have to be run from here.
  checks_->recheck();
}

// Builds an offer from the fields and hands it to the notifier. True means that the checks passed
// and the insert was requested; the sheet closes without waiting for the database. False leaves
// the form open with its contents.
bool AddOfferForm::saveOffer() {
  // Must come first: the code below takes the discount's value() and dereferences the chosen times
  // without testing them again.
  if (!checks_->check()) return false;
  const QString title = title_->text().trimmed();
  const double discount = readTypedAmount(discount_->text(), {}).value();
  bool ok = false;
  OfferModel offer;
  offer.title = title;
  offer.offerType = strategy_->currentData().toString();
  offer.discountValue = discount;
  offer.isPercentage = percent_->isChecked();
  if (offer.offerType == OfferModel::kHappyHour) {
    // minutesOfDay() needs this fixed form, not the local one on the button: "21:05" is read back
    // as 21 * 60 + 5 = 1265 minutes.
    offer.startTime = startTime_->toString(QStringLiteral("HH:mm"));
    offer.endTime = endTime_->toString(QStringLiteral("HH:mm"));
  }
  // Every strategy's fields are read: values typed under another one are kept too.
  const qint64 buy = buy_->text().trimmed().toLongLong(&ok);
  // The checks pass over fields of a strategy that is not chosen, so the text may be empty or no
  // number. The quantity then stays unset, and toMap() writes a null value.
  if (ok) offer.buyQuantity = buy;
  const qint64 get = get_->text().trimmed().toLongLong(&ok);
  if (ok) offer.getQuantity = get;
  const double minimum = minimum_->text().trimmed().toDouble(&ok);
  if (ok && std::isfinite(minimum)) offer.minOrderValue = minimum;
  offer.isActive = true;
  // addOffer() takes its own copy, so the local offer may go out of scope while the insert is
  // still running.
  ref_.read(offersProvider).addOffer(offer);
  // The form also works without a sheet; there is then nothing to close.
  if (sheet_) sheet_->finish(true);
  return true;
}

// ---------------------------------------------------------------- screen

OffersScreen::OffersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("OffersScreen"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(QStringLiteral("Offers & Discounts"));
  // A back button appears only when the navigator's count is above zero at construction; it is not
  // added later.
  if (nav_.count() > 0) connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  root->addWidget(bar);
  message_ = plainLabel({}, QStringLiteral("color:#546e7a; font-size:15px;"));
  message_->setObjectName(QStringLiteral("offersMessage"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  // The message and the list area have the same stretch because they take turns: rebuild() shows
  // one and hides the other.
  root->addWidget(message_, 1);
  listArea_ = new QScrollArea;
  auto* inner = new QWidget;
  list_ = new QVBoxLayout(inner);
  // The wide bottom margin lets the last card scroll clear of the floating add button.
  list_->setContentsMargins(16, 16, 16, 80);
  list_->setSpacing(10);
  auto* area = static_cast<QScrollArea*>(listArea_);
  area->setWidget(inner);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  root->addWidget(listArea_, 1);

  // A child of the screen but in no layout, so it can lie over the list. resizeEvent() gives it
  // its place, and raise() keeps it above its siblings.
  add_ = new QPushButton(QStringLiteral("+  Add Offer"), this);
  add_->setObjectName(QStringLiteral("addOffer"));
  add_->setStyleSheet(QStringLiteral("QPushButton{background:#d32f2f; color:white; border-radius:24px; padding:12px 22px;"
                                     "font-weight:700;}"));
  add_->raise();
  connect(add_, &QPushButton::clicked, this, [this] { showAddOfferDialog(); });

  watch(ref_, offersProvider, this, [this] { rebuild(); });
  // Draws the state as it is now; the watch above serves the changes that follow.
  rebuild();
}

void OffersScreen::rebuild() {
  // takeAt() hands over the layout item but does not delete the widget it manages, so both are
  // deleted here. The stretch at the end has no widget, and deleting null does nothing.
  while (QLayoutItem* item = list_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These pointers lead to buttons that were deleted with their cards just now, so they must go
  // before the new ones are added.
  deletes_.clear();
  cards_.clear();
  const auto state = ref_.read(offersProvider).state();
  QString message;
  // value() is asked only when the state is neither loading nor an error, here as well as in the
  // loop below, which an empty message guards.
  if (state.isLoading()) message = QStringLiteral("Loading...");
  else if (state.hasError()) message = QStringLiteral("Error: ") + state.errorMessage();
  else if (state.value().isEmpty()) message = QStringLiteral("No active offers yet. Create one!");
  message_->setText(message);
  message_->setVisible(!message.isEmpty());
  listArea_->setVisible(message.isEmpty());
  if (!message.isEmpty()) return;
  for (const OfferModel& offer : state.value()) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("offerCard"));
    card->setStyleSheet(QStringLiteral("#offerCard{background:white; border:1px solid #e0e0e0; border-radius:10px;}"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    auto* badge = plainLabel(QString::fromUtf8("\U0001F3F7"), QStringLiteral("background:#ffebee; color:#d32f2f; border-radius:20px; font-size:18px;"));
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->addWidget(plainLabel(offer.title, QStringLiteral("font-weight:700; font-size:15px;")));
    const QString subtitle = offerSubtitle(offer, activeCurrencySymbol);
    texts->addWidget(plainLabel(subtitle, QStringLiteral("color:#607d8b;")));
    row->addLayout(texts, 1);
    auto* bin = new QPushButton(QString::fromUtf8("\U0001F5D1"));
    bin->setObjectName(QStringLiteral("deleteOffer"));
    bin->setToolTip(QStringLiteral("Delete"));
    bin->setFlat(true);
    bin->setStyleSheet(QStringLiteral("QPushButton{background:transparent; color:#d32f2f; font-size:18px; border:none;}"));
    // Copied for the lambda because offer refers into the local state, which no longer exists when
    // the button is clicked.
    const std::optional<qint64> id = offer.id;
    connect(bin, &QPushButton::clicked, this, [this, id] {
      if (id) ref_.read(offersProvider).deleteOffer(*id);
    });
    row->addWidget(bin);
    // deletes_ and cards_ grow together and in list order, so the same index in both belongs to
    // the same card.
    deletes_ << bin;
    cards_ << offer.title + QLatin1Char('|') + subtitle;
    list_->addWidget(card);
  }
  // Keeps a short list at the top instead of spreading the cards over the whole height. The loop
  // at the start of rebuild() removes this item too, so stretches do not pile up.
  list_->addStretch();
  add_->raise();
}

void OffersScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The add button floats over the list's bottom right corner.
  add_->adjustSize();
  // Keeps 20 pixels to the right and bottom edges: on a screen 400 wide, a button 140 wide starts
  // at 400 - 140 - 20 = 240. The size has to be adjusted first, since the position depends on it.
  add_->move(width() - add_->width() - 20, height() - add_->height() - 20);
  add_->raise();
}

// isVisible() is false for both widgets while the screen itself is not shown. The text is then
// returned as rebuild() set it, which is empty when there are cards.
QString OffersScreen::messageText() const { return message_->isVisible() || !listArea_->isVisible() ? message_->text() : QString(); }
QStringList OffersScreen::cardTexts() const { return cards_; }
// value() gives a null pointer for an index outside the list, so callers have to test the result.
QPushButton* OffersScreen::deleteButton(int index) const { return deletes_.value(index); }

// The sheet is created on the top-level window instead of this screen. The form receives the sheet
// so that saveOffer() can finish it, and is returned so that the caller can reach its fields.
AddOfferForm* OffersScreen::showAddOfferDialog() {
  auto* sheet = new AppBottomSheet(window());
  sheet->setObjectName(QStringLiteral("AddOfferSheet"));
  auto* form = new AddOfferForm(ref_, sheet);
  sheet->setBody(form);
  sheet->present();
  return form;
}

}  // namespace tallimor
